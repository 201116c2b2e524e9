/*
 * Tests secure_page, which takes the configured content security policy, a page's bytes and a list
 * of script and style hashes, and returns the policy to send along with the page body. Hashes go
 * into script-src or style-src after 'self', in the order given, and directives that gain no
 * sources keep their configured text. Nonce placeholders in the page are each replaced by a fresh
 * decimal number, which is also allowed in the matching directive. The helpers below build hash
 * lists and pull nonces out of a page for checking.
 */
#include "page_policy.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "support/bytes.hpp"

#include "kiln/csp.hpp"

namespace {

using kiln::CspHash;
using kiln::CspPolicy;
using Sources = CspPolicy::Sources;

constexpr std::string_view product_policy =
    "default-src blob: data: filesystem: ws: wss: http: https: kiln: zelk-zumra: ipc: "
    "'unsafe-eval' 'unsafe-inline' 'self' img-src: 'self'";

using kiln::testing::bytes_of;
using kiln::testing::text_of;

// Owns the texts that CspHash only views.
struct HashList {
  // Filled completely before any CspHash is made, since the hashes view these strings. Growing the
  // vector could move short strings and leave the views pointing at freed memory.
  std::vector<std::string> texts;
  std::vector<CspHash> hashes;

  HashList(std::string_view prefix, std::size_t count, CspHash::Kind kind) {
    for (std::size_t i = 0; i < count; ++i) texts.push_back("'sha256-" + std::string(prefix) + std::to_string(i) + "'");
    for (const auto& text : texts) hashes.push_back({kind, text});
  }
};

// 26 global hashes followed by 10 or 15 page hashes must all follow 'self' in exactly that order.
// default-src stays as configured, and style-src stays absent because no style hash was given.
TEST(PagePolicy, GlobalAndPageHashesFollowSelfInOrder) {
  const HashList global("global", 26, CspHash::Kind::script);
  for (const std::size_t page_count : {10u, 15u}) {
    SCOPED_TRACE(page_count);
    const HashList page("page", page_count, CspHash::Kind::script);
    std::vector<CspHash> hashes = global.hashes;
    hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());

    const auto secured = kiln::secure_page(product_policy, bytes_of("<p>hi</p>"), hashes);
    const auto policy = CspPolicy::parse(secured.policy);

    Sources expected{"'self'"};
    expected.insert(expected.end(), global.texts.begin(), global.texts.end());
    expected.insert(expected.end(), page.texts.begin(), page.texts.end());
    ASSERT_NE(policy.find("script-src"), nullptr);
    EXPECT_EQ(*policy.find("script-src"), expected);
    EXPECT_EQ(policy.find("script-src")->size(), 1 + 26 + page_count);
    ASSERT_NE(policy.find("default-src"), nullptr);
    EXPECT_EQ(*policy.find("default-src"), *CspPolicy::parse(product_policy).find("default-src"));
    EXPECT_EQ(policy.find("default-src")->size(), 15u);
    EXPECT_EQ(policy.find("style-src"), nullptr);
    EXPECT_EQ(text_of(secured.body), "<p>hi</p>");
  }
}

struct PolicyCase {
  std::string configured;
  std::vector<CspHash> hashes;
  std::string policy;
};

TEST(PagePolicy, AddsSelfOnceAndTouchesOnlyDirectivesThatGainSources) {
  using enum CspHash::Kind;
  // Cases in order: spacing and a trailing semicolon are normalised, an empty policy stays empty,
  // a new directive goes at the end, 'self' is added after any existing sources only where it is
  // missing, and script and style hashes are split, each keeping its own order.
  const PolicyCase cases[] = {
      {std::string(product_policy), {}, std::string(product_policy)},
      {"default-src  'self' ;", {}, "default-src 'self'"},
      {"", {}, ""},
      {"", {{script, "'sha256-a'"}}, "script-src 'self' 'sha256-a'"},
      {"default-src 'self'; script-src 'self' https://cdn.example", {{script, "'sha256-a'"}},
       "default-src 'self'; script-src 'self' https://cdn.example 'sha256-a'"},
      {"script-src https://cdn.example; default-src 'self'", {{script, "'sha256-a'"}},
       "script-src https://cdn.example 'self' 'sha256-a'; default-src 'self'"},
      {"style-src 'unsafe-inline'", {{script, "'sha256-a'"}},
       "style-src 'unsafe-inline'; script-src 'self' 'sha256-a'"},
      {"default-src 'self'",
       {{script, "'sha256-a'"}, {style, "'sha256-b'"}, {script, "'sha256-c'"}, {style, "'sha256-d'"}},
       "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-c'; style-src 'self' 'sha256-b' 'sha256-d'"},
      {"style-src 'self' data:", {{style, "'sha256-b'"}}, "style-src 'self' data: 'sha256-b'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    const auto secured = kiln::secure_page(c.configured, bytes_of("<p>hi</p>"), c.hashes);
    EXPECT_EQ(secured.policy, c.policy);
    EXPECT_EQ(text_of(secured.body), "<p>hi</p>");
  }
}

// The numbers that replaced the placeholders, in page order.
std::vector<std::string> nonces_in(const std::string& page) {
  static const std::regex nonce("nonce=\"([^\"]*)\"");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), nonce); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

// Accepts only full consumption by from_chars with no overflow. The round trip through to_string
// also refuses leading zeros: "007" reads as 7, and "7" is not "007".
bool is_decimal_u64(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && std::to_string(value) == text;
}

TEST(PagePolicy, FillsEachPlaceholderWithItsOwnNonceAndAllowsIt) {
  // Three placeholders and one near miss that is one underscore short, which must stay as it is.
  const std::string page =
      "<script nonce=\"__KILN_SCRIPT_NONCE__\"></script><style nonce=\"__KILN_STYLE_NONCE__\"></style>"
      "<script nonce=\"__KILN_SCRIPT_NONCE__\"></script><p>__KILN_SCRIPT_NONCE_</p>";
  const std::vector<CspHash> hashes{{CspHash::Kind::script, "'sha256-a'"}};

  // Collects nonces from both requests, so a repeat within or across requests fails.
  std::set<std::string> seen;
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE(request);
    const auto secured = kiln::secure_page("default-src 'self'", bytes_of(page), hashes);
    const auto body = text_of(secured.body);
    const auto nonces = nonces_in(body);
    ASSERT_EQ(nonces.size(), 3u);
    for (const auto& n : nonces) {
      EXPECT_TRUE(is_decimal_u64(n)) << n;
      EXPECT_TRUE(seen.insert(n).second) << "nonce used twice: " << n;
    }
    const auto& [script1, style, script2] = std::tie(nonces[0], nonces[1], nonces[2]);
    EXPECT_EQ(body, "<script nonce=\"" + script1 + "\"></script><style nonce=\"" + style + "\"></style>" +
                        "<script nonce=\"" + script2 + "\"></script><p>__KILN_SCRIPT_NONCE_</p>");
    // Script nonces come before the hash, in page order. style-src gains 'self' and its nonce even
    // though no style hash was given.
    EXPECT_EQ(secured.policy, "default-src 'self'; script-src 'self' 'nonce-" + script1 + "' 'nonce-" + script2 +
                                  "' 'sha256-a'; style-src 'self' 'nonce-" + style + "'");
  }
}

}  // namespace
