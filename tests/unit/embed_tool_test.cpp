// Runs the real embed_assets on the fixture export, and checks the table this
// test executable was linked with (built from the same fixture by the build).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiln/embedded_assets.hpp"
#include "kiln/perfect_hash.hpp"

// Tables built from the same fixture by the build and linked into this executable; only the
// LinkedTable tests read them.
extern const kiln::EmbeddedAssetTable zt_fixture_assets;
extern const kiln::ScriptHashTable zt_fixture_script_hashes;

// The process environment, handed unchanged to each spawned tool.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// ZT_FIXTURE_DIR is a macro supplied by the build, giving the directory of the fixture export.
const fs::path fixture = ZT_FIXTURE_DIR;

// Byte order, not locale order: "L" < "_" < "i".
const std::vector<std::string> fixture_keys{
    "/LICENSE.txt",
    "/_next/static/chunks/main-0123456789abcdef.js",
    "/_next/static/chunks/webpack-fedcba9876543210.js",
    "/_next/static/css/app.css",
    "/images/.gitkeep",
    "/index.html",
    "/projects/[project-id]/assets/[folder-id].html",
};

// What a browser hashes for each script element of the fixture pages.
const std::vector<std::string> index_scripts{
    "",
    "",
    R"({"props":{"pageProps":{}},"page":"/","query":{},"buildId":"fixture-build-0001","note":"a < b && c > d"})",
};
// The newlines belong to the second text. Dropping them would change its hash and break the
// expected list.
const std::vector<std::string> folder_page_scripts{
    "",
    "\n{\"page\":\"/projects/[project-id]/assets/[folder-id]\",\"query\":{}}\n",
};

// Reads a whole file as raw bytes into a buffer sized by fs::file_size. A failed open is recorded
// as a test failure but the function still goes on, and fs::file_size throws when the path does
// not exist.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::string content(fs::file_size(path), '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

// Formats a CSP hash source as 'sha256-' plus the base64 of the SHA-256 digest plus a closing
// quote. 32 digest bytes encode to 44 base64 characters, and EVP_EncodeBlock also writes a
// terminating NUL, hence the 45-byte buffer. The returned length leaves out the NUL.
std::string sha256_source(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr), 1);
  std::array<unsigned char, 45> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) + "'";
}

// Keeps only the source text of each hash, so the list can be compared with sha256_source results.
std::vector<std::string> sources(const std::vector<kiln::CspHash>& hashes) {
  std::vector<std::string> out;
  for (const auto& hash : hashes) out.emplace_back(hash.source);
  return out;
}

// Runs the embed tool with the given arguments, with its path inserted as argv[0], and returns its
// exit status. It returns -1 when the spawn fails or the child does not exit normally, and none of
// the expected codes in these tests is -1.
int run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), ZT_EMBED_TOOL);
  std::vector<char*> argv;
  // argv holds pointers into the strings owned by args, so args must not change while argv is in
  // use.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Gives each test its own scratch directory, named from the process id and the test name so that
// separate runs and separate tests never share output.
class EmbedTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    work_ = fs::temp_directory_path() / ("embed_tool_test-" + std::to_string(getpid()) + "-" + test->name());
    // Removing first clears leftovers from an earlier run that stopped before TearDown.
    fs::remove_all(work_);
    fs::create_directories(work_);
  }
  void TearDown() override { fs::remove_all(work_); }

  // Runs the tool on root and puts every output, depfile and manifest included, under out. The
  // symbols zt::files and zt::hashes are the names that GeneratedSourcesCarryNoFileBytes looks for
  // in the generated table.
  int embed(const fs::path& root, const fs::path& out) {
    return run_tool({"--root", root.string(), "--out", out.string(), "--depfile", (out / "assets.d").string(),
                     "--target", "fixture", "--files-symbol", "zt::files", "--hashes-symbol", "zt::hashes",
                     "--manifest", (out / "manifest.json").string()});
  }

  // Embeds the shared fixture into work_/out and parses the manifest. A non-zero exit is recorded
  // as a failure, but parsing is still attempted.
  nlohmann::json embed_fixture() {
    EXPECT_EQ(embed(fixture, work_ / "out"), 0);
    return nlohmann::json::parse(read(work_ / "out" / "manifest.json"));
  }

  fs::path work_;
};

TEST_F(EmbedTool, ManifestListsEveryFileInByteOrder) {
  const auto manifest = embed_fixture();
  const auto& entries = manifest["files"]["entries"];
  const std::size_t blob_size = fs::file_size(work_ / "out" / "assets.bin");
  ASSERT_EQ(entries.size(), fixture_keys.size());
  // Tracks where the previous entry's stored bytes end. Each offset must be a multiple of 16 and
  // must not overlap that end. After the loop, the last end must equal the blob size, so no bytes
  // trail the final entry.
  std::size_t end_of_previous = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    EXPECT_EQ(entry["key"], fixture_keys[i]);
    EXPECT_EQ(entry["size"], fs::file_size(fixture / fixture_keys[i].substr(1))) << fixture_keys[i];
    const std::size_t offset = entry["offset"];
    EXPECT_EQ(offset % 16, 0u) << fixture_keys[i];
    EXPECT_GE(offset, end_of_previous) << fixture_keys[i];
    end_of_previous = offset + entry["stored_size"].get<std::size_t>();
  }
  EXPECT_EQ(end_of_previous, blob_size);
  EXPECT_EQ(entries[4]["key"], "/images/.gitkeep");
  EXPECT_EQ(entries[4]["stored_size"], 1);
}

// Rebuilds an EmbeddedAssetTable by hand from the manifest and the blob, then requires the
// provider to decode every key back to the exact bytes of the fixture file.
TEST_F(EmbedTool, StreamsInTheBlobDecodeToTheFixtureFiles) {
  const auto manifest = embed_fixture();
  const std::string blob = read(work_ / "out" / "assets.bin");
  const auto blob_bytes = std::as_bytes(std::span(blob));
  std::vector<kiln::EmbeddedEntry> entries(fixture_keys.size());
  for (const auto& entry : manifest["files"]["entries"])
    entries.at(entry["slot"]) = {entry["key"].get_ref<const std::string&>(),
                                 blob_bytes.subspan(entry["offset"], entry["stored_size"]), entry["size"]};
  std::vector<kiln::Displacement> pairs;
  for (const auto& pair : manifest["files"]["index"]["pairs"]) pairs.push_back({pair[0], pair[1]});
  const kiln::EmbeddedAssetTable table{entries, {manifest["files"]["index"]["seed"], pairs}};
  // An empty script hash table is enough here, since only get is exercised.
  const auto provider = kiln::make_embedded_assets(table, {});
  for (const std::string& key : fixture_keys) {
    const auto bytes = provider->get(key);
    ASSERT_TRUE(bytes) << key;
    const std::string expected = read(fixture / key.substr(1));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), expected) << key;
  }
}

TEST_F(EmbedTool, EveryKeyIsFoundThroughTheWrittenPairs) {
  const auto manifest = embed_fixture();
  // Checks one index against its items. The pair count must match displacement_pair_count, and
  // each key must hash to its recorded slot. The slots must also be distinct with the largest
  // below the item count, which makes them exactly 0 to n-1.
  const auto check = [](const nlohmann::json& index, const nlohmann::json& items) {
    std::vector<kiln::Displacement> pairs;
    for (const auto& pair : index["pairs"]) pairs.push_back({pair[0], pair[1]});
    EXPECT_EQ(pairs.size(), kiln::displacement_pair_count(items.size()));
    const kiln::PerfectHashIndex lookup{index["seed"], pairs};
    std::set<std::size_t> slots;
    for (const auto& item : items) {
      const std::string key = item["key"];
      EXPECT_EQ(kiln::perfect_hash_slot(lookup, items.size(), key), item["slot"].get<std::size_t>()) << key;
      slots.insert(item["slot"].get<std::size_t>());
    }
    EXPECT_EQ(slots.size(), items.size());
    EXPECT_LT(*slots.rbegin(), items.size());
  };
  check(manifest["files"]["index"], manifest["files"]["entries"]);
  // The page list of the script hashes has its own seed and pairs, built over page keys only, so
  // it is checked on its own.
  check(manifest["script_hashes"]["index"], manifest["script_hashes"]["pages"]);
}

TEST_F(EmbedTool, ScriptHashesCoverScriptFilesAndEachPagesElements) {
  const auto manifest = embed_fixture();
  const auto& hashes = manifest["script_hashes"];
  // The global list holds the hashes of the two script files, in the byte order of their keys.
  EXPECT_EQ(hashes["global"], (std::vector<std::string>{sha256_source(read(fixture / fixture_keys[1].substr(1))),
                                                        sha256_source(read(fixture / fixture_keys[2].substr(1)))}));
  const auto expected_hashes = [](const std::vector<std::string>& scripts) {
    std::vector<std::string> texts;
    for (const auto& script : scripts) texts.push_back(sha256_source(script));
    return nlohmann::json(texts);
  };
  const auto& pages = hashes["pages"];
  // Only the two HTML pages have entries. Each page's list follows the order of its texts in
  // index_scripts or folder_page_scripts.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]["key"], "/index.html");
  EXPECT_EQ(pages[0]["hashes"], expected_hashes(index_scripts));
  EXPECT_EQ(pages[1]["key"], fixture_keys[6]);
  EXPECT_EQ(pages[1]["hashes"], expected_hashes(folder_page_scripts));
  for (const auto& page : hashes["pages"])
    for (const auto& text : page["hashes"]) EXPECT_EQ(text.get<std::string>().size(), 53u) << text;
}

TEST_F(EmbedTool, GeneratedSourcesCarryNoFileBytes) {
  embed_fixture();
  const std::string table = read(work_ / "out" / "assets_table.cpp");
  // Neither of these strings may occur in the generated source. The file bytes are expected only
  // in assets.bin, which assets.S pulls in with .incbin at its absolute path.
  EXPECT_EQ(table.find("webpackChunk"), std::string::npos);
  EXPECT_EQ(table.find("__NEXT_DATA__"), std::string::npos);
  EXPECT_NE(table.find("namespace zt {\nextern constinit const kiln::EmbeddedAssetTable files{"), std::string::npos);
  EXPECT_NE(read(work_ / "out" / "assets.S").find(".incbin \"" + (work_ / "out" / "assets.bin").string() + "\""),
            std::string::npos);
}

TEST_F(EmbedTool, DepfileNamesEveryFileAndFolderRead) {
  embed_fixture();
  const std::string depfile = read(work_ / "out" / "assets.d");
  // The depfile is a make rule: assets.S and a colon, then the inputs, with backslash line
  // continuations that the loop skips. The inputs must be exactly the root plus every file and
  // folder beneath it, so make treats a change to any of them as making the output stale.
  const std::string target = (work_ / "out" / "assets.S").string() + ":";
  ASSERT_TRUE(depfile.starts_with(target)) << depfile;
  std::set<std::string> inputs;
  std::istringstream rest(depfile.substr(target.size()));
  for (std::string word; rest >> word;)
    if (word != "\\") inputs.insert(word);
  std::set<std::string> expected{fixture.string()};
  for (const auto& entry : fs::recursive_directory_iterator(fixture)) expected.insert(entry.path().string());
  EXPECT_EQ(inputs, expected);
}

TEST_F(EmbedTool, DepfileEscapesWhatMakeSyntaxWouldSplit) {
  const fs::path root = work_ / "odd export";
  fs::create_directories(root);
  std::ofstream(root / "a b#1$.txt") << "x";
  ASSERT_EQ(embed(root, work_ / "out"), 0);
  const std::string depfile = read(work_ / "out" / "assets.d");
  // The space and # are escaped with a backslash, and $ is doubled. Otherwise make would split the
  // path at the space, treat # as starting a comment and $ as starting a variable.
  EXPECT_NE(depfile.find((work_ / "odd\\ export" / "a\\ b\\#1$$.txt").string()), std::string::npos) << depfile;
}

TEST_F(EmbedTool, SameExportGivesSameOutput) {
  ASSERT_EQ(embed(fixture, work_ / "one"), 0);
  ASSERT_EQ(embed(fixture, work_ / "two"), 0);
  // The blob, table and manifest must be byte-identical across two runs. assets.S is left out
  // because it names the blob by absolute path, and that path differs between one and two.
  for (const char* name : {"assets.bin", "assets_table.cpp", "manifest.json"})
    EXPECT_EQ(read(work_ / "one" / name), read(work_ / "two" / name)) << name;
}

TEST_F(EmbedTool, RewritesOutputsOnlyWhenTheyChange) {
  const fs::path root = work_ / "export";
  // The test works on a copy, so the later edit leaves the shared fixture unchanged.
  fs::copy(fixture, root, fs::copy_options::recursive);
  const fs::path out = work_ / "out";
  ASSERT_EQ(embed(root, out), 0);
  // Outputs are back-dated by a day, so any rewrite shows up as a different write time.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  const std::array outputs{out / "assets.bin", out / "assets.S", out / "assets_table.cpp"};
  for (const auto& output : outputs) fs::last_write_time(output, long_ago);

  ASSERT_EQ(embed(root, out), 0);
  for (const auto& output : outputs) EXPECT_EQ(fs::last_write_time(output), long_ago) << output;

  std::ofstream(root / "_next/static/css/app.css", std::ios::app) << "p { color: red; }\n";
  ASSERT_EQ(embed(root, out), 0);
  EXPECT_NE(fs::last_write_time(out / "assets.bin"), long_ago);
  EXPECT_NE(fs::last_write_time(out / "assets_table.cpp"), long_ago);
  // After app.css grows, the blob and the table are rewritten. assets.S must keep its old time,
  // since its contents do not change.
  EXPECT_EQ(fs::last_write_time(out / "assets.S"), long_ago);
}

TEST_F(EmbedTool, RefusesBadInvocations) {
  const std::string out = (work_ / "out").string();
  const std::string root = fixture.string();
  const std::vector<std::string> good{"--root",   root, "--out",          out, "--depfile",       out + "/d",
                                      "--target", "t",  "--files-symbol", "f", "--hashes-symbol", "h"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
  };
  // Copies the valid arguments with one position replaced. Position 1 is the root and position 11
  // is the hashes symbol, so with(11, "f") repeats the files symbol.
  const auto with = [&](std::size_t at, const std::string& value) {
    auto args = good;
    args[at] = value;
    return args;
  };
  const std::vector<Case> cases{
      {"no arguments", {}, 2},
      {"unknown flag", with(0, "--rot"), 2},
      {"flag without value", std::vector<std::string>(good.begin(), good.end() - 1), 2},
      {"symbol that is no C++ name", with(11, "3h"), 2},
      {"symbol with an empty part", with(11, "zt::"), 2},
      {"same symbol twice", with(11, "f"), 2},
      {"root that does not exist", with(1, (work_ / "missing").string()), 1},
      {"root that is a file", with(1, (fixture / "index.html").string()), 1},
  };
  // Malformed arguments must exit with 2, and a root that is missing or is a file must exit with
  // 1. The unchanged command must then succeed with 0.
  for (const Case& c : cases) EXPECT_EQ(run_tool(c.args), c.exit_code) << c.what;
  EXPECT_EQ(run_tool(good), 0);
}

// --- the table linked into this executable by embed_assets() ---

TEST(LinkedTable, RoundTripsEveryFixtureFile) {
  const auto provider = kiln::make_embedded_assets(zt_fixture_assets, zt_fixture_script_hashes);
  // ZT_LINKED_MANIFEST is the manifest written when the linked table was built, and it gives each
  // key's slot.
  const auto manifest = nlohmann::json::parse(read(ZT_LINKED_MANIFEST));
  std::vector<std::string> in_slot_order(fixture_keys.size());
  for (const auto& entry : manifest["files"]["entries"]) in_slot_order.at(entry["slot"]) = entry["key"];
  std::vector<std::string> listed;
  for (const auto& stored : provider->list()) listed.emplace_back(stored.key);
  // list() must follow slot order, not the byte order of fixture_keys.
  EXPECT_EQ(listed, in_slot_order);
  for (const std::string& key : fixture_keys) {
    const auto bytes = provider->get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), read(fixture / key.substr(1)))
        << key;
  }
}

TEST(LinkedTable, ServesScriptHashesPerPage) {
  const auto provider = kiln::make_embedded_assets(zt_fixture_assets, zt_fixture_script_hashes);
  const std::vector<std::string> global{sha256_source(read(fixture / fixture_keys[1].substr(1))),
                                        sha256_source(read(fixture / fixture_keys[2].substr(1)))};
  std::vector<std::string> folder_page = global;
  for (const auto& script : folder_page_scripts) folder_page.push_back(sha256_source(script));
  // Hashes come global first, then the page's own. A key with no page entry, such as the licence
  // file, gets only the global list.
  EXPECT_EQ(sources(provider->script_hashes(fixture_keys[6])), folder_page);
  EXPECT_EQ(sources(provider->script_hashes("/LICENSE.txt")), global);
}

}  // namespace
