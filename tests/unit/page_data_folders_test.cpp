// Where the web view keeps what pages store, and whether it can write there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "page_data_folders.hpp"

namespace {

// The environment variables, the program path as started, and the two folders expected for them:
// data first, then cache.
struct FoldersCase {
  std::map<std::string, std::string> env;
  std::string argument0;
  std::vector<std::string> folders;
};

// Folders are the data and cache homes joined with the last part of argument0, whatever folder it
// was started from.
TEST(PageDataFolders, AreTheXdgDataAndCacheHomesUnderTheStartedName) {
  const FoldersCase cases[] = {
      {{{"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/opt/zt/zelk-trelvo",
       {"/d/zelk-trelvo", "/c/zelk-trelvo"}},
      {{{"HOME", "/h"}}, "zelk-trelvo", {"/h/.local/share/zelk-trelvo", "/h/.cache/zelk-trelvo"}},
      // Empty or relative settings do not count: the defaults apply.
      {{{"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", "rel"}, {"HOME", "/h"}}, "./other",
       {"/h/.local/share/other", "/h/.cache/other"}},
      // Without HOME, the account's home folder.
      {{}, "zelk-trelvo", {"/account/.local/share/zelk-trelvo", "/account/.cache/zelk-trelvo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument0);
    // read_file always finds nothing, so only variables and account_home shape the result.
    const kiln::core::paths::DirectoryEnvironment environment{
        .variable = [&](const char* name) -> std::optional<std::string> {
          const auto found = c.env.find(name);
          if (found == c.env.end()) return std::nullopt;
          return found->second;
        },
        .read_file = [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
        .account_home = "/account",
        .identifier = "com.example.app",
    };
    EXPECT_EQ(kiln::page_data_folders(c.argument0, environment), c.folders);
  }
}

// Each test gets a fresh folder from mkdtemp under the system's temporary folder.
class WritableFolders : public ::testing::Test {
 protected:
  WritableFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kiln-folders-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  // Gives the owner full rights again on the root and everything under it before removing it,
  // since a folder locked by a test could not otherwise be emptied.
  ~WritableFolders() override {
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

TEST_F(WritableFolders, AFolderThatIsOrCanBeMadeIsWritable) {
  // No reason means writable: both an existing folder and a path that could still be created
  // count.
  EXPECT_EQ(kiln::unwritable_reason(root_.string()), std::nullopt);
  EXPECT_EQ(kiln::unwritable_reason((root_ / "not" / "yet" / "there").string()), std::nullopt);
}

TEST_F(WritableFolders, AFileOrAFolderBelowAFileIsNot) {
  std::ofstream(root_ / "file") << "x";
  // A plain file is named as not a folder, while a path below a file gets the system's own
  // message.
  EXPECT_EQ(kiln::unwritable_reason((root_ / "file").string()), (root_ / "file").string() + " is not a folder");
  EXPECT_EQ(kiln::unwritable_reason((root_ / "file" / "data").string()), "Not a directory");
}

TEST_F(WritableFolders, AFolderInAReadOnlyFolderIsNot) {
  // The superuser writes past permission bits, and so would the engine.
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not bind the superuser";
  std::filesystem::create_directory(root_ / "locked");
  // Read and enter, but no write: nothing can be created inside.
  std::filesystem::permissions(root_ / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(kiln::unwritable_reason((root_ / "locked").string()), "Permission denied");
  EXPECT_EQ(kiln::unwritable_reason((root_ / "locked" / "zelk-trelvo").string()), "Permission denied");
}

}  // namespace
