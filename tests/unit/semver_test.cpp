/*
 * Tests the semantic version parser, the to_string writer and compare_precedence against tables of
 * texts. Valid texts must parse to the expected fields and write back unchanged. Invalid ones must
 * fail with an exact message naming where parsing stopped. A chain of versions must compare in
 * list order for every pair.
 */
#include "kiln/semver.hpp"

#include <gtest/gtest.h>

namespace {

using kiln::parse_semantic_version;
using kiln::SemanticVersion;

TEST(SemanticVersion, ParsesPlainRelease) {
  const auto version = parse_semantic_version("2.5.1");
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_EQ(version->major, 2u);
  EXPECT_EQ(version->minor, 5u);
  EXPECT_EQ(version->patch, 1u);
  EXPECT_EQ(version->pre_release, "");
  EXPECT_EQ(version->build_metadata, "");
}

struct ValidCase {
  const char* text;
  SemanticVersion expected;
};

TEST(SemanticVersion, ParsesValidTextsAndWritesThemBack) {
  // Numeric pre-release identifiers may not start with zero, but mixed identifiers and build
  // metadata may. The major version reaches 18446744073709551615, the largest 64-bit unsigned
  // value.
  const ValidCase cases[] = {
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0-0alpha.01a", {1, 0, 0, "0alpha.01a", ""}},  // not numeric, so zeros are fine
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0+001.0-x", {1, 0, 0, "", "001.0-x"}},  // build metadata may have leading zeros
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0-rc.1+build.1", {1, 0, 0, "rc.1", "build.1"}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto version = parse_semantic_version(c.text);
    ASSERT_TRUE(version) << version.error().message;
    EXPECT_EQ(*version, c.expected);
    EXPECT_EQ(kiln::to_string(*version), c.text);
  }
}

struct InvalidCase {
  const char* text;
  const char* message;
};

TEST(SemanticVersion, RejectsInvalidTextsWithClearMessages) {
  // The message says "in" a part when that part's first character is wrong, and "after" it when a
  // number ended at an unexpected character. Printable characters are quoted and others shown as a
  // hex byte. 18446744073709551616 is one past the 64-bit maximum, so it is too large.
  const InvalidCase cases[] = {
      {"", "empty version text"},
      {"1", "missing '.' after major version"},
      {"1.2", "missing '.' after minor version"},
      {"1.2.", "missing patch version"},
      {"1x.2.3", "unexpected character 'x' after major version"},
      {"1.2x.3", "unexpected character 'x' after minor version"},
      {"1.2.3x", "unexpected character 'x' after patch version"},
      {"1.2.3.4", "unexpected character '.' after patch version"},
      {"v1.2.3", "unexpected character 'v' in major version"},
      {"1..3", "unexpected character '.' in minor version"},
      {" 1.2.3", "unexpected character ' ' in major version"},
      {"1.2.3 ", "unexpected character ' ' after patch version"},
      {"1.2.3\n", "unexpected character 0x0A after patch version"},
      {"-1.2.3", "unexpected character '-' in major version"},
      {"01.2.3", "leading zero in major version"},
      {"1.02.3", "leading zero in minor version"},
      {"1.2.00", "leading zero in patch version"},
      {"18446744073709551616.0.0", "major version is too large"},
      {"1.2.3-", "empty identifier in pre-release"},
      {"1.2.3-a..b", "empty identifier in pre-release"},
      {"1.2.3-a.", "empty identifier in pre-release"},
      {"1.2.3-01", "leading zero in numeric pre-release identifier '01'"},
      {"1.2.3-a.00", "leading zero in numeric pre-release identifier '00'"},
      {"1.2.3-a_b", "unexpected character '_' in pre-release"},
      {"1.2.3-\xC3\xA9", "unexpected character 0xC3 in pre-release"},
      {"1.2.3+", "empty identifier in build metadata"},
      {"1.2.3+a..b", "empty identifier in build metadata"},
      {"1.2.3+a+b", "unexpected character '+' in build metadata"},
      {"1.2.3+a-b_c", "unexpected character '_' in build metadata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto version = parse_semantic_version(c.text);
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().message, c.message);
  }
}

TEST(SemanticVersion, WritesOnlyThePartsThatArePresent) {
  EXPECT_EQ(kiln::to_string({3, 0, 7, "", ""}), "3.0.7");
  EXPECT_EQ(kiln::to_string({3, 0, 7, "rc.2", ""}), "3.0.7-rc.2");
  EXPECT_EQ(kiln::to_string({3, 0, 7, "", "linux.x64"}), "3.0.7+linux.x64");
  EXPECT_EQ(kiln::to_string({3, 0, 7, "rc.2", "linux.x64"}), "3.0.7-rc.2+linux.x64");
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each is lower than the next; the chain is the one semver.org gives, plus the plain fields.
  const char* ascending[] = {"0.9.99",      "1.0.0-0",      "1.0.0-9",     "1.0.0-10",    "1.0.0-alpha",
                             "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                             "1.0.0-rc.1",  "1.0.0",        "1.0.1",       "1.1.0",       "2.5.1",
                             "2.5.2-rc.1",  "2.5.2",        "2.10.0",      "10.0.0"};
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    for (std::size_t j = 0; j < std::size(ascending); ++j) {
      SCOPED_TRACE(std::string(ascending[i]) + " against " + ascending[j]);
      const auto a = parse_semantic_version(ascending[i]);
      const auto b = parse_semantic_version(ascending[j]);
      ASSERT_TRUE(a && b);
      // i <=> j turns the list positions into the expected ordering, so every pair is checked,
      // each version against itself included.
      EXPECT_EQ(kiln::compare_precedence(*a, *b), i <=> j);
    }
  }
  // Build metadata plays no part in precedence, so versions differing only there compare equal.
  EXPECT_EQ(kiln::compare_precedence({1, 0, 0, "rc.1", "a"}, {1, 0, 0, "rc.1", "b"}), std::strong_ordering::equal);
}

}  // namespace
