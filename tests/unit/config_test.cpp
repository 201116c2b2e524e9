/*
 * Checks the application context built by zt::generated_context against the values it is expected
 * to carry: the security policy, the single window, service settings written as JSON, identity and
 * build settings, and the embedded window icon. Every test reads one shared copy through
 * context(), which is built on first use. Only the last test builds a second value, to compare
 * where the icon pixels live.
 */
#include <gtest/gtest.h>

#include "config/deployment.hpp"
#include "config/generated_context.hpp"
#include "kiln/csp.hpp"

namespace {

// Function-local static: the context is generated once, on the first call, and each later test
// inspects that same value instead of regenerating it.
const kiln::AppContext& context() {
  static const kiln::AppContext value = zt::generated_context();
  return value;
}

// With no semicolon anywhere, the parser must read this whole string as one default-src directive,
// so the trailing img-src: and 'self' are plain source tokens, not a second directive.
constexpr const char* policy =
    "default-src blob: data: filesystem: ws: wss: http: https: kiln: zelk-zumra: ipc: 'unsafe-eval' "
    "'unsafe-inline' 'self' img-src: 'self'";

TEST(GeneratedContext, HoldsThePolicyTwiceAsOneDirective) {
  const auto& security = context().settings.app.security;
  ASSERT_TRUE(security.csp && security.dev_csp);
  EXPECT_EQ(*security.csp, policy);
  EXPECT_EQ(*security.dev_csp, policy);

  // Parsing checks the structure as well as the text. Counting from blob: to the final 'self'
  // gives 15 sources, which puts img-src: at index 13 and the second 'self' at index 14.
  const auto parsed = kiln::CspPolicy::parse(*security.csp);
  ASSERT_EQ(parsed.directives().size(), 1u);
  const auto& [name, sources] = parsed.directives().front();
  EXPECT_EQ(name, "default-src");
  ASSERT_EQ(sources.size(), 15u);
  EXPECT_EQ(sources[13], "img-src:");
  EXPECT_EQ(sources[14], "'self'");
  EXPECT_FALSE(security.dangerous_disable_asset_csp_modification);
  EXPECT_FALSE(security.asset_protocol.enable);
  EXPECT_TRUE(security.capabilities.empty());
}

TEST(GeneratedContext, DescribesTheOneWindowAsConfigured) {
  const auto& windows = context().settings.app.windows;
  ASSERT_EQ(windows.size(), 1u);
  const auto& w = windows.front();
  EXPECT_EQ(w.label, "main");
  // url is a variant. std::get throws if it holds anything other than an AppPath, and gtest then
  // reports the test as failed, so no other kind of URL can pass.
  EXPECT_EQ(std::get<kiln::AppPath>(w.url).path, "/splash");
  EXPECT_EQ(w.title, "Zelk Trelvo");
  // The height stays below the minimum height: neither is clamped nor swapped.
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 650);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 670);
  // All four optional fields must be unset; any one having a value makes the disjunction true.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.decorations);
  EXPECT_FALSE(w.drag_drop_enabled);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.use_https_scheme);
  // All seven flags must hold. One false flag fails the combined check without saying which one it
  // was.
  EXPECT_TRUE(w.create && w.visible && w.focus && w.shadow && w.closable && w.maximizable && w.minimizable);
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_FALSE(context().settings.app.with_global_object);
}

TEST(GeneratedContext, WritesServiceSettingsWithSortedKeys) {
  const auto& services = context().settings.services;
  ASSERT_EQ(services.size(), 3u);
  // dump() with no indent writes compact JSON, and the default nlohmann::json object keeps its
  // keys sorted. That is why afterHelp precedes args, and args precedes beforeHelp.
  EXPECT_EQ(services.at("cli").dump(),
            R"({"afterHelp":"","args":[{"index":1,"name":"endpoint","possibleValues":["prod","uat","stg","qa"],)"
            R"("short":"e","takesValue":true}],"beforeHelp":"","description":"","longDescription":""})");
  EXPECT_EQ(services.at("deep-link").dump(), R"({"desktop":{"schemes":["zelk-zumra"]}})");
  // The endpoint is built from the deployment header, so the test follows whatever host and public
  // key it defines. The {{...}} placeholders are expected to stay literal in the stored text.
  const std::string endpoint =
      std::string("https://") + zt::deployment::update_host + "/dist/zumra/{{target}}/{{arch}}/{{current_version}}";
  EXPECT_EQ(services.at("updater").dump(), R"({"endpoints":[")" + endpoint + R"("],"pubkey":")" +
                                               zt::deployment::update_pubkey +
                                               R"(","windows":{"updateMode":"passive"}})");
}

TEST(GeneratedContext, CarriesIdentityPackageAndBuildSettings) {
  const auto& c = context();
  EXPECT_EQ(c.settings.product_name, "Zelk Trelvo");
  EXPECT_EQ(c.settings.main_binary_name, "zelk-trelvo");
  EXPECT_EQ(c.settings.version, "2.5.1");
  EXPECT_EQ(c.settings.identifier, zt::deployment::identifier);
  EXPECT_EQ(c.package.name, "Zelk Trelvo");
  // The package version is compared field by field as 2, 5, 1 with both trailing string fields
  // empty, matching the 2.5.1 string held in settings.
  EXPECT_EQ(c.package.version, (kiln::SemanticVersion{2, 5, 1, "", ""}));
  EXPECT_EQ(c.package.description, "Orvella Upload Manager");
  EXPECT_EQ(c.package.crate_name, "zelk-trelvo");
  // dev_url is optional; the ASSERT ends the test before it is dereferenced when it is absent.
  ASSERT_TRUE(c.settings.build.dev_url);
  EXPECT_EQ(c.settings.build.dev_url->serialize(), "http://localhost:3001/");
  EXPECT_EQ(c.settings.bundle.icon,
            (std::vector<std::string>{"icons/icon_32x32.png", "icons/icon_128x128.png", "icons/icon_128x128@2x.png",
                                      "icons/zumra.icns", "icons/zumra.ico"}));
  EXPECT_FALSE(c.app_icon.has_value());
  EXPECT_FALSE(c.tray_icon.has_value());
  EXPECT_FALSE(c.plugin_global_api_scripts.has_value());
  ASSERT_TRUE(c.default_window_icon);
  EXPECT_EQ(c.default_window_icon->width, 16u);
  EXPECT_EQ(c.default_window_icon->height, 16u);
  // 16 by 16 pixels at four RGBA bytes each gives 16 × 16 × 4 = 1024 bytes.
  EXPECT_EQ(c.default_window_icon->rgba.size(), 1024u);
  ASSERT_NE(c.assets, nullptr);
}

TEST(GeneratedContext, ReferencesTheIconInPlace) {
  // Two builds of the value share the same constant pixels.
  const auto other = zt::generated_context();
  // The pointers are compared, not the contents. A copy of the pixels in each context would hold
  // equal bytes at different addresses and fail here.
  EXPECT_EQ(other.default_window_icon->rgba.data(), context().default_window_icon->rgba.data());
}

}  // namespace
