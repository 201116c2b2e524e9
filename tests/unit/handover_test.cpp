/*
 * Tests the hand-over record: a 12-byte header holding an 8-byte tag and a 4-byte text length,
 * both lowest byte first, then the working folder and each argument joined by bars and ended by a
 * zero byte. The helpers header and record build the bytes by hand, so the expected bytes do not
 * come from encode_handover itself. The tests cover three results of decode_handover: an error
 * with a message, success holding nothing for another tag, and success holding the Handover.
 */
#include "single_instance/handover.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using kiln::decode_handover;
using kiln::encode_handover;
using kiln::Handover;

// Writes the tag as 8 bytes and the length as 4, lowest first; with tag 1542 (0x0606) the first
// two bytes are 0x06 0x06 and the other six are zero.
std::string header(std::uint64_t tag, std::uint32_t length) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((tag >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  return out;
}

std::string record(const std::string& text, std::uint64_t tag = 1542) {
  return header(tag, static_cast<std::uint32_t>(text.size())) + text;
}

TEST(Handover, EncodesTagLengthWithZeroAndText) {
  // The announced length 0x2F = 47 counts 7 + 1 + 20 + 1 + 17 characters plus the final zero.
  const std::vector<std::string> args{"/usr/bin/zelk-trelvo", "zelk-zumra://auth"};
  EXPECT_EQ(encode_handover("/home/u", args),
            "\x06\x06\0\0\0\0\0\0"s + "\x2F\0\0\0"s + "/home/u|/usr/bin/zelk-trelvo|zelk-zumra://auth\0"s);
  // With no folder and no arguments the text is only the terminating zero, so the length is 1.
  EXPECT_EQ(encode_handover("", {}), header(1542, 1) + "\0"s);
}

TEST(Handover, DecodesWhatItEncodes) {
  const std::vector<std::string> args{"zelk-trelvo", "zelk-zumra://auth/oidc/login-callback?code=1"};
  const auto decoded = decode_handover(encode_handover("/tmp/d", args));
  ASSERT_TRUE(decoded && *decoded);
  EXPECT_EQ(**decoded, (Handover{"/tmp/d", args}));
}

struct DecodeCase {
  const char* what;
  std::string text;
  Handover expected;
};

TEST(Handover, ReadsTheTextUpToItsFirstZeroAndSplitsAtEveryBar) {
  // Bars are never escaped, so an argument holding a bar comes back as two; record gives each raw
  // text a valid header, so only the text rules are exercised.
  const DecodeCase cases[] = {
      {"a bar inside an argument makes two", "/d|prog|a|b\0"s, {"/d", {"prog", "a", "b"}}},
      {"a zero byte ends the text", "/d|prog|ab\0cd|e\0"s, {"/d", {"prog", "ab"}}},
      {"invalid UTF-8 becomes U+FFFD", "/d\xFF|prog|x\xC3\0"s, {"/d\xEF\xBF\xBD", {"prog", "x\xEF\xBF\xBD"}}},
      {"no zero at all: the whole text", "/d|prog"s, {"/d", {"prog"}}},
      {"only a directory", "/d\0"s, {"/d", {}}},
      {"empty text", ""s, {"", {}}},
      {"empty pieces stay", "||\0"s, {"", {"", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode_handover(record(c.text));
    ASSERT_TRUE(decoded) << decoded.error().message;
    ASSERT_TRUE(*decoded);
    EXPECT_EQ(**decoded, c.expected);
  }
}

TEST(Handover, IgnoresAnotherTag) {
  // A well-formed record with tag 1543 is not an error: decoding succeeds and holds no Handover.
  const auto decoded = decode_handover(record("/d|prog\0"s, 1543));
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(*decoded);
}

TEST(Handover, RefusesTruncatedOversizedAndOverlongRecords) {
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"nothing", "", "hand-over record is truncated"},
      {"half a header", header(1542, 4).substr(0, 7), "hand-over record is truncated"},
      {"text shorter than announced", header(1542, 10) + "/d|p", "hand-over record is truncated"},
      {"more than announced", header(1542, 2) + "/d\0x"s, "hand-over record has bytes past its text"},
      {"over the limit", header(1542, 2 * 1024 * 1024 + 1),
       "hand-over record of 2097153 bytes is over the limit of 2097152"},
      {"the largest length there is", header(1542, 0xFFFFFFFF),
       "hand-over record of 4294967295 bytes is over the limit of 2097152"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The announced length is checked against the 2 MiB limit before any text is looked for, so a
    // bare header announcing too much reports the limit rather than truncation.
    const auto decoded = decode_handover(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, c.message);
  }
  // The limit itself is allowed.
  const auto largest = decode_handover(record(std::string(2 * 1024 * 1024 - 1, 'a') + "\0"s));
  ASSERT_TRUE(largest && *largest);
  EXPECT_EQ((*largest)->cwd.size(), 2u * 1024 * 1024 - 1);
}

}  // namespace
