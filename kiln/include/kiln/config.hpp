/*
 * Plain aggregates describing an application as built: AppSettings gathers the app section
 * (windows and security), build and bundle settings and per-service JSON, while AppContext pairs
 * those settings with package details, icons, the asset provider and the command authority. Most
 * fields carry in-class defaults or are optional, so a value needs only the fields that differ
 * from those defaults. Nested types such as SecuritySettings::AssetProtocol and
 * BundleSettings::Windows are members rather than separate settings.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kiln/assets.hpp"
#include "kiln/authority.hpp"
#include "kiln/semver.hpp"
#include "kiln/web_address.hpp"

// The configuration value an application is built from. Fixed at build time;
// the framework only reads it.
namespace kiln {

// A path served from the embedded files, or an outside address.
struct AppPath {
  std::string path;
};
using WindowAddress = std::variant<AppPath, WebAddress>;

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };

struct Colour {
  // Each channel is 0 to 255; alpha starts at 255, so Colour{10, 20, 30} is fully opaque.
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Colour> colour;
};

struct WindowSettings {
  std::string label;
  bool create = true;
  // A window given no address opens the embedded path "/".
  WindowAddress url = AppPath{"/"};
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  // With no size given, a window is 800 wide and 600 high.
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<WebAddress> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  // Absent, true and false are three distinct states here, unlike the plain bools around it.
  std::optional<bool> devtools;
  std::optional<Colour> background_color;
};

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  struct AssetProtocol {
    bool enable = false;
    std::vector<std::string> scope;
  } asset_protocol;
  // Declared inline with its field, which defaults to brownfield.
  enum class Pattern { brownfield, isolation } pattern = Pattern::brownfield;
  std::vector<std::string> capabilities;
  // Absent differs from an empty map; when present, std::map keeps the names sorted.
  std::optional<std::map<std::string, std::string>> headers;
};

struct ApplicationSection {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::optional<std::string> tray_icon;
  bool macos_private_api = false;
  bool with_global_object = false;
  bool enable_gtk_app_id = false;
};

struct BuildSettings {
  std::optional<std::string> runner;
  std::optional<WebAddress> dev_url;
  std::string frontend_dist;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
};

struct BundleSettings {
  bool active = false;
  // A single string, "all" unless set, rather than a list of targets.
  std::string targets = "all";
  bool create_updater_artifacts = false;
  std::vector<std::string> icon;
  bool use_local_tools_dir = false;
  std::vector<std::string> external_bin;
  struct Windows {
    std::optional<std::string> digest_algorithm;
    std::optional<std::string> certificate_thumbprint;
    std::optional<std::string> timestamp_url;
    std::optional<std::string> sign_command;
    std::string webview_install_mode = "downloadBootstrapper";
    bool webview_install_silent = true;
    bool allow_downgrades = true;
  } windows;
};

// Per service, its settings as JSON; objects keep their keys sorted.
using ServiceSettings = std::map<std::string, nlohmann::json, std::less<>>;

struct AppSettings {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  // Not optional, unlike the names above; it stays empty until set.
  std::string identifier;
  ApplicationSection app;
  BuildSettings build;
  BundleSettings bundle;
  // std::less<> lets a service's entry be found by string_view without building a std::string.
  ServiceSettings services;
};

struct PackageDetails {
  std::string name;
  // Held parsed, whereas AppSettings::version stays optional text.
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// Not premultiplied RGBA, rows top to bottom; the bytes are referenced, not owned.
struct RgbaIcon {
  // Four bytes per pixel, so a 16 by 16 icon spans 1024 bytes; the array must outlive the icon.
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  AppSettings settings;
  PackageDetails package;
  // Owned bytes, unlike the two RgbaIcon fields below, which only reference theirs.
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<RgbaIcon> default_window_icon;
  std::optional<RgbaIcon> tray_icon;
  // The unique_ptr makes AppContext movable but not copyable.
  std::unique_ptr<AssetProvider> assets;
  CommandAuthority authority;
  // Views into strings stored elsewhere; both the span's array and the characters must outlive the
  // context.
  std::optional<std::span<const std::string_view>> plugin_global_api_scripts;
};

}  // namespace kiln
