/*
 * Describes each service's permissions in short form and turns the program's one capability into
 * the table of commands its windows may call. expand makes an allow and a deny permission for
 * every command, with underscores turned to hyphens, plus an optional default set, and
 * permission_manifests builds all manifests by name. allowed_command_table then resolves each
 * capability reference through grant, following default sets, into keys of the form
 * plugin:<service>|<command>. Each key holds copies of one grant for windows labelled main or
 * splash in the local context. The manifests must exist before the table, because grant reads
 * them.
 */
#include "config/permissions.hpp"

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zt {
namespace {

using Names = std::span<const std::string_view>;

// Read-only window commands; together with internal_toggle_maximize they make up the window
// manifest's default set.
constexpr std::string_view window_queries[] = {
    "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size",
    "is_closable",        "is_decorated",    "is_enabled",      "is_focused",      "is_fullscreen",  "is_maximizable",
    "is_maximized",       "is_minimizable",  "is_minimized",    "is_resizable",    "is_visible",     "monitor_from_point",
    "outer_position",     "outer_size",      "primary_monitor", "scale_factor",    "theme",          "title"};

// Commands that change windows get allow and deny permissions but are left out of the default set,
// so core:window:default, the capability's only window grant, does not allow them.
constexpr std::string_view window_changes[] = {
    "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
    "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
    "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_fullscreen", "set_icon",
    "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
    "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_size",
    "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "toggle_maximize",
    "unmaximize", "unminimize"};

// This list, like the path, tray and image lists below, serves its manifest both as its commands
// and as its whole default set.
constexpr std::string_view menu_commands[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
    "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
    "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"};

constexpr std::string_view path_commands[] = {"basename", "dirname", "extname", "is_absolute",
                                 "join",     "normalize", "resolve", "resolve_directory"};

constexpr std::string_view tray_commands[] = {"get_by_id",   "new",         "remove_by_id",  "set_icon",
                                 "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
                                 "set_temp_dir_path",    "set_title", "set_tooltip", "set_visible"};

constexpr std::string_view image_commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};

// All of these get permissions, but only four are in the webview default set, and the capability
// names neither core:webview:default nor core:default, so none of them reach the table.
constexpr std::string_view webview_commands[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_background_color", "set_webview_focus",
    "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
    "webview_position", "webview_show", "webview_size"};

// The framework's query of its own version is named after it.
constexpr std::string_view framework_version = "kiln_version";

// A one-name array so the command can be joined between the query and change spans.
constexpr std::string_view toggle_maximize[] = {"internal_toggle_maximize"};

// Copies the spans' names into owned strings in the order given; a name that appears twice is kept
// twice.
std::vector<std::string> joined(std::initializer_list<Names> parts) {
  std::vector<std::string> names;
  for (auto part : parts)
    for (auto name : part) names.emplace_back(name);
  return names;
}

// Permission identifiers use hyphens: set_title becomes set-title, giving allow-set-title and
// deny-set-title, while commands_allowed keeps the underscored command.
std::string permission_name(std::string_view command) {
  std::string name(command);
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

// A manifest in short: its commands, and its default set as commands of its
// own or as sets of other manifests.
kiln::PermissionManifest expand(std::string_view name, const std::vector<std::string>& commands,
                                const std::vector<std::string>& default_commands,
                                std::initializer_list<std::string_view> default_sets) {
  // For each command, one permission allows just that command and its twin denies it; neither
  // carries a scope or a platform limit.
  kiln::PermissionManifest manifest;
  for (const auto& command : commands) {
    const std::string permission = permission_name(command);
    manifest.permissions.emplace("allow-" + permission,
                                 kiln::Permission{.identifier = "allow-" + permission,
                                                  .commands_allowed = {command},
                                                  .commands_denied = {},
                                                  .description = "Enables the " + command +
                                                                 " command without any pre-configured scope.",
                                                  .scope_allowed = {},
                                                  .scope_denied = {},
                                                  .platforms = std::nullopt,
                                                  .version = std::nullopt});
    manifest.permissions.emplace("deny-" + permission,
                                 kiln::Permission{.identifier = "deny-" + permission,
                                                  .commands_allowed = {},
                                                  .commands_denied = {command},
                                                  .description = "Denies the " + command +
                                                                 " command without any pre-configured scope.",
                                                  .scope_allowed = {},
                                                  .scope_denied = {},
                                                  .platforms = std::nullopt,
                                                  .version = std::nullopt});
  }
  // Own default commands are stored as bare identifiers such as allow-version, which grant later
  // prefixes with the manifest name; default_sets are full references such as core:path:default
  // and are kept as given.
  std::vector<std::string> members;
  for (const auto& command : default_commands) members.push_back("allow-" + permission_name(command));
  for (auto set : default_sets) members.emplace_back(set);
  // With no members the manifest has no default set, as for devtools and nosleep, and grant then
  // treats name:default as granting nothing.
  if (!members.empty())
    manifest.default_set = kiln::PermissionSet{
        .identifier = "default",
        .description = "Default permissions of " + std::string(name) + ".",
        .permissions = std::move(members)};
  return manifest;
}

// A draft-07 JSON Schema for shell scope entries: each entry names either a program by cmd or a
// companion executable by sidecar. Its args are true or false for any or none, or a list of fixed
// strings and validator patterns. Unknown keys are rejected.
nlohmann::json shell_scope_schema() {
  using nlohmann::json;
  const json fixed = {{"type", "string"}, {"description", "A fixed argument."}};
  const json pattern = {
      {"type", "object"},
      {"required", json::array({"validator"})},
      {"properties", {{"validator", {{"type", "string"}, {"description", "A pattern the argument must match."}}}}},
      {"additionalProperties", false}};
  const json listed = {{"type", "array"},
                       {"description", "The allowed arguments, each a fixed text or a pattern."},
                       {"items", {{"anyOf", json::array({fixed, pattern})}}}};
  const json any_or_none = {{"type", "boolean"}, {"description", "true allows any arguments, false none."}};
  const json arg_rules = {{"anyOf", json::array({any_or_none, listed})}};
  return {{"$schema", "http://json-schema.org/draft-07/schema#"},
          {"title", "ShellScopeEntry"},
          {"description", "A program the shell service may run, named by the scope."},
          {"anyOf",
           {{{"type", "object"},
             {"required", {"cmd", "name"}},
             {"properties", {{"name", {{"type", "string"}, {"description", "The name the page uses."}}},
                             {"cmd", {{"type", "string"}, {"description", "The program to run."}}},
                             {"args", arg_rules}}},
             {"additionalProperties", false}},
            {{"type", "object"},
             {"required", {"name", "sidecar"}},
             {"properties",
              {{"name", {{"type", "string"}, {"description", "The name the page uses."}}},
               {"sidecar", {{"type", "boolean"}, {"description", "Runs the companion executable of that name."}}},
               {"args", arg_rules}}},
             {"additionalProperties", false}}}}};
}

}  // namespace

// The framework's version command is copied into a string because the command lists are vectors of
// strings; sets defaults to empty for manifests whose default set holds only their own commands.
kiln::PermissionManifests permission_manifests() {
  const std::string fw(framework_version);
  kiln::PermissionManifests manifests;
  const auto add = [&](std::string_view name, const std::vector<std::string>& commands,
                       const std::vector<std::string>& defaults, std::initializer_list<std::string_view> sets = {}) {
    manifests.emplace(std::string(name), expand(name, commands, defaults, sets));
  };
  const auto image = joined({image_commands});
  const auto menu = joined({menu_commands});
  const auto path = joined({path_commands});
  const auto tray = joined({tray_commands});
  add("cli", {"cli_matches"}, {"cli_matches"});
  // core has no commands of its own; its default set only refers to the default sets of the other
  // core manifests.
  add("core", {}, {},
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
       "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"});
  add("core:app", {"app_hide", "app_show", "default_window_icon", "name", "set_app_theme", fw, "version"},
      {"version", "name", fw});
  add("core:event", {"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"});
  add("core:image", image, image);
  add("core:menu", menu, menu);
  add("core:path", path, path);
  add("core:resources", {"close"}, {"close"});
  add("core:tray", tray, tray);
  add("core:webview", joined({webview_commands}),
      {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  add("core:window", joined({window_queries, toggle_maximize, window_changes}),
      joined({window_queries, toggle_maximize}));
  add("deep-link", {"get_current", "is_registered", "register", "unregister"}, {"get_current"});
  add("devtools", {}, {});
  // nosleep has no default set, so the capability grants only its block command, through
  // nosleep:allow-block.
  add("nosleep", {"block", "unblock"}, {});
  add("process", {"exit", "restart"}, {"exit", "restart"});
  add("shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"open"});
  // The schema is attached after add, which has just put the shell manifest in the map, so at
  // finds it.
  manifests.at("shell").global_scope_schema = shell_scope_schema();
  // execute stays out of the sql default set; the capability grants it separately through
  // sql:allow-execute.
  add("sql", {"close", "execute", "load", "select"}, {"close", "load", "select"});
  add("updater", {"check", "download", "download_and_install", "install"},
      {"check", "download", "install", "download_and_install"});
  return manifests;
}

namespace {

// The program's one capability: what its window may call.
constexpr std::array capability_permissions = {
    "core:app:default",  "core:event:default",    "core:menu:default", "core:path:default",
    "core:resources:default", "core:tray:default", "core:window:default", "cli:default",
    "cli:allow-cli-matches",  "deep-link:default", "nosleep:allow-block", "process:default",
    "shell:default",     "sql:default",           "sql:allow-execute", "updater:default"};
// Each label is compiled as a LabelPattern, and every granted command carries both patterns.
constexpr std::array capability_windows = {"main", "splash"};

// Drops a leading core: so that core:window gives window in table keys, while deep-link or sql
// stay whole.
std::string_view service_of(std::string_view manifest) {
  return manifest.starts_with("core:") ? manifest.substr(5) : manifest;
}

// Resolves one reference into table entries by splitting at the last colon, so core:window:default
// gives manifest core:window and identifier default. For default, each member is granted in turn,
// with bare members prefixed by the manifest name; core:app:default thus reaches
// core:app:allow-version and adds the key plugin:app|version. Any other identifier grants only its
// commands_allowed, and commands_denied is not read here. Entries are appended, so cli:default and
// cli:allow-cli-matches leave two grants under plugin:cli|cli_matches.
kiln::Result<> grant(const kiln::PermissionManifests& manifests, std::string_view reference,
                     const kiln::CommandGrant& prototype, kiln::CommandTable& table) {
  const auto cut = reference.rfind(':');
  if (cut == std::string_view::npos) return kiln::fail("permission without manifest: " + std::string(reference));
  const std::string manifest_name(reference.substr(0, cut));
  const std::string_view identifier = reference.substr(cut + 1);
  const auto manifest = manifests.find(manifest_name);
  if (manifest == manifests.end()) return kiln::fail("unknown manifest " + manifest_name);
  if (identifier == "default") {
    if (!manifest->second.default_set) return {};
    for (const auto& member : manifest->second.default_set->permissions) {
      const std::string full = member.find(':') == std::string::npos ? manifest_name + ":" + member : member;
      if (auto done = grant(manifests, full, prototype, table); !done) return done;
    }
    return {};
  }
  const auto permission = manifest->second.permissions.find(std::string(identifier));
  if (permission == manifest->second.permissions.end())
    return kiln::fail("unknown permission " + std::string(reference));
  for (const auto& command : permission->second.commands_allowed)
    table["plugin:" + std::string(service_of(manifest_name)) + "|" + command].push_back(prototype);
  return {};
}

}  // namespace

// Builds one prototype grant, with the local context and the compiled window patterns, and copies
// it into every entry. The first bad pattern or reference returns its error, and the partly built
// table is discarded.
kiln::Result<kiln::CommandTable> allowed_command_table(const kiln::PermissionManifests& manifests) {
  kiln::CommandGrant prototype;
  prototype.context = kiln::CommandGrant::Context::local;
  for (const char* window : capability_windows) {
    auto pattern = kiln::LabelPattern::compile(window);
    if (!pattern) return std::unexpected(pattern.error());
    prototype.windows.push_back(std::move(*pattern));
  }
  kiln::CommandTable table;
  for (const char* reference : capability_permissions)
    if (auto done = grant(manifests, reference, prototype, table); !done) return std::unexpected(done.error());
  return table;
}

}  // namespace zt
