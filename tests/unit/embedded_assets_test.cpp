/*
 * Tests the perfect-hash index shared by the embed tool and the asset provider, then the provider
 * over a table assembled in the test. build_perfect_hash gives each key a distinct slot together
 * with a seed and displacement pairs. perfect_hash_slot and perfect_hash_find recompute a key's
 * slot from these. The EmbeddedTable fixture brotli-compresses its files, lays them out in slot
 * order and passes the arrays to make_embedded_assets. Because list() is checked to return the
 * stored streams by address, the fixture keeps every vector alive for as long as provider_ exists.
 */
#include "kiln/embedded_assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "kiln/perfect_hash.hpp"
#include "support/bytes.hpp"

namespace {

using kiln::testing::bytes_of;

// A fixed seed gives the same bytes on every run, and random bytes barely compress, so large
// inputs stay large once compressed.
std::vector<std::byte> random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::byte> out(size);
  for (auto& b : out) b = static_cast<std::byte>(generator() & 0xff);
  return out;
}

// Compresses at quality 5 with window 22 into a buffer sized by BrotliEncoderMaxCompressedSize,
// then shrinks the buffer to the size the encoder reports through size.
std::vector<std::byte> compressed(const std::vector<std::byte>& content) {
  std::vector<std::byte> stream(BrotliEncoderMaxCompressedSize(content.size()));
  std::size_t size = stream.size();
  const bool done = BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, content.size(),
                                          reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                                          reinterpret_cast<std::uint8_t*>(stream.data()));
  EXPECT_TRUE(done);
  stream.resize(size);
  return stream;
}

// Rotates through three path shapes by i % 3. For example, i = 1 gives
// /projects/[project-id]/assets/1.html.
std::vector<std::string> web_like_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    // 17 bytes: the 16 hex digits from %016llx plus the terminating NUL.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(i * 0x9e3779b97f4a7c15ull));
    keys.push_back(i % 3 == 0   ? "/_next/static/chunks/pages/page" + std::to_string(i) + "-" + hex + ".js"
                   : i % 3 == 1 ? "/projects/[project-id]/assets/" + std::to_string(i) + ".html"
                                : "/_next/static/media/font-" + std::string(hex) + ".woff2");
  }
  return keys;
}

// --- the index shared by the tool and the provider ---

// Lays the keys out the way a generated table does: in slot order.
std::vector<std::string_view> in_slot_order(const std::vector<std::string_view>& keys, const kiln::PerfectHash& index) {
  std::vector<std::string_view> table(keys.size());
  // slots[i] is the slot of keys[i], so this places each key at its slot. With distinct slots,
  // every position is filled exactly once.
  for (std::size_t i = 0; i < keys.size(); ++i) table[index.slots[i]] = keys[i];
  return table;
}

// A minimal row type: perfect_hash_find needs only a member pointer to the key field.
struct Row {
  std::string_view key;
};

TEST(PerfectHash, GivesEveryKeyItsOwnSlot) {
  // The counts include 1, an exact multiple of five and values just past one, so the rounding in
  // (count + 4) / 5 is exercised: 5 gives 1 pair, 6 gives 2 and 81 gives 17.
  for (const std::size_t count : {1u, 2u, 5u, 6u, 12u, 81u, 700u}) {
    const auto owned = web_like_keys(count);
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    const auto built = kiln::build_perfect_hash(keys);
    ASSERT_TRUE(built) << built.error().message;
    ASSERT_EQ(built->displacements.size(), (count + 4) / 5) << count << " keys";
    ASSERT_EQ(built->slots.size(), count);
    // A set drops duplicates, so a smaller size means at least two keys share a slot.
    EXPECT_EQ(std::set<std::size_t>(built->slots.begin(), built->slots.end()).size(), count) << "slots shared";
    const kiln::PerfectHashIndex index{built->seed, built->displacements};
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_LT(built->slots[i], count);
      EXPECT_EQ(kiln::perfect_hash_slot(index, count, keys[i]), built->slots[i]) << keys[i] << " among " << count;
    }
  }
}

TEST(PerfectHash, FindsKeysAndRejectsEverythingElse) {
  const auto owned = web_like_keys(81);
  const std::vector<std::string_view> keys(owned.begin(), owned.end());
  const auto built = kiln::build_perfect_hash(keys);
  ASSERT_TRUE(built);
  std::vector<Row> rows;
  for (const std::string_view key : in_slot_order(keys, *built)) rows.push_back({key});
  const kiln::PerfectHashIndex index{built->seed, built->displacements};
  const auto find = [&](std::string_view key) { return kiln::perfect_hash_find<Row>(index, rows, &Row::key, key); };
  for (const std::string_view key : keys) {
    const Row* row = find(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(row->key, key);
    const std::string k(key);
    // Each miss is one small change to a real key: an added character, a removed first or last
    // character, or a leading or trailing slash.
    for (const std::string& miss : {k + "x", k.substr(0, k.size() - 1), k.substr(1), "/" + k, k + "/"})
      EXPECT_EQ(find(miss), nullptr) << miss;
  }
  EXPECT_EQ(find(""), nullptr);
}

TEST(PerfectHash, PairCountIsOnePerFiveKeysRoundedUp) {
  // 0 keys need no pairs, and 12 keys give (12 + 4) / 5 = 3.
  EXPECT_EQ(kiln::displacement_pair_count(0), 0u);
  EXPECT_EQ(kiln::displacement_pair_count(1), 1u);
  EXPECT_EQ(kiln::displacement_pair_count(5), 1u);
  EXPECT_EQ(kiln::displacement_pair_count(12), 3u);
  EXPECT_EQ(kiln::displacement_pair_count(81), 17u);
}

TEST(PerfectHash, SameKeysGiveSameIndex) {
  const auto owned = web_like_keys(81);
  const std::vector<std::string_view> keys(owned.begin(), owned.end());
  const auto first = kiln::build_perfect_hash(keys);
  const auto second = kiln::build_perfect_hash(keys);
  ASSERT_TRUE(first && second);
  // The seed, the slots and every d1 and d2 must match, so the same export always yields the same
  // generated table.
  EXPECT_EQ(first->seed, second->seed);
  EXPECT_EQ(first->slots, second->slots);
  ASSERT_EQ(first->displacements.size(), second->displacements.size());
  for (std::size_t i = 0; i < first->displacements.size(); ++i) {
    EXPECT_EQ(first->displacements[i].d1, second->displacements[i].d1);
    EXPECT_EQ(first->displacements[i].d2, second->displacements[i].d2);
  }
}

TEST(PerfectHash, RefusesDuplicateKeys) {
  const std::vector<std::string_view> keys{"/a.js", "/b.js", "/a.js"};
  const auto built = kiln::build_perfect_hash(keys);
  ASSERT_FALSE(built);
  // The error names the repeated key, /a.js.
  EXPECT_EQ(built.error().message, "duplicate key: /a.js");
}

TEST(PerfectHash, EmptyKeySetFindsNothing) {
  const auto built = kiln::build_perfect_hash({});
  ASSERT_TRUE(built);
  EXPECT_TRUE(built->displacements.empty());
  // With zero keys there are no pairs, and a lookup with count 0 must give nullopt rather than a
  // slot.
  EXPECT_EQ(kiln::perfect_hash_slot({built->seed, built->displacements}, 0, "/index.html"), std::nullopt);
}

// --- the provider over a table built here ---

// Owns the bytes and arrays a generated table would have as constants.
class EmbeddedTable : public ::testing::Test {
 protected:
  struct File {
    std::string key;
    std::vector<std::byte> content;  // what get() must return; empty for damaged streams
    // Stored bytes referenced by the table entry. SetUp fills them by compressing content, except
    // for the damaged keys.
    std::vector<std::byte> stream;
  };

  // Builds the files, compresses each one that is neither damaged nor already given a stream,
  // indexes the keys and writes each entry to its slot. It then builds a second, smaller index
  // over two page keys for the script hashes.
  void SetUp() override {
    const auto page = bytes_of("<!DOCTYPE html><script>boot()</script>");
    auto truncated = compressed(random_bytes(20'000, 3));
    // Half of a valid stream: decoding must run out of input before the stream ends.
    truncated.resize(truncated.size() / 2);
    auto trailing = compressed(bytes_of("complete"));
    // A complete stream followed by one stray byte, which must still make get() fail.
    trailing.push_back(std::byte{0});
    files_ = {
        {"/index.html", page, compressed(page)},
        {"/_next/static/chunks/main-0123456789abcdef.js", bytes_of("console.log(1)"), {}},
        {"/images/noise.png", random_bytes(150'000, 7), {}},
        {"/.gitkeep", {}, {}},
        {"/damaged/truncated.js", {}, std::move(truncated)},
        {"/damaged/garbage.js", {}, bytes_of("not a brotli stream at all")},
        {"/damaged/trailing.js", {}, std::move(trailing)},
        {"/damaged/nothing.js", {}, {}},
    };
    // Skipping the /damaged/ keys keeps nothing.js's stream empty, instead of compressing its
    // empty content into a valid stream.
    for (auto& file : files_)
      if (file.stream.empty() && !file.key.starts_with("/damaged/")) file.stream = compressed(file.content);
    // keys_ holds views of the strings in files_, so files_ must not be resized afterwards.
    for (const auto& file : files_) keys_.push_back(file.key);
    auto index = kiln::build_perfect_hash(keys_);
    ASSERT_TRUE(index);
    file_pairs_ = std::move(index->displacements);
    file_slots_ = std::move(index->slots);
    entries_.resize(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i)
      entries_[file_slots_[i]] = {files_[i].key, files_[i].stream, files_[i].content.size()};
    files_table_ = {entries_, {index->seed, file_pairs_}};

    global_ = {{kiln::CspHash::Kind::script, "'sha256-global-one'"},
               {kiln::CspHash::Kind::script, "'sha256-global-two'"}};
    index_hashes_ = {{kiln::CspHash::Kind::script, "'sha256-index'"}};
    // /empty.html gets a page entry with no hashes, to compare against a page that has no entry at
    // all.
    const std::vector<std::string_view> page_keys{"/index.html", "/empty.html"};
    auto page_index = kiln::build_perfect_hash(page_keys);
    ASSERT_TRUE(page_index);
    pages_.resize(2);
    pages_[page_index->slots[0]] = {"/index.html", index_hashes_};
    pages_[page_index->slots[1]] = {"/empty.html", {}};
    page_pairs_ = std::move(page_index->displacements);
    hashes_table_ = {global_, pages_, {page_index->seed, page_pairs_}};
    // Built last, once every array it reads from is in place.
    provider_ = kiln::make_embedded_assets(files_table_, hashes_table_);
  }

  static std::vector<std::string_view> sources(const std::vector<kiln::CspHash>& hashes) {
    std::vector<std::string_view> out;
    for (const auto& hash : hashes) out.push_back(hash.source);
    return out;
  }

  std::vector<File> files_;
  std::vector<std::string_view> keys_;
  std::vector<kiln::Displacement> file_pairs_;
  std::vector<std::size_t> file_slots_;
  std::vector<kiln::EmbeddedEntry> entries_;
  kiln::EmbeddedAssetTable files_table_{};
  std::vector<kiln::CspHash> global_;
  std::vector<kiln::CspHash> index_hashes_;
  std::vector<kiln::PageScriptHashes> pages_;
  std::vector<kiln::Displacement> page_pairs_;
  kiln::ScriptHashTable hashes_table_{};
  std::unique_ptr<kiln::AssetProvider> provider_;
};

TEST_F(EmbeddedTable, GetReturnsEachFileExactly) {
  for (const auto& file : files_) {
    if (file.key.starts_with("/damaged/")) continue;
    const auto bytes = provider_->get(file.key);
    ASSERT_TRUE(bytes) << file.key;
    // The comparison is written inside EXPECT_TRUE, so the message adds the actual and expected
    // sizes.
    EXPECT_TRUE(*bytes == file.content) << file.key << ": " << bytes->size() << " bytes, expected "
                                        << file.content.size();
  }
}

TEST_F(EmbeddedTable, GetGivesAFreshBufferEachTime) {
  // The first result is overwritten with 'x'. A second call must still return the original bytes,
  // so get cannot hand out one shared buffer.
  auto first = provider_->get("/index.html");
  ASSERT_TRUE(first);
  first->assign(first->size(), std::byte{'x'});
  EXPECT_TRUE(provider_->get("/index.html") == files_[0].content);
}

TEST_F(EmbeddedTable, RecordedSizeIsOnlyAHint) {
  const File& noise = files_[2];
  for (const std::size_t hint : {std::size_t{0}, noise.content.size() / 3, noise.content.size() * 2}) {
    // The recorded size is set to zero, to a third and to double the real size after the provider
    // exists. get must still return exactly the 150,000 original bytes.
    entries_[file_slots_[2]].size = hint;
    EXPECT_TRUE(provider_->get(noise.key) == noise.content) << "hint " << hint;
  }
}

TEST_F(EmbeddedTable, NearMissesAreNotFound) {
  using namespace std::string_view_literals;
  // The sv literals keep the embedded NUL as part of "/index.html\0", so that key is one byte
  // longer than the real one.
  for (const std::string_view key : {"/index.htm"sv, "/index.html/"sv, "index.html"sv, "/INDEX.HTML"sv, ""sv, "/"sv,
                                     "/index.html\0"sv, "/images/noise.png.br"sv, "/.gitkeep "sv})
    EXPECT_EQ(provider_->get(key), std::nullopt) << '"' << key << '"';
}

TEST_F(EmbeddedTable, DamagedStreamsGiveNothing) {
  for (const std::string_view key :
       {"/damaged/truncated.js", "/damaged/garbage.js", "/damaged/trailing.js", "/damaged/nothing.js"})
    EXPECT_EQ(provider_->get(key), std::nullopt) << key;
}

TEST_F(EmbeddedTable, ListGivesTableOrderAndStoredBytesInPlace) {
  const auto stored = provider_->list();
  ASSERT_EQ(stored.size(), files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    // stored is indexed by slot, and the address check shows list returns the compressed stream in
    // place rather than a decoded copy.
    const kiln::StoredAsset& listed = stored[file_slots_[i]];
    EXPECT_EQ(listed.key, files_[i].key);
    EXPECT_EQ(listed.data.data(), files_[i].stream.data()) << "copied instead of referenced: " << files_[i].key;
    EXPECT_EQ(listed.data.size(), files_[i].stream.size());
  }
}

TEST_F(EmbeddedTable, ScriptHashesAreGlobalThenThePagesOwn) {
  using V = std::vector<std::string_view>;
  // A page with its own hashes gets the global ones first. A page with none, an unknown key and a
  // near miss each get only the global list.
  EXPECT_EQ(sources(provider_->script_hashes("/index.html")),
            (V{"'sha256-global-one'", "'sha256-global-two'", "'sha256-index'"}));
  EXPECT_EQ(sources(provider_->script_hashes("/empty.html")), (V{"'sha256-global-one'", "'sha256-global-two'"}));
  EXPECT_EQ(sources(provider_->script_hashes("/elsewhere.html")), (V{"'sha256-global-one'", "'sha256-global-two'"}));
  EXPECT_EQ(sources(provider_->script_hashes("/index.html/")), (V{"'sha256-global-one'", "'sha256-global-two'"}));
}

TEST_F(EmbeddedTable, FindEntryUsesTheIndex) {
  for (std::size_t i = 0; i < files_.size(); ++i)
    EXPECT_EQ(kiln::find_entry(files_table_, files_[i].key), &entries_[file_slots_[i]]);
  EXPECT_EQ(kiln::find_entry(files_table_, "/missing"), nullptr);
}

TEST_F(EmbeddedTable, ConcurrentGetsAgree) {
  const File& noise = files_[2];
  // Each thread writes only its own counter, so no lock is needed. The jthreads join when the
  // inner scope ends, before the counts are read.
  std::vector<int> matches(8, 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < matches.size(); ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 10; ++round) matches[t] += provider_->get(noise.key) == noise.content ? 1 : 0;
      });
  }
  // Each of the eight threads must match on all ten of its decodes.
  for (const int m : matches) EXPECT_EQ(m, 10);
}

}  // namespace
