/*
 * Tests kiln::read_update_manifest against a known-good manifest and single-field variants of it,
 * and kiln::fill_endpoint against addresses with placeholders. good builds the reference document,
 * whose signature field is the Base64 of a signature fixture read from ZT_UPDATER_FIXTURES. Each
 * error case copies it and changes or removes one field, so the expected message names exactly
 * that field.
 */
#include "updater/update_manifest.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

// sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes, so the
// string built from out.data() ends just before it; 3 input bytes give a 5-char buffer holding 4
// text chars.
std::string base64(const std::string& bytes) {
  std::vector<char> out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return out.data();
}

std::string signature_file() {
  std::ifstream in(std::string(ZT_UPDATER_FIXTURES) + "/payload.prehashed.minisig");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

nlohmann::json good() {
  return {{"version", "2.5.2"},
          {"notes", "Faster uploads"},
          {"pub_date", "2026-12-01T09:00:00Z"},
          {"url", "https://updates.example/dist/zelk-trelvo-2.5.2"},
          {"signature", base64(signature_file())}};
}

TEST(UpdateManifest, ReadsEveryField) {
  const auto manifest = kiln::read_update_manifest(good().dump());
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(kiln::to_string(manifest->version), "2.5.2");
  EXPECT_EQ(manifest->notes, "Faster uploads");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T09:00:00Z");
  EXPECT_EQ(manifest->url, "https://updates.example/dist/zelk-trelvo-2.5.2");
  // These values come from inside the fixture signature, so the field is decoded and parsed, not
  // only stored.
  EXPECT_EQ(manifest->signature.trusted_comment, "timestamp:1 file:payload.bin");
  EXPECT_EQ(manifest->signature.algorithm, kiln::minisign::Algorithm::prehashed);
}

TEST(UpdateManifest, NotesAndDateMayBeLeftOut) {
  // A field counts as left out whether its key is erased or set to JSON null; both forms must give
  // empty notes and no date.
  for (const char* absent : {"drop", "null"}) {
    auto document = good();
    for (const char* name : {"notes", "pub_date"}) {
      if (std::string(absent) == "drop")
        document.erase(name);
      else
        document[name] = nullptr;
    }
    const auto manifest = kiln::read_update_manifest(document.dump());
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->notes, "");
    EXPECT_EQ(manifest->pub_date, std::nullopt);
  }
}

TEST(UpdateManifest, NamesWhatIsWrong) {
  // A discarded JSON value never occurs as a real field value, so with() treats it as the signal
  // to erase the field.
  const auto with = [](const char* name, nlohmann::json value) {
    auto document = good();
    if (value.is_discarded())
      document.erase(name);
    else
      document[name] = std::move(value);
    return document.dump();
  };
  const auto removed = nlohmann::json(nlohmann::json::value_t::discarded);
  // The two address errors carry no manifest prefix. 70000 spaces would otherwise be reported as
  // not a JSON document, so the size limit is checked before parsing and lies below 70000 bytes.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "invalid update manifest: not a JSON document"},
      {"{\"version\":", "invalid update manifest: not a JSON document"},
      {"[]", "invalid update manifest: not a JSON object"},
      {with("version", removed), "invalid update manifest: missing field `version`"},
      {with("version", 3), "invalid update manifest: field `version` must be a string"},
      {with("version", "v2.5.2"),
       "invalid update manifest: field `version`: unexpected character 'v' in major version"},
      {with("notes", nlohmann::json::array()), "invalid update manifest: field `notes` must be a string"},
      {with("url", removed), "invalid update manifest: missing field `url`"},
      {with("url", "http://updates.example/file"),
       "the download address must use https: http://updates.example/file"},
      {with("url", "not an address"), "the download address is not a web address: not an address"},
      {with("signature", removed), "invalid update manifest: missing field `signature`"},
      {with("signature", ""),
       "invalid update manifest: field `signature`: invalid signature: expected 4 lines, found 0"},
      {with("signature", "@@@"), "invalid update manifest: field `signature` is not Base64"},
      {with("signature", base64("untrusted comment: x\nRWQ=\n")),
       "invalid update manifest: field `signature`: invalid signature: expected 4 lines, found 2"},
      {std::string(70000, ' '), "invalid update manifest: the document is too large"},
  };
  for (const auto& c : cases) {
    // Cuts the trace to 200 characters so the oversize case stays readable.
    SCOPED_TRACE(c.text.substr(0, 200));
    const auto manifest = kiln::read_update_manifest(c.text);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().message, c.error);
  }
}

TEST(UpdateEndpoint, FillsPlainAndPercentEncodedPlaceholders) {
  const kiln::EndpointValues values{"linux", "x86_64", "2.5.1"};
  // Placeholders are found with percent-encoded braces in either letter case, every occurrence is
  // filled, and an unknown name stays as written.
  const struct {
    const char* address;
    const char* filled;
  } cases[] = {
      {"https://u.example/dist/zumra/{{target}}/{{arch}}/{{current_version}}",
       "https://u.example/dist/zumra/linux/x86_64/2.5.1"},
      {"https://u.example/dist/zumra/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D",
       "https://u.example/dist/zumra/linux/x86_64/2.5.1"},
      {"https://u.example/{{arch}}?v={{current_version}}&again={{current_version}}",
       "https://u.example/x86_64?v=2.5.1&again=2.5.1"},
      {"https://u.example/{{unknown}}", "https://u.example/{{unknown}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(kiln::fill_endpoint(c.address, values), c.filled);
  // Values are encoded, so a version with build metadata stays one path segment.
  EXPECT_EQ(kiln::fill_endpoint("https://u.example/{{current_version}}", {"linux", "x86_64", "2.6.0-rc.1+b/7"}),
            "https://u.example/2.6.0-rc.1%2Bb%2F7");
}

}  // namespace
