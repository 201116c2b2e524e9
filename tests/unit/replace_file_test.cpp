/*
 * Tests replace_file, which puts the bytes of an open descriptor in place of an existing file. The
 * fixture builds a private temporary folder holding a target with mode 0751 and an unnamed 3 MiB
 * source. The source is written, so its offset sits at its end. Each test then checks the target's
 * content and permissions, the folder's entry count, or the exact error text.
 */
#include "updater/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "replace-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    target_ = folder_ / "program";
    write(target_, "old program");
    fs::permissions(target_, fs::perms(0751));
    // O_TMPFILE creates a file with no name in the folder, so it never counts in entries().
    source_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR, 0600);
    ASSERT_GE(source_, 0);
    const std::string update(3 << 20, 'n');  // larger than one copy step of the fallback
    ASSERT_EQ(::write(source_, update.data(), update.size()), static_cast<ssize_t>(update.size()));
  }
  void TearDown() override {
    ::close(source_);
    // One test drops the folder to 0555; restoring owner rights first lets remove_all delete what
    // is inside.
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
  }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {})); }

  fs::path folder_;
  fs::path target_;
  int source_ = -1;
};

TEST_F(ReplaceFile, PutsTheNewBytesInPlaceWithTheOldPermissions) {
  // The position of the source does not matter: it is read from its start.
  const auto replaced = kiln::replace_file(target_, source_);
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(read(target_), std::string(3 << 20, 'n'));
  EXPECT_EQ(fs::status(target_).permissions(), fs::perms(0751));
  EXPECT_EQ(entries(), 1u) << "no temporary file is left beside it";
}

TEST_F(ReplaceFile, AProcessStillRunningTheOldFileKeepsIt) {
  // Opened before the call, so the old contents must stay readable through this descriptor
  // afterwards.
  const int held = ::open(target_.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(kiln::replace_file(target_, source_));
  char old[11] = {};
  EXPECT_EQ(::pread(held, old, sizeof old, 0), 11);
  EXPECT_EQ(std::string(old, 11), "old program");
  ::close(held);
}

TEST_F(ReplaceFile, AFolderTheUserCannotWriteIsAClearErrorAndTheOldFileStays) {
  fs::permissions(folder_, fs::perms(0555));
  // Root writes anywhere, so the attempt runs as an ordinary user when the test is root.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child cannot use gtest assertions, so it reports through its exit status; 3 means
    // privileges could not be dropped.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const auto replaced = kiln::replace_file(target_, source_);
    const bool clear = !replaced && replaced.error().message ==
                                        "cannot install the update over " + target_.string() + ": the folder " +
                                            folder_.string() + " is not writable (Permission denied)";
    ::_exit(clear ? 0 : 1);
  }
  int status = 0;
  // The parent then checks that the target and the folder's entries were left unchanged.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong or no error; 3: could not drop privileges";
  EXPECT_EQ(read(target_), "old program");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFile, AMissingTargetIsAnError) {
  const auto replaced = kiln::replace_file(folder_ / "absent", source_);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message,
            "cannot install the update over " + (folder_ / "absent").string() + ": No such file or directory");
}

}  // namespace
