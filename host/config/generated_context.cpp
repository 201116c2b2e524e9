/*
 * Assembles the program's one AppContext from fixed window, security, build, bundle and service
 * settings, the embedded interface, the package details and the command authority, with the
 * build-specific identifier, update host, key, authors and version passed in. generated_context
 * feeds it the deployment constants, and context_for accepts other values. An invalid development
 * address, package version or command table stops the program through fatal_stop instead of
 * returning.
 */
#include "config/generated_context.hpp"
#include "config/permissions.hpp"

#include <string>
#include <utility>

#include "config/default_icon.hpp"
#include "config/deployment.hpp"
#include "config/interface_assets.hpp"
#include "kiln/fatal.hpp"

namespace zt {
namespace {

constexpr const char* product_name = "Zelk Trelvo";
constexpr const char* binary_name = "zelk-trelvo";

// One undecorated, non-resizable 1200 by 650 window labelled main that opens the interface's
// /splash page; main is one of the labels the command table grants to.
kiln::WindowSettings main_window() {
  kiln::WindowSettings w;
  w.label = "main";
  w.create = true;
  w.url = kiln::AppPath{"/splash"};
  w.drag_drop_enabled = false;
  w.center = false;
  w.width = 1200;
  w.height = 650;
  w.min_width = 960;
  w.min_height = 670;
  w.resizable = false;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.title = product_name;
  w.fullscreen = false;
  w.focus = true;
  w.transparent = false;
  w.maximized = false;
  w.visible = true;
  w.decorations = false;
  w.always_on_bottom = false;
  w.always_on_top = false;
  w.visible_on_all_workspaces = false;
  w.content_protected = false;
  w.skip_taskbar = false;
  w.title_bar_style = kiln::TitleBarStyle::visible;
  w.hidden_title = false;
  w.accept_first_mouse = false;
  w.shadow = true;
  w.incognito = false;
  w.zoom_hotkeys_enabled = false;
  w.browser_extensions_enabled = false;
  w.use_https_scheme = false;
  return w;
}

// The same policy text serves release and development, and the framework's asset scheme is spliced
// in from its constant so the text follows it.
std::string policy_text() {
  return "default-src blob: data: filesystem: ws: wss: http: https: " + std::string(kiln::asset_scheme) +
         ": zelk-zumra: ipc: 'unsafe-eval' 'unsafe-inline' 'self' img-src: 'self'";
}

kiln::SecuritySettings security() {
  kiln::SecuritySettings s;
  s.csp = policy_text();
  s.dev_csp = policy_text();
  s.freeze_prototype = false;
  s.dangerous_disable_asset_csp_modification = false;
  s.asset_protocol = {false, {}};
  s.pattern = kiln::SecuritySettings::Pattern::brownfield;
  return s;
}

// Unwraps a Result; on failure fatal_stop receives the caller's description and the error message,
// so callers use the value without checking it.
template <class T>
T or_fatal(kiln::Result<T> value, const char* what) {
  if (!value) kiln::fatal_stop(what, value.error().message);
  return std::move(*value);
}

kiln::BuildSettings build() {
  kiln::BuildSettings b;
  b.dev_url = or_fatal(kiln::parse_web_address("http://localhost:3001/"), "invalid development server address");
  b.frontend_dist = "../../../dist/apps/zelk-trelvo/.next";
  return b;
}

kiln::BundleSettings bundle() {
  kiln::BundleSettings b;
  b.active = true;
  b.targets = "all";
  b.create_updater_artifacts = false;
  b.icon = {"icons/icon_32x32.png", "icons/icon_128x128.png", "icons/icon_128x128@2x.png", "icons/zumra.icns",
            "icons/zumra.ico"};
  b.windows.webview_install_mode = "downloadBootstrapper";
  b.windows.webview_install_silent = true;
  b.windows.allow_downgrades = true;
  return b;
}

// Per-service settings as JSON: the CLI takes an endpoint argument from four values, deep links
// use the zelk-zumra scheme that the page policy also lists, and the updater endpoint is https on
// the configured host with the {{target}}, {{arch}} and {{current_version}} placeholders kept as
// literal text.
kiln::ServiceSettings services(const BuildValues& values) {
  using nlohmann::json;
  kiln::ServiceSettings s;
  s.emplace("cli", json{{"afterHelp", ""},
                        {"args", json::array({json{{"index", 1},
                                                   {"name", "endpoint"},
                                                   {"possibleValues", {"prod", "uat", "stg", "qa"}},
                                                   {"short", "e"},
                                                   {"takesValue", true}}})},
                        {"beforeHelp", ""},
                        {"description", ""},
                        {"longDescription", ""}});
  s.emplace("deep-link", json{{"desktop", {{"schemes", {"zelk-zumra"}}}}});
  s.emplace("updater",
            json{{"endpoints",
                  {"https://" + std::string(values.update_host) +
                   "/dist/zumra/{{target}}/{{arch}}/{{current_version}}"}},
                 {"pubkey", values.update_pubkey},
                 {"windows", {{"updateMode", "passive"}}}});
  return s;
}

}  // namespace

BuildValues configured_build_values() {
  return {.identifier = deployment::identifier,
          .update_host = deployment::update_host,
          .update_pubkey = deployment::update_pubkey,
          .authors = deployment::authors,
          .version = deployment::version};
}

kiln::AppContext generated_context() { return context_for(configured_build_values()); }

// The package version is parsed from the same text as settings.version, so a build with a
// malformed version stops here instead of starting.
kiln::AppContext context_for(const BuildValues& values) {
  kiln::AppSettings settings;
  settings.product_name = product_name;
  settings.main_binary_name = binary_name;
  settings.version = values.version;
  settings.identifier = values.identifier;
  settings.app.windows.push_back(main_window());
  settings.app.security = security();
  settings.build = build();
  settings.bundle = bundle();
  settings.services = services(values);

  auto assets = make_interface_assets();

  kiln::PackageDetails package{
      .name = product_name,
      .version = or_fatal(kiln::parse_semantic_version(values.version), "invalid package version"),
      .authors = values.authors,
      .description = "Orvella Upload Manager",
      .crate_name = binary_name,
  };

  auto manifests = permission_manifests();
  auto allowed = or_fatal(allowed_command_table(manifests), "invalid command table");
  // The table is built from the manifests before both are moved into the authority; swapping these
  // steps would read moved-from manifests.
  kiln::CommandAuthority authority(std::move(manifests), std::move(allowed), {}, {}, {});

  // No app icon, tray icon or plugin scripts are supplied; the window icon is the linked 16 by 16
  // image.
  return kiln::AppContext{
      .settings = std::move(settings),
      .package = std::move(package),
      .app_icon = std::nullopt,
      .default_window_icon = default_window_icon(),
      .tray_icon = std::nullopt,
      .assets = std::move(assets),
      .authority = std::move(authority),
      .plugin_global_api_scripts = std::nullopt,
  };
}

}  // namespace zt
