#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kiln/result.hpp"

// Path arithmetic for the "path" service. Lexical only: nothing here looks at
// the file system, so ".." is taken away with the name before it, symbolic
// links or not. Paths are POSIX paths: "/" separates, a leading "/" makes one
// absolute.
namespace kiln::core::paths {

// Every path a page gives must pass: no NUL, which would cut it short.
Result<> check(std::string_view path);

bool is_absolute(std::string_view path);
// Repeated "/" and "." parts dropped, ".." applied; never empty ("."), no
// trailing "/" but for "/" itself.
std::string normalize(std::string_view path);
// The last name, trailing "/" ignored; `ext` (with or without its dot) is
// dropped from its end when it is not the whole name. "", "/", "." and ".."
// have none.
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);
// As POSIX dirname: the path without its last name ("a" gives "."), but ""
// and "/" have no parent.
Result<std::string> dirname(std::string_view path);
// The extension of the last name without its dot ("a.tar.gz" gives "gz", "a."
// gives ""); a name without a dot, or whose only dot leads (".profile"), has none.
Result<std::string> extname(std::string_view path);
// The parts one after another, then normalized; "." when there are none.
std::string join(std::span<const std::string> parts);
// From `cwd`, each part in turn: an absolute one starts afresh, a relative
// one goes on from there; then normalized.
std::string resolve(std::span<const std::string> parts, std::string_view cwd);

// The folders the desktop knows, by the names pages use.
enum class BaseDirectory {
  config,
  data,
  local_data,
  cache,
  home,
  desktop,
  document,
  download,
  picture,
  audio,
  video,
  public_share,
  template_,
  runtime,
  temp,
  app_config,
  app_data,
  app_cache,
  app_log,
};
std::optional<BaseDirectory> base_directory_named(std::string_view name);

// What the rules read, so tests can give their own.
struct DirectoryEnvironment {
  std::function<std::optional<std::string>(const char* name)> variable;
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::optional<std::string> account_home;  // the user's entry in the account database
  std::string identifier;                   // the application's, for the app folders
};

// The XDG base-directory rules (variables that are unset, empty or relative
// fall back to the defaults under the home folder) and the user-dirs file for
// the user's own folders.
Result<std::string> base_directory(BaseDirectory directory, const DirectoryEnvironment& environment);
// `relative`, when given, must stay inside the folder.
Result<std::string> resolve_directory(BaseDirectory directory, std::optional<std::string_view> relative,
                                      const DirectoryEnvironment& environment);

}  // namespace kiln::core::paths
