/*
 * Tests LabelPattern, a glob matcher that must match a whole label, and CommandAuthority, which
 * picks grants for a command name from the calling window, webview and page address. Patterns are
 * compiled through helpers that record a test failure when compilation fails. The CommandAuthority
 * tests build tables resembling a product with a load and an execute command, and check the error
 * text of each refusal, that a denied table entry overrides allowed ones and how local and remote
 * grants differ.
 */
#include "kiln/authority.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using kiln::CallOrigin;
using kiln::CommandAuthority;
using kiln::CommandGrant;
using kiln::CommandTable;
using kiln::LabelPattern;

// Fails the current test with the compile message when the text is not a valid pattern.
LabelPattern pattern(std::string_view text) {
  auto compiled = LabelPattern::compile(text);
  EXPECT_TRUE(compiled) << text << ": " << compiled.error().message;
  return *compiled;
}

std::vector<LabelPattern> patterns(std::initializer_list<std::string_view> texts) {
  std::vector<LabelPattern> out;
  for (const auto text : texts) out.push_back(pattern(text));
  return out;
}

struct MatchCase {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(LabelPattern, MatchesWholeLabels) {
  // The cases fix the syntax: ? takes exactly one byte, * any run including none, brackets take a
  // class with ! or ^ to negate, a leading ] or an end dash is literal, and a backslash makes the
  // next character literal even when it is not special.
  const MatchCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},  // case-sensitive
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"**", "", true},
      {"main-*", "main-", true},
      {"main-*", "main-2", true},
      {"main-*", "main", false},
      {"*-view", "preview-view", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "abcb", false},
      {"a*b*c", "acbc", true},
      {"*a*a*a*", "aa", false},
      {"*a*a*a*", "xaxaxa", true},
      {"*ab", "aab", true},  // the star has to give back a character
      {"a*?", "a", false},
      {"a*?", "ab", true},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "", false},
      {"[a-c]x", "cx", true},
      {"[a-c]x", "dx", false},
      {"w[0-9][0-9]", "w42", true},
      {"w[0-9][0-9]", "w4a", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[^a-c]", "d", true},
      {"[^a-c]", "a", false},
      {"[]]", "]", true},
      {"[]a]", "a", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[a\\]]", "]", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"\\?", "?", true},
      {"\\[x", "[x", true},
      {"\\\\", "\\", true},
      {"a\\b", "ab", true},
      {"https://*.example.org/*", "https://app.example.org/index.html", true},
      {"https://*.example.org/*", "http://app.example.org/", false},
      {"https://*.example.org/*", "https://example.org/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.label);
    const auto compiled = LabelPattern::compile(c.pattern);
    ASSERT_TRUE(compiled) << compiled.error().message;
    EXPECT_EQ(compiled->matches(c.label), c.matches);
    // text() gives back the source exactly, escapes included.
    EXPECT_EQ(compiled->text(), c.pattern);
  }
}

TEST(LabelPattern, LongStarRunsStayFast) {
  // Exponential backtracking would not finish this.
  const auto compiled = pattern(std::string(30, '*').append("a*a*a*a*a*a*a*a*b"));
  EXPECT_FALSE(compiled.matches(std::string(5000, 'a')));
  EXPECT_TRUE(compiled.matches(std::string(5000, 'a') + 'b'));
}

TEST(LabelPattern, NonAsciiBytesMatchByteByByte) {
  EXPECT_TRUE(pattern("caf\xC3\xA9").matches("caf\xC3\xA9"));
  EXPECT_TRUE(pattern("caf??").matches("caf\xC3\xA9"));
  // The two bytes of the accented letter need two question marks; one leaves a byte over.
  EXPECT_FALSE(pattern("caf?").matches("caf\xC3\xA9"));
}

struct CompileErrorCase {
  const char* pattern;
  const char* message;
};

TEST(LabelPattern, ReportsCompileErrors) {
  const CompileErrorCase cases[] = {
      {"[", "invalid pattern \"[\": unclosed '['"},
      {"main[", "invalid pattern \"main[\": unclosed '['"},
      {"[abc", "invalid pattern \"[abc\": unclosed '['"},
      {"[]", "invalid pattern \"[]\": unclosed '['"},
      {"[!]", "invalid pattern \"[!]\": unclosed '['"},
      {"[a-", "invalid pattern \"[a-\": unclosed '['"},
      {"\\", "invalid pattern \"\\\": trailing backslash"},
      {"main\\", "invalid pattern \"main\\\": trailing backslash"},
      {"[a\\", "invalid pattern \"[a\\\": trailing backslash"},
      {"[z-a]", "invalid pattern \"[z-a]\": range 'z-a' is reversed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto compiled = LabelPattern::compile(c.pattern);
    ASSERT_FALSE(compiled);
    EXPECT_EQ(compiled.error().message, c.message);
  }
}

CommandGrant local_grant(std::initializer_list<std::string_view> windows,
                         std::initializer_list<std::string_view> webviews = {}) {
  CommandGrant grant;
  grant.context = CommandGrant::Context::local;
  grant.windows = patterns(windows);
  grant.webviews = patterns(webviews);
  return grant;
}

CommandGrant remote_grant(std::string url_pattern,
                          std::initializer_list<std::string_view> windows) {
  CommandGrant grant;
  grant.context = CommandGrant::Context::remote;
  grant.remote_url_pattern = std::move(url_pattern);
  grant.windows = patterns(windows);
  return grant;
}

// As used in these tests, CallOrigin's fields are window label, webview label, whether the page is
// local, and page address.
CallOrigin local_window(std::string_view window) { return {window, "", true, ""}; }

constexpr const char* load = "plugin:sql|load";
constexpr const char* execute = "plugin:sql|execute";

CommandAuthority product_like_authority(CommandTable denied = {}) {
  CommandTable allowed;
  // load has two identical grants so a test can check that every matching grant is returned, in
  // table order.
  allowed[load] = {local_grant({"main", "splash"}), local_grant({"main", "splash"})};
  allowed[execute] = {local_grant({"main"})};
  return CommandAuthority(std::move(allowed), std::move(denied));
}

TEST(CommandAuthority, AllowsListedWindowsOnly) {
  const auto authority = product_like_authority();
  EXPECT_TRUE(authority.test(execute, local_window("main")));
  EXPECT_FALSE(authority.test(execute, local_window("splash")));
  for (const auto* window : {"main", "splash"}) {
    SCOPED_TRACE(window);
    EXPECT_TRUE(authority.test(load, local_window(window)));
  }
  for (const auto* window : {"mainx", "Main", "", "splash ", "xmain"}) {
    SCOPED_TRACE(window);
    const auto refused = authority.test(load, local_window(window));
    ASSERT_FALSE(refused);
    // The refusal names the command but not the window, whichever check failed.
    EXPECT_EQ(refused.error().message, "Command plugin:sql|load not allowed by ACL");
  }
}

TEST(CommandAuthority, ReturnsEverySelectedGrant) {
  const auto authority = product_like_authority();
  const auto grants = authority.test(load, local_window("splash"));
  ASSERT_TRUE(grants);
  ASSERT_EQ(grants->size(), 2u);
  const auto& table = authority.allowed().at(load);
  // The results point into the authority's own table, so they stay valid only while the authority
  // lives.
  EXPECT_EQ((*grants)[0], &table[0]);
  EXPECT_EQ((*grants)[1], &table[1]);
}

TEST(CommandAuthority, RefusesRemotePagesForLocalGrants) {
  const auto authority = product_like_authority();
  // The page is remote because the third field is false, so the local grants of load do not apply.
  const CallOrigin remote{"main", "main", false, "https://example.org/"};
  const auto refused = authority.test(load, remote);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Command plugin:sql|load not allowed by ACL");
}

TEST(CommandAuthority, DeniedTableWins) {
  CommandTable denied;
  denied[load] = {local_grant({"splash"})};
  const auto authority = product_like_authority(std::move(denied));
  // Even a window the denial does not name is refused: the name is denied.
  const auto refused = authority.test(load, local_window("main"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Command plugin:sql|load not allowed by ACL");
  // The denial is per command name, so execute, with no denied entry, is still allowed.
  EXPECT_TRUE(authority.test(execute, local_window("main")));
}

TEST(CommandAuthority, RefusesUnknownAndNearMissNames) {
  const auto authority = product_like_authority();
  // Names must match exactly: case, surrounding whitespace, a trailing newline or a missing suffix
  // each make an unknown command.
  for (const auto* name :
       {"plugin:sql|close", "plugin:SQL|load", "plugin:sql|load ", " plugin:sql|load", "plugin:sql",
        "plugin:sql|", "", "plugin:sql|loa", "plugin:sql|load\n"}) {
    SCOPED_TRACE(name);
    const auto refused = authority.test(name, local_window("main"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Command " + std::string(name) + " not allowed by ACL");
  }
}

TEST(CommandAuthority, DefaultAuthorityRefusesEverything) {
  // A default-constructed authority has empty tables, so even the empty name is refused.
  const CommandAuthority authority;
  for (const auto* name : {load, execute, ""}) {
    SCOPED_TRACE(name);
    const auto refused = authority.test(name, local_window("main"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Command " + std::string(name) + " not allowed by ACL");
  }
}

TEST(CommandAuthority, WebviewPatternsAlsoSelectAGrant) {
  CommandTable allowed;
  allowed[load] = {local_grant({"settings"}, {"preview-*"})};
  // A grant applies when either the window or the webview label matches: preview-1 passes by
  // webview, settings by window, and main with other by neither.
  const CommandAuthority authority(std::move(allowed), {});
  EXPECT_TRUE(authority.test(load, {"main", "preview-1", true, ""}));
  EXPECT_TRUE(authority.test(load, {"settings", "other", true, ""}));
  EXPECT_FALSE(authority.test(load, {"main", "other", true, ""}));
}

TEST(CommandAuthority, RemoteGrantsNeedAMatchingPageAddress) {
  CommandTable allowed;
  allowed[load] = {remote_grant("https://*.example.org/*", {"main"}), local_grant({"splash"})};
  const CommandAuthority authority(std::move(allowed), {});

  // Only the remote grant is selected: the local splash grant names another window and needs a
  // local page.
  const auto grants = authority.test(load, {"main", "main", false, "https://app.example.org/a"});
  ASSERT_TRUE(grants);
  ASSERT_EQ(grants->size(), 1u);
  EXPECT_EQ((*grants)[0]->context, CommandGrant::Context::remote);

  EXPECT_FALSE(authority.test(load, {"main", "main", false, "https://app.example.com/a"}));
  EXPECT_FALSE(authority.test(load, {"main", "main", false, "http://app.example.org/a"}));
  // A local page never takes a remote grant, even from an address that fits.
  EXPECT_FALSE(authority.test(load, {"main", "main", true, "https://app.example.org/a"}));
  // The remote page still needs a listed window.
  EXPECT_FALSE(authority.test(load, {"splash", "splash", false, "https://app.example.org/a"}));
}

TEST(CommandAuthority, RemoteGrantWithBrokenPatternAdmitsNobody) {
  CommandTable allowed;
  // The unclosed bracket makes the address pattern invalid, and the test expects such a grant to
  // match no address, even one equal to its text.
  allowed[load] = {remote_grant("https://[example.org/*", {"main"})};
  const CommandAuthority authority(std::move(allowed), {});
  EXPECT_FALSE(authority.test(load, {"main", "main", false, "https://[example.org/x"}));
}

}  // namespace
