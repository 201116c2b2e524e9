// The program's real embedded interface, served by the framework's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "asset_serving.hpp"
#include "config/generated_context.hpp"
#include "kiln/csp.hpp"

namespace {

// Built once on first use and shared by every test in this file.
const kiln::AppContext& context() {
  static const kiln::AppContext value = zt::generated_context();
  return value;
}

kiln::platform::AssetResponse serve(std::string_view path) {
  // Uses the configured content security policy with modify set, and puts the local origin in
  // front of each path.
  const kiln::ServingPolicy policy{.csp = *context().settings.app.security.csp, .modify = true};
  return kiln::serve_asset(context().assets.get(), policy, "kiln://localhost" + std::string(path));
}

// Returns the first header whose name matches exactly, or nullptr when none does; the pointer
// refers into response.
const std::string* header(const kiln::platform::AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return &value;
  return nullptr;
}

const std::vector<std::string> pages = {
    "/index.html",          "/404.html",
    "/splash.html",         "/login.html",
    "/logout.html",         "/projects.html",
    "/projects/[project-id]/assets/[folder-id].html",
    "/auth/oidc/login.html", "/auth/oidc/login-await.html",
    "/auth/oidc/login-callback.html", "/auth/oidc/logout.html",
    "/auth/legacy/logout.html"};

TEST(InterfaceAssets, HoldsTheTwelvePagesAndFindsEveryKeyOnly) {
  const auto stored = context().assets->list();
  std::set<std::string> keys;
  for (const auto& entry : stored) keys.emplace(entry.key);
  // A set drops duplicates, so equal sizes mean no key is stored twice.
  EXPECT_EQ(keys.size(), stored.size());
  EXPECT_EQ(std::ranges::count_if(keys, [](const std::string& k) { return k.ends_with(".html"); }), 12);
  for (const auto& page : pages) EXPECT_TRUE(keys.contains(page)) << page;
  EXPECT_TRUE(keys.contains("/.gitkeep"));
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(context().assets->get(key).has_value());
    // Near misses of each key: one more character, one fewer, an extra leading slash and a
    // trailing slash; any that is not itself a key must not be found, so lookups match whole keys
    // only.
    for (const std::string& near : {key + "x", key.substr(0, key.size() - 1), "/" + key, key + "/"}) {
      if (!keys.contains(near)) {
        EXPECT_FALSE(context().assets->get(near).has_value()) << near;
      }
    }
  }
}

TEST(InterfaceAssets, EveryPageCarriesItsOwnScriptHashesAfterSelf) {
  // Number of script files; a page's script_hashes counts these as well, which is why own
  // subtracts them.
  const auto global = std::ranges::count_if(context().assets->list(),
                                            [](const kiln::StoredAsset& e) { return e.key.ends_with(".js"); });
  std::size_t fewest = SIZE_MAX;
  for (const auto& page : pages) {
    SCOPED_TRACE(page);
    const auto response = serve(page.substr(0, page.size() - 5));  // the route, without ".html"
    EXPECT_EQ(response.mime_type, "text/html");
    const std::string* value = header(response, "Content-Security-Policy");
    ASSERT_NE(value, nullptr);
    const auto policy = kiln::CspPolicy::parse(*value);
    // Exactly two directives: default-src with 15 sources, and script-src, which starts with one
    // 'self' followed by one hash per script.
    ASSERT_EQ(policy.directives().size(), 2u);
    EXPECT_EQ(policy.find("default-src")->size(), 15u);
    const auto& sources = *policy.find("script-src");
    EXPECT_EQ(sources.front(), "'self'");
    EXPECT_EQ(std::ranges::count(sources, "'self'"), 1);
    const auto own = context().assets->script_hashes(page).size() - static_cast<std::size_t>(global);
    EXPECT_EQ(sources.size(), 1 + static_cast<std::size_t>(global) + own);
    for (std::size_t i = 1; i < sources.size(); ++i) EXPECT_EQ(sources[i].size(), 53u);
    fewest = std::min(fewest, sources.size());
  }
  // Each page has one inline page-data block and its external scripts.
  EXPECT_GE(fewest, static_cast<std::size_t>(1 + global + 2));
}

TEST(InterfaceAssets, ServesRoutesFilesAndFallbacks) {
  struct Case {
    const char* path;
    const char* page_key;  // whose bytes come back
    const char* mime;
    bool policy;
  };
  // Routes drop .html and a trailing slash, percent-encoded brackets reach the page stored under
  // literal brackets, query and fragment are ignored, and unknown paths, filled-in project routes
  // among them, get the index page with status 200.
  const Case cases[] = {
      {"/", "/index.html", "text/html", true},
      {"/login", "/login.html", "text/html", true},
      {"/splash", "/splash.html", "text/html", true},
      {"/projects/", "/projects.html", "text/html", true},
      {"/projects/p-1/assets/f-2", "/index.html", "text/html", true},
      {"/projects/%5Bproject-id%5D/assets/%5Bfolder-id%5D", "/projects/[project-id]/assets/[folder-id].html",
       "text/html", true},
      {"/no/such/page", "/index.html", "text/html", true},
      {"/404", "/404.html", "text/html", true},
      {"/login?next=%2F#top", "/login.html", "text/html", true},
      {"/.gitkeep", "/.gitkeep", "text/html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto response = serve(c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.mime_type, c.mime);
    ASSERT_NE(header(response, "Content-Type"), nullptr);
    EXPECT_EQ(*header(response, "Content-Type"), c.mime);
    // /.gitkeep is served as text/html but, unlike the pages, without a policy.
    EXPECT_EQ(header(response, "Content-Security-Policy") != nullptr, c.policy);
    EXPECT_EQ(response.body, *context().assets->get(c.page_key));
  }
  // The .gitkeep file is stored empty.
  EXPECT_TRUE(serve("/.gitkeep").body.empty());
}

TEST(InterfaceAssets, FilesGoOutByTheirKindWithoutAPolicy) {
  std::set<std::string> seen;
  for (const auto& entry : context().assets->list()) {
    const std::string key(entry.key);
    // For a key with no dot rfind gives npos, and npos + 1 wraps to 0, so the extension is the
    // whole key and matches no kind.
    const auto dot = key.rfind('.');
    const std::string extension = key.substr(dot + 1);
    const std::pair<const char*, const char*> kinds[] = {{"js", "text/javascript"}, {"css", "text/css"},
                                                          {"woff2", "application/font-woff"},
                                                          {"woff", "application/font-woff"}, {"png", "image/png"}};
    for (const auto& [ext, mime] : kinds) {
      if (extension != ext) continue;
      SCOPED_TRACE(key);
      const auto response = serve(key);
      EXPECT_EQ(response.mime_type, mime);
      ASSERT_NE(header(response, "Content-Type"), nullptr);
      EXPECT_EQ(*header(response, "Content-Type"), mime);
      EXPECT_EQ(header(response, "Content-Security-Policy"), nullptr);
      seen.insert(ext);
    }
  }
  // All five kinds must occur among the stored files, so this test fails rather than checks
  // nothing if one is missing.
  EXPECT_EQ(seen.size(), 5u);
}

}  // namespace
