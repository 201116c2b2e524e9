/*
 * Tests CspPolicy, which parses a content security policy string into an ordered list of
 * directives, each a name with its sources, and writes it back with to_string. The tests fix how
 * splitting works: directives split at semicolons, sources split only at spaces, whitespace at the
 * edges of each piece is trimmed, and empty pieces are dropped. They also fix the lookup rules:
 * find matches names exactly and returns null when a name is absent, while get_or_create edits an
 * existing directive in place or appends a new one at the end.
 */
#include "kiln/csp.hpp"

#include <gtest/gtest.h>

namespace {

using kiln::CspPolicy;
using Sources = CspPolicy::Sources;

// No semicolon comes before img-src, so the whole string is one directive, and the round trip must
// reproduce it byte for byte.
constexpr const char* product_policy =
    "default-src blob: data: filesystem: ws: wss: http: https: kiln: zelk-zumra: ipc: "
    "'unsafe-eval' 'unsafe-inline' 'self' img-src: 'self'";

TEST(CspPolicy, ProductPolicyIsOneDirectiveAndRoundTrips) {
  const auto policy = CspPolicy::parse(product_policy);
  ASSERT_EQ(policy.directives().size(), 1u);
  EXPECT_EQ(policy.directives()[0].first, "default-src");
  const auto* sources = policy.find("default-src");
  ASSERT_NE(sources, nullptr);
  ASSERT_EQ(sources->size(), 15u);
  EXPECT_EQ(sources->front(), "blob:");
  EXPECT_EQ((*sources)[13], "img-src:");
  EXPECT_EQ((*sources)[14], "'self'");
  // img-src occurs here only as a source token, so find must not report it as a directive.
  EXPECT_EQ(policy.find("img-src"), nullptr);
  EXPECT_EQ(policy.to_string(), product_policy);
}

TEST(CspPolicy, ParsesSeveralDirectivesInOrder) {
  const auto policy =
      CspPolicy::parse("default-src 'self'; img-src 'self' data:; upgrade-insecure-requests");
  // A directive with no sources is kept, and it is written back as its bare name.
  const std::vector<CspPolicy::Directive> expected = {
      {"default-src", {"'self'"}},
      {"img-src", {"'self'", "data:"}},
      {"upgrade-insecure-requests", {}},
  };
  EXPECT_EQ(policy.directives(), expected);
  EXPECT_EQ(policy.to_string(),
            "default-src 'self'; img-src 'self' data:; upgrade-insecure-requests");
}

struct NormalisingCase {
  const char* text;
  const char* written;
};

TEST(CspPolicy, NormalisesSpacingAndEmptyPieces) {
  // Each case pairs an input with its expected written form. Leading, trailing and repeated
  // semicolons vanish, runs of spaces collapse to one, and tabs, newlines and carriage returns at
  // the edges of a piece are trimmed.
  const NormalisingCase cases[] = {
      {"", ""},
      {" ; ;; ", ""},
      {"default-src 'self';", "default-src 'self'"},
      {";default-src 'self'", "default-src 'self'"},
      {"  default-src    'self'   data:  ", "default-src 'self' data:"},
      {"default-src 'self' ;  img-src  data: ;", "default-src 'self'; img-src data:"},
      {"\tscript-src 'self'\n; img-src data:\r\n", "script-src 'self'; img-src data:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CspPolicy::parse(c.text).to_string(), c.written);
  }
}

TEST(CspPolicy, SplitsSourcesOnlyAtSpaces) {
  // Inner tabs are not separators for the builder, so they stay in the source.
  const auto policy = CspPolicy::parse("img-src a:\tb:");
  const auto* sources = policy.find("img-src");
  ASSERT_NE(sources, nullptr);
  // The whole a:\tb: text is one source, unlike the tabs at piece edges, which the previous test
  // shows being trimmed.
  EXPECT_EQ(*sources, Sources{"a:\tb:"});
}

TEST(CspPolicy, LaterDuplicateReplacesSourcesButKeepsFirstPosition) {
  const auto policy =
      CspPolicy::parse("script-src a:; img-src b:; script-src c: d:; style-src e:; img-src");
  // script-src keeps the first position even though its second occurrence supplies c: and d:. The
  // final bare img-src empties the sources in the second position rather than being skipped.
  const std::vector<CspPolicy::Directive> expected = {
      {"script-src", {"c:", "d:"}},
      {"img-src", {}},
      {"style-src", {"e:"}},
  };
  EXPECT_EQ(policy.directives(), expected);
  EXPECT_EQ(policy.to_string(), "script-src c: d:; img-src; style-src e:");
}

TEST(CspPolicy, NamesAreMatchedExactly) {
  // Names that differ only in case are stored as two directives. find does no case folding, prefix
  // matching or whitespace trimming.
  const auto policy = CspPolicy::parse("img-src a:; IMG-SRC b:");
  ASSERT_EQ(policy.directives().size(), 2u);
  ASSERT_NE(policy.find("img-src"), nullptr);
  EXPECT_EQ(*policy.find("img-src"), Sources{"a:"});
  EXPECT_EQ(*policy.find("IMG-SRC"), Sources{"b:"});
  EXPECT_EQ(policy.find("img"), nullptr);
  EXPECT_EQ(policy.find("img-src "), nullptr);
}

TEST(CspPolicy, GetOrCreateEditsExistingOrAppendsAtTheEnd) {
  auto policy = CspPolicy::parse("default-src 'self'; img-src data:");
  // get_or_create returns a reference into the policy, so push_back changes the stored sources
  // directly.
  policy.get_or_create("default-src").push_back("kiln:");
  policy.get_or_create("script-src").push_back("'sha256-abc'");
  // Calling it and ignoring the result still appends an empty directive, which to_string writes as
  // the bare name.
  policy.get_or_create("frame-ancestors");
  EXPECT_EQ(policy.to_string(),
            "default-src 'self' kiln:; img-src data:; script-src 'sha256-abc'; frame-ancestors");
  // Asking again finds the appended directive instead of adding another.
  policy.get_or_create("script-src").push_back("'sha256-def'");
  ASSERT_EQ(policy.directives().size(), 4u);
  EXPECT_EQ(*policy.find("script-src"), (Sources{"'sha256-abc'", "'sha256-def'"}));
}

TEST(CspPolicy, EmptyPolicyCanBeBuiltUp) {
  // A default-constructed policy has no directives and writes as the empty string.
  CspPolicy policy;
  EXPECT_EQ(policy.to_string(), "");
  EXPECT_EQ(policy.find("default-src"), nullptr);
  // Assigning through the returned reference replaces the whole source list in one step.
  policy.get_or_create("default-src") = {"'self'", "kiln:"};
  EXPECT_EQ(policy.to_string(), "default-src 'self' kiln:");
}

}  // namespace
