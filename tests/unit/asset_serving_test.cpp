/*
 * Tests request_path, asset_key and serve_asset against FakeAssets, an in-memory provider whose
 * damaged entries are listed but unreadable. Each test walks a table of cases under SCOPED_TRACE
 * so a failure names its URL or case. The tables pin down percent decoding with the replacement
 * constant for invalid bytes, key normalisation, the fallback from a route to its .html page and
 * then to /index.html, which hosts get an answer at all, and how the Content-Security-Policy
 * header and page placeholders depend on the serving policy.
 */
#include "asset_serving.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.hpp"

#include "request_path.hpp"

namespace {

using namespace std::string_literals;
using kiln::CspHash;
using kiln::ServingPolicy;

// What request_path emits for each invalid escape or malformed byte sequence.
constexpr std::string_view replacement = "\xEF\xBF\xBD";
// With modify on, the pages served with this policy carry no hashes, and the tests expect this
// policy back unchanged as the header.
constexpr std::string_view product_policy =
    "default-src blob: data: filesystem: ws: wss: http: https: kiln: zelk-zumra: ipc: "
    "'unsafe-eval' 'unsafe-inline' 'self' img-src: 'self'";

using kiln::testing::bytes_of;
using kiln::testing::text_of;

struct FakeEntry {
  std::string bytes;
  std::vector<CspHash> hashes = {};
  bool damaged = false;  // stored, but reading it fails
};

class FakeAssets final : public kiln::AssetProvider {
 public:
  explicit FakeAssets(std::map<std::string, FakeEntry, std::less<>> entries) : entries_(std::move(entries)) {}

  // A damaged entry reads as absent, so serving treats it exactly like a missing key.
  std::optional<std::vector<std::byte>> get(std::string_view key) const override {
    const auto found = entries_.find(key);
    if (found == entries_.end() || found->second.damaged) return std::nullopt;
    return bytes_of(found->second.bytes);
  }

  // Serving never lists.
  std::vector<kiln::StoredAsset> list() const override { return {}; }

  // Hashes are looked up without reading bytes, so a damaged entry still reports its hashes.
  std::vector<CspHash> script_hashes(std::string_view page_key) const override {
    const auto found = entries_.find(page_key);
    return found == entries_.end() ? std::vector<CspHash>{} : found->second.hashes;
  }

 private:
  std::map<std::string, FakeEntry, std::less<>> entries_;
};

std::string page_text(std::string_view key) { return "<!doctype html><title>" + std::string(key) + "</title>"; }

const std::string script_text = "export const answer = 42;\n";
const std::string style_text = "body { margin: 0 }\n";
// The s suffix makes these std::string literals, keeping the embedded zero bytes that a char
// pointer would cut off.
const std::string woff2_bytes = "wOF2\0\1\0\0\0\0\x12\x34"s;
const std::string png_bytes = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string jpeg_bytes = "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s;

// The product's pages and assets, plus folder pages and a damaged entry.
FakeAssets product_assets() {
  std::map<std::string, FakeEntry, std::less<>> entries;
  for (const char* key :
       {"/index.html", "/404.html", "/splash.html", "/login.html", "/logout.html", "/projects.html",
        "/projects/[project-id]/assets/[folder-id].html", "/auth/oidc/login.html", "/auth/oidc/login-await.html",
        "/auth/oidc/login-callback.html", "/auth/oidc/logout.html", "/auth/legacy/logout.html", "/help/index.html",
        "/guide.html", "/guide/index.html", "/broken/index.html"})
    entries.emplace(key, FakeEntry{.bytes = page_text(key)});
  // /broken.html exists but cannot be read, which lets the route /broken fall through to
  // /broken/index.html.
  entries.emplace("/broken.html", FakeEntry{.bytes = page_text("/broken.html"), .damaged = true});
  entries.emplace("/_app/immutable/entry/start.js", FakeEntry{.bytes = script_text});
  entries.emplace("/_app/immutable/assets/app.css", FakeEntry{.bytes = style_text});
  entries.emplace("/fonts/inter-latin.woff2", FakeEntry{.bytes = woff2_bytes});
  entries.emplace("/images/logo", FakeEntry{.bytes = png_bytes});
  entries.emplace("/images/photo.jpg", FakeEntry{.bytes = jpeg_bytes});
  // An empty entry whose name has no usual extension; the serving test expects text/html for it
  // but no policy header.
  entries.emplace("/.gitkeep", FakeEntry{.bytes = ""});
  return FakeAssets(std::move(entries));
}

struct PathCase {
  std::string url;
  std::string path;
};

TEST(RequestPath, StripsOriginQueryAndOneTrailingSlashThenDecodes) {
  // An empty path maps to index.html; only one trailing slash is removed, so "projects//" keeps
  // one; query and fragment are cut at whichever of ? or # comes first.
  const PathCase cases[] = {
      {"kiln://localhost", "index.html"},
      {"kiln://localhost/", "index.html"},
      {"kiln://localhost/?x=1", "index.html"},
      {"kiln://localhost/login", "login"},
      {"kiln://localhost/projects/", "projects"},
      {"kiln://localhost/projects//", "projects/"},
      {"kiln://localhost/login?x#y", "login"},
      {"kiln://localhost/login#y?x", "login"},
      {"kiln://localhost/a%20b%5Bid%5D", "a b[id]"},
      {"kiln://localhost/caf%C3%A9/%F0%9F%98%80", "caf\xC3\xA9/\xF0\x9F\x98\x80"},
      // The trailing "/" goes before decoding, so an encoded one stays.
      {"kiln://localhost/a%2F", "a/"},
      {"kiln://localhost/%2F", "/"},
      // The host is compared as the engine hands it over: its case is kept.
      {"kiln://LOCALHOST/login", "login"},
      {"KILN://LocalHost/", "index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(kiln::request_path(c.url), c.path);
  }
}

TEST(RequestPath, EachInvalidSequenceBecomesOneReplacementCharacter) {
  const std::string r(replacement);
  // An invalid escape turns the percent and any hex digits after it into one replacement: "%A%41"
  // gives one replacement for "%A", then "%41" decodes to "A", while "%ZZ" replaces only the
  // percent.
  const PathCase cases[] = {
      {"kiln://localhost/%ZZ", r + "ZZ"},
      {"kiln://localhost/a%", "a" + r},
      {"kiln://localhost/%A", r},
      {"kiln://localhost/%AZ", r + "Z"},
      {"kiln://localhost/%A%41", r + "A"},
      {"kiln://localhost/%FF", r},
      {"kiln://localhost/%80%80", r + r},
      {"kiln://localhost/%E2%82x", r + "x"},     // truncated sequence
      {"kiln://localhost/%E2%82%ZZ", r + r + "ZZ"},
      {"kiln://localhost/%C0%AF", r + r},        // overlong "/"
      {"kiln://localhost/%E0%80%AF", r + r + r},  // overlong "/"
      {"kiln://localhost/%ED%A0%80", r + r + r},  // surrogate
      {"kiln://localhost/%F4%90%80%80", r + r + r + r},  // past U+10FFFF
      {"kiln://localhost/\xC3", r},               // raw bytes are checked too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(kiln::request_path(c.url), c.path);
  }
}

TEST(AssetKey, SplitsAtBothSlashesAndDropsEmptyAndDotComponents) {
  // ".." is kept as an ordinary component, never resolved, so "a/../b" stays in the key and later
  // finds nothing; an empty or "." path gives "/".
  const PathCase cases[] = {
      {"index.html", "/index.html"},
      {"/a//./b\\c", "/a/b/c"},
      {"a\\\\b\\", "/a/b"},
      {".", "/"},
      {"", "/"},
      {"../secret", "/../secret"},
      {"a/../b", "/a/../b"},
      {".hidden/..x", "/.hidden/..x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(kiln::asset_key(c.url), c.path);
  }
}

struct ServingCase {
  std::string url;
  std::string served_key;
  std::string media_type;
};

TEST(ServeAsset, FindsTheFileThePageOrTheEntryPage) {
  const auto assets = product_assets();
  // Traced fallbacks: "projects/" loses its slash and finds /projects.html; "help" has no
  // /help.html and takes /help/index.html; "guide" prefers /guide.html over its folder page;
  // "broken" skips the unreadable /broken.html; any key that is not stored, including ".." paths
  // and bad escapes, gets /index.html.
  const ServingCase cases[] = {
      {"kiln://localhost/", "/index.html", "text/html"},
      {"kiln://localhost", "/index.html", "text/html"},
      {"kiln://localhost/login", "/login.html", "text/html"},
      {"kiln://localhost/splash", "/splash.html", "text/html"},
      {"kiln://localhost/projects/", "/projects.html", "text/html"},
      {"kiln://localhost/projects.html", "/projects.html", "text/html"},
      {"kiln://localhost/projects/abc/assets/def", "/index.html", "text/html"},
      {"kiln://localhost/projects/%5Bproject-id%5D/assets/%5Bfolder-id%5D",
       "/projects/[project-id]/assets/[folder-id].html", "text/html"},
      {"kiln://localhost/auth/oidc/login-callback?code=1&state=2", "/auth/oidc/login-callback.html", "text/html"},
      {"kiln://localhost/nope", "/index.html", "text/html"},
      {"kiln://localhost/404", "/404.html", "text/html"},
      {"kiln://localhost/login?x#y", "/login.html", "text/html"},
      {"kiln://localhost//auth//./oidc\\logout", "/auth/oidc/logout.html", "text/html"},
      {"kiln://localhost/auth/legacy/../../login", "/index.html", "text/html"},
      {"kiln://localhost/help", "/help/index.html", "text/html"},
      {"kiln://localhost/guide", "/guide.html", "text/html"},
      {"kiln://localhost/guide/index", "/guide/index.html", "text/html"},
      {"kiln://localhost/broken", "/broken/index.html", "text/html"},
      {"kiln://localhost/log%ZZin", "/index.html", "text/html"},
      {"kiln://localhost/login%FF", "/index.html", "text/html"},
      {"kiln://localhost/.gitkeep", "/.gitkeep", "text/html"},
      {"kiln://localhost/_app/immutable/entry/start.js", "/_app/immutable/entry/start.js", "text/javascript"},
      {"kiln://localhost/_app/immutable/assets/app.css", "/_app/immutable/assets/app.css", "text/css"},
      {"kiln://localhost/fonts/inter-latin.woff2", "/fonts/inter-latin.woff2", "application/font-woff"},
      {"kiln://localhost/images/logo", "/images/logo", "image/png"},
      {"kiln://localhost/images/photo.jpg", "/images/photo.jpg", "image/jpeg"},
      // The type follows the requested name, not the file that answered.
      {"kiln://localhost/missing.js", "/index.html", "text/javascript"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto response = kiln::serve_asset(&assets, {.csp = product_policy, .modify = true}, c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.mime_type, c.media_type);
    // Every page's text contains its own key, so comparing bodies checks which key answered, not
    // only that something did.
    EXPECT_EQ(text_of(response.body), text_of(*assets.get(c.served_key)));
    // The type goes out as a header too, where fetch() can read it.
    using Headers = decltype(response.headers);
    Headers expected{{"Content-Type", c.media_type}};
    // The policy header follows the served key, so /.gitkeep, though typed text/html, gets none.
    if (c.served_key.ends_with(".html")) expected.emplace_back("Content-Security-Policy", std::string(product_policy));
    EXPECT_EQ(response.headers, expected);
  }
}

struct MissingCase {
  const kiln::AssetProvider* assets;
  std::string url;
  std::string message;
};

TEST(ServeAsset, AnswersNotFoundOnlyWhenTheEntryPageIsMissingToo) {
  // With /index.html damaged there is nothing to fall back to, so unknown routes get 404.
  const FakeAssets without_entry_page({{"/login.html", FakeEntry{.bytes = page_text("/login.html")}},
                                       {"/index.html", FakeEntry{.bytes = "", .damaged = true}}});
  // The message shows the decoded request path, not the key: "//a/./b/" reports "/a/./b" with its
  // dots and leading slash kept, and a null provider also answers 404.
  const MissingCase cases[] = {
      {&without_entry_page, "kiln://localhost/nope?x", "asset not found: nope"},
      {&without_entry_page, "kiln://localhost/", "asset not found: index.html"},
      {&without_entry_page, "kiln://localhost//a/./b/", "asset not found: /a/./b"},
      {&without_entry_page, "kiln://localhost/%ZZ", "asset not found: " + std::string(replacement) + "ZZ"},
      {nullptr, "kiln://localhost/login", "asset not found: login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto response = kiln::serve_asset(c.assets, {.csp = product_policy, .modify = true}, c.url);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.mime_type, "text/plain");
    EXPECT_TRUE(response.headers.empty());
    EXPECT_EQ(text_of(response.body), c.message);
  }
}

// Of our scheme but another host: nothing of ours answers, not even a message
// (the entry page used to answer under a key like "/iln:/evil/splash").
TEST(ServeAsset, RefusesEveryOtherHostOfTheSchemeWithAnEmptyNotFound) {
  const auto assets = product_assets();
  // The host is compared before any decoding, so "local%68ost" is refused, and a port, user info,
  // a longer host or a different scheme each gets a bare 404.
  for (const std::string url : {"kiln://evil/splash", "kiln://evil", "kiln://localhost.evil/", "kiln://localhostx/",
                                "kiln://localhost:8080/", "kiln://user@localhost/", "kiln://local%68ost/",
                                "kiln:///splash", "kiln:splash", "https://localhost/splash", "/splash", ""}) {
    SCOPED_TRACE(url);
    const auto response = kiln::serve_asset(&assets, {.csp = product_policy, .modify = true}, url);
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.headers.empty());
    EXPECT_TRUE(response.body.empty());
  }
}

struct PolicySwitchCase {
  std::string name;
  ServingPolicy policy;
  std::optional<std::string> header;  // nullopt: no policy header at all
};

TEST(ServeAsset, PolicyOfTheServedPageUnlessTurnedOff) {
  // The nonce placeholder lets the index request show whether the body was rewritten.
  const std::string page = "<script nonce=\"__KILN_SCRIPT_NONCE__\"></script>";
  const FakeAssets assets({
      {"/index.html", FakeEntry{.bytes = page, .hashes = {{CspHash::Kind::script, "'sha256-index'"}}}},
      {"/login.html", FakeEntry{.bytes = page_text("/login.html"),
                                .hashes = {{CspHash::Kind::script, "'sha256-login'"},
                                           {CspHash::Kind::style, "'sha256-login-style'"}}}},
  });
  // The extra spaces and trailing semicolon show the policy being normalised when modify is on and
  // passed through verbatim when it is off.
  constexpr std::string_view configured = " default-src  'self' ;";
  // With modify on, the configured directives are tidied and script-src and style-src are added,
  // each starting with 'self' followed by the login page's own hashes of that kind; an empty
  // policy suppresses the header even then.
  const PolicySwitchCase cases[] = {
      {"login page", {.csp = configured, .modify = true},
       "default-src 'self'; script-src 'self' 'sha256-login'; style-src 'self' 'sha256-login-style'"},
      {"modification off", {.csp = configured, .modify = false}, std::string(configured)},
      {"no policy configured", {.csp = "", .modify = true}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The login page is asked for by its route: its own hashes apply, not the entry page's.
    const auto login = kiln::serve_asset(&assets, c.policy, "kiln://localhost/login");
    using Headers = decltype(login.headers);
    Headers expected{{"Content-Type", "text/html"}};
    if (c.header) expected.emplace_back("Content-Security-Policy", *c.header);
    EXPECT_EQ(login.headers, expected);
    EXPECT_EQ(text_of(login.body), page_text("/login.html"));
    // Placeholders are filled only where the policy is formed.
    const auto index = kiln::serve_asset(&assets, c.policy, "kiln://localhost/");
    // The body is rewritten exactly when modify is on and a policy is configured; otherwise the
    // page comes back byte for byte.
    EXPECT_EQ(text_of(index.body) != page, c.policy.modify && !c.policy.csp.empty());
  }
}

}  // namespace
