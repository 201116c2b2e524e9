/*
 * Implements the path rules behind the path service. Some are purely textual operations on
 * '/'-separated paths that never touch the file system. Others look up base directories by the XDG
 * base-directory and user-dirs rules, and read everything from the system through
 * DirectoryEnvironment. normalize is the common last step: it drops empty and "." names and folds
 * "..". basename, dirname, extname and resolve_directory refuse NUL characters through check;
 * join, resolve and normalize leave that check to their callers.
 */
#include "core/paths.hpp"

#include <array>
#include <utility>
#include <vector>

namespace kiln::core::paths {
namespace {

std::string quoted(std::string_view path) { return '"' + std::string(path) + '"'; }

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The last name of a path that is neither empty nor only slashes.
std::string_view last_name(std::string_view path) {
  path = without_trailing_slashes(path);
  const auto slash = path.rfind('/');
  // With no slash the whole remainder is the name; "/a/b/" gives "b", and "/" gives an empty name.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Result<std::string_view> file_name(std::string_view path) {
  if (auto checked = check(path); !checked) return std::unexpected(checked.error());
  if (path.empty()) return fail("path is empty");
  const auto name = last_name(path);
  // The root, "." and ".." name no file; "a/.." fails, while "a/b.txt" gives "b.txt".
  if (name.empty() || name == "/" || name == "." || name == "..")
    return fail("path " + quoted(path) + " has no file name");
  return name;
}

struct Named {
  std::string_view name;
  BaseDirectory directory;
};
constexpr std::array<Named, 19> directory_names{{
    {"config", BaseDirectory::config},
    {"data", BaseDirectory::data},
    {"localData", BaseDirectory::local_data},
    {"cache", BaseDirectory::cache},
    {"home", BaseDirectory::home},
    {"desktop", BaseDirectory::desktop},
    {"document", BaseDirectory::document},
    {"download", BaseDirectory::download},
    {"picture", BaseDirectory::picture},
    {"audio", BaseDirectory::audio},
    {"video", BaseDirectory::video},
    {"public", BaseDirectory::public_share},
    {"template", BaseDirectory::template_},
    {"runtime", BaseDirectory::runtime},
    {"temp", BaseDirectory::temp},
    {"appConfig", BaseDirectory::app_config},
    {"appData", BaseDirectory::app_data},
    {"appCache", BaseDirectory::app_cache},
    {"appLog", BaseDirectory::app_log},
}};

// A variable the base-directory rules accept: set, and an absolute path.
std::optional<std::string> absolute_variable(const DirectoryEnvironment& environment, const char* name) {
  auto value = environment.variable(name);
  // A relative value, or one with a NUL, counts as unset; a value that is kept is normalized, so
  // "/home/u/" becomes "/home/u".
  if (!value || !is_absolute(*value) || !check(*value)) return std::nullopt;
  return normalize(*value);
}

Result<std::string> home(const DirectoryEnvironment& environment) {
  if (auto value = absolute_variable(environment, "HOME")) return *value;
  // The account's home is used only when HOME is unusable, and it too must be absolute.
  if (environment.account_home && is_absolute(*environment.account_home)) return normalize(*environment.account_home);
  return fail("no home directory: HOME is not set and the account has none");
}

Result<std::string> under_home(const DirectoryEnvironment& environment, const char* variable, std::string_view rest) {
  if (auto value = absolute_variable(environment, variable)) return *value;
  auto base = home(environment);
  if (!base) return base;
  // With no XDG_CACHE_HOME and HOME=/home/u the result is /home/u/.cache; with HOME=/ it is
  // /.cache, because normalize folds the double slash.
  return normalize(*base + "/" + std::string(rest));
}

// One line of user-dirs.dirs: XDG_<KEY>_DIR="$HOME/..." or "/...", shell-quoted.
std::optional<std::string> user_dir_value(std::string_view line, std::string_view key, std::string_view home_dir) {
  const std::string prefix = "XDG_" + std::string(key) + "_DIR=\"";
  // A line that is only the prefix ends with its own opening quote; the size check refuses it.
  if (!line.starts_with(prefix) || !line.ends_with('"') || line.size() < prefix.size() + 1) return std::nullopt;
  std::string_view quoted_value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
  std::string value;
  // Only a leading $HOME is expanded; with home /home/u, "$HOME/Music" gives /home/u/Music.
  if (quoted_value.starts_with("$HOME")) {
    value = home_dir;
    quoted_value.remove_prefix(5);
  }
  for (std::size_t i = 0; i < quoted_value.size(); ++i) {
    // A backslash drops itself and keeps the next character literally; a lone backslash at the end
    // is kept.
    if (quoted_value[i] == '\\' && i + 1 < quoted_value.size()) ++i;
    value += quoted_value[i];
  }
  // A value that is not absolute after expansion, or that holds a NUL, counts as absent.
  if (!is_absolute(value) || !check(value)) return std::nullopt;
  return normalize(value);
}

Result<std::string> user_directory(const DirectoryEnvironment& environment, std::string_view key,
                                   std::string_view name) {
  auto home_dir = home(environment);
  if (!home_dir) return home_dir;
  // user-dirs.dirs lives in the config directory, so a failed config lookup fails this lookup too.
  auto config = under_home(environment, "XDG_CONFIG_HOME", ".config");
  if (!config) return config;
  const std::string file = *config + "/user-dirs.dirs";
  std::optional<std::string> found;
  if (const auto text = environment.read_file(file)) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      // A last line without a newline ends at the end of the text.
      const auto end = std::min(rest.find('\n'), rest.size());
      // A later line for the same key wins, as when the shell reads the file.
      if (auto value = user_dir_value(rest.substr(0, end), key, *home_dir)) found = std::move(value);
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  if (found) return *found;
  // Desktops have always had this one, file or not.
  if (key == "DESKTOP") return *home_dir + (*home_dir == "/" ? "Desktop" : "/Desktop");
  return fail("no " + std::string(name) + " directory: XDG_" + std::string(key) + "_DIR is not set in " + file);
}

Result<std::string> app_directory(Result<std::string> base, const DirectoryEnvironment& environment) {
  if (!base) return base;
  const auto& id = environment.identifier;
  // The identifier must be a single path name, so ".." cannot climb out and '/' cannot add levels.
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos || !check(id))
    return fail("the application identifier " + quoted(id) + " cannot name a directory");
  // With base /home/u/.config and identifier "notes" the result is /home/u/.config/notes.
  return *base + (*base == "/" ? "" : "/") + id;
}

}  // namespace

Result<> check(std::string_view path) {
  // NUL is the only character refused, since a NUL would end the path early when passed to C
  // functions.
  if (path.find('\0') != std::string_view::npos) return fail("path contains a NUL character");
  return {};
}

// This is purely textual: only a leading '/' counts, so "~/x" is relative.
bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> names;
  // Splitting on '/' turns repeated slashes into empty names, which are dropped.
  while (!path.empty()) {
    const auto end = std::min(path.find('/'), path.size());
    const auto name = path.substr(0, end);
    path.remove_prefix(std::min(end + 1, path.size()));
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // ".." cancels the name before it. At the start of a relative path it is kept: "../a/../.."
      // becomes "../..". At the start of an absolute path it is dropped: "/../a" becomes "/a".
      if (!names.empty() && names.back() != "..")
        names.pop_back();
      else if (!absolute)
        names.push_back(name);  // above "/" there is only "/"
      continue;
    }
    names.push_back(name);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '/';
    out += names[i];
  }
  // An empty relative result becomes "."; for example, "a/.." gives ".".
  return out.empty() ? "." : out;
}

Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  auto name = file_name(path);
  if (!name) return std::unexpected(name.error());
  if (!ext || ext->empty()) return std::string(*name);
  if (auto checked = check(*ext); !checked) return std::unexpected(checked.error());
  // ext may be given with or without its dot; "txt" and ".txt" both strip ".txt".
  const std::string suffix = ext->starts_with('.') ? std::string(*ext) : "." + std::string(*ext);
  // The name must be longer than the suffix, so ".txt" with ext "txt" stays ".txt" instead of
  // becoming empty.
  if (suffix != "." && name->size() > suffix.size() && name->ends_with(suffix))
    return std::string(name->substr(0, name->size() - suffix.size()));
  return std::string(*name);
}

Result<std::string> dirname(std::string_view path) {
  if (auto checked = check(path); !checked) return std::unexpected(checked.error());
  if (path.empty()) return fail("path is empty");
  auto rest = without_trailing_slashes(path);
  if (rest == "/") return fail("path " + quoted(path) + " has no parent directory");
  const auto slash = rest.rfind('/');
  // A bare name such as "a" or "a/" has "." as its parent.
  if (slash == std::string_view::npos) return std::string(".");
  // A slash at index 0 is kept, so "/a" gives "/"; trailing slashes of the parent are dropped, so
  // "a//b" gives "a".
  return std::string(without_trailing_slashes(rest.substr(0, std::max<std::size_t>(slash, 1))));
}

Result<std::string> extname(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::unexpected(name.error());
  const auto dot = name->rfind('.');
  // A leading dot marks a hidden name, not an extension: ".bashrc" has none, and "a.tar.gz" gives
  // "gz" without the dot.
  if (dot == std::string_view::npos || dot == 0) return fail("path " + quoted(path) + " has no extension");
  return std::string(name->substr(dot + 1));
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    // Empty parts are skipped. An absolute later part does not restart the result, unlike in
    // resolve: ["a", "/b"] gives "a/b".
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved(cwd);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // An absolute part replaces everything before it; with cwd /w, ["a", "/x", "y"] gives /x/y.
    resolved = is_absolute(part) ? part : resolved + "/" + part;
  }
  return normalize(resolved);
}

std::optional<BaseDirectory> base_directory_named(std::string_view name) {
  // The name must match an entry of directory_names exactly, including case.
  for (const auto& entry : directory_names)
    if (entry.name == name) return entry.directory;
  return std::nullopt;
}

Result<std::string> base_directory(BaseDirectory directory, const DirectoryEnvironment& environment) {
  switch (directory) {
    case BaseDirectory::config:
      return under_home(environment, "XDG_CONFIG_HOME", ".config");
    case BaseDirectory::data:
    case BaseDirectory::local_data:  // one data folder here, roaming or not
      return under_home(environment, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::cache:
      return under_home(environment, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::home:
      return home(environment);
    case BaseDirectory::desktop:
      return user_directory(environment, "DESKTOP", "desktop");
    case BaseDirectory::document:
      return user_directory(environment, "DOCUMENTS", "document");
    case BaseDirectory::download:
      return user_directory(environment, "DOWNLOAD", "download");
    case BaseDirectory::picture:
      return user_directory(environment, "PICTURES", "picture");
    case BaseDirectory::audio:
      return user_directory(environment, "MUSIC", "audio");
    case BaseDirectory::video:
      return user_directory(environment, "VIDEOS", "video");
    case BaseDirectory::public_share:
      return user_directory(environment, "PUBLICSHARE", "public");
    case BaseDirectory::template_:
      return user_directory(environment, "TEMPLATES", "template");
    case BaseDirectory::runtime:
      // No default in the rules: a made-up folder would lack their guarantees.
      if (auto value = absolute_variable(environment, "XDG_RUNTIME_DIR")) return *value;
      return fail("no runtime directory: XDG_RUNTIME_DIR is not set");
    case BaseDirectory::temp:
      // A missing or unusable TMPDIR falls back to /tmp, so this lookup never fails.
      return absolute_variable(environment, "TMPDIR").value_or("/tmp");
    case BaseDirectory::app_config:
      // Each app folder appends the identifier to its base, and app_directory passes any base
      // error through unchanged.
      return app_directory(base_directory(BaseDirectory::config, environment), environment);
    case BaseDirectory::app_data:
      return app_directory(base_directory(BaseDirectory::data, environment), environment);
    case BaseDirectory::app_cache:
      return app_directory(base_directory(BaseDirectory::cache, environment), environment);
    case BaseDirectory::app_log:
      // Logs are state data in the base-directory rules.
      return app_directory(under_home(environment, "XDG_STATE_HOME", ".local/state"), environment);
  }
  return fail("unknown directory");
}

Result<std::string> resolve_directory(BaseDirectory directory, std::optional<std::string_view> relative,
                                      const DirectoryEnvironment& environment) {
  // The relative path is checked before the base lookup, so a bad argument fails without reading
  // the environment.
  if (relative) {
    if (auto checked = check(*relative); !checked) return std::unexpected(checked.error());
    if (is_absolute(*relative)) return fail("path " + quoted(*relative) + " must be relative to the directory");
  }
  auto base = base_directory(directory, environment);
  if (!base || !relative) return base;
  const auto inside = normalize(*relative);
  // Normalizing first exposes indirect escapes: "a/../../x" becomes "../x" and is refused, while
  // "a/../b" becomes "b".
  if (inside == ".." || inside.starts_with("../"))
    return fail("path " + quoted(*relative) + " leads out of the directory");
  // A path that folds to nothing, such as "" or "a/..", names the base itself.
  if (inside == ".") return base;
  // With base /home/u/.local/share, the path "notes/x.db" gives /home/u/.local/share/notes/x.db;
  // with base "/" no slash is doubled.
  return *base + (*base == "/" ? "" : "/") + inside;
}

}  // namespace kiln::core::paths
