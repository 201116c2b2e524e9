/*
 * Provides the path commands to pages: text operations on paths, resolving against the working
 * directory, and locating base directories. Path arguments are checked for NUL characters before
 * any work, either here or inside core/paths. The work itself is delegated to core/paths.
 * resolve_directory builds a DirectoryEnvironment from the live process (environment variables,
 * file reads, the account's home and the app identifier), so the rules in core/paths reach the
 * system only through it.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/core_services.hpp"
#include "core/paths.hpp"
#include "kiln/app.hpp"
#include "kiln/command.hpp"

// Commands and their arguments:
//   basename {path, ext?}       -> text      dirname {path}   -> text
//   extname {path}              -> text      is_absolute {path} -> boolean
//   join {paths: [text]}        -> text      normalize {path} -> text
//   resolve {paths: [text]}     -> text, from the process's working directory
//   resolve_directory {directory, path?} -> text; directory is one of "config", "data", "localData", "cache",
//     "home", "desktop", "document", "download", "picture", "audio", "video", "public", "template", "runtime",
//     "temp", "appConfig", "appData", "appCache", "appLog"; path, relative, stays inside it.
// See core/paths.hpp for what each one does.
namespace kiln::core {
namespace {

struct PathArgs {
  std::string path;
};
KILN_ARGS(PathArgs, path)

struct BasenameArgs {
  std::string path;
  std::optional<std::string> ext;
};
KILN_ARGS(BasenameArgs, path, ext)

struct PathsArgs {
  std::vector<std::string> paths;
};
KILN_ARGS(PathsArgs, paths)

struct DirectoryArgs {
  std::string directory;
  std::optional<std::string> path;
};
KILN_ARGS(DirectoryArgs, directory, path)

Result<> check_all(const std::vector<std::string>& paths) {
  for (const auto& path : paths)
    if (auto checked = paths::check(path); !checked) return checked;
  return {};
}

std::optional<std::string> account_home() {
  // The record's strings must fit in 16 KiB. A record that does not fit makes getpwuid_r fail with
  // ERANGE, and the home is then reported as absent.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with found left null when no entry exists, so the return value and found
  // are both checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return std::nullopt;
  return std::string(found->pw_dir);
}

// A new environment is built on each call, so variables, the user-dirs file and the account's home
// are read at the time of the request.
paths::DirectoryEnvironment process_environment(const App& app) {
  return {
      .variable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      .read_file = [](const std::string& path) -> std::optional<std::string> {
        // A file that cannot be opened yields nullopt, which the directory rules treat as absent.
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        std::ostringstream text;
        text << file.rdbuf();
        return std::move(text).str();
      },
      .account_home = account_home(),
      .identifier = app.context().settings.identifier,
  };
}

class PathService final : public CommandService {
 public:
  PathService() {
    commands()
        .on<BasenameArgs>("basename",
                          [](Call&, BasenameArgs args) {
                            // An absent ext means no suffix is removed.
                            return paths::basename(
                                args.path, args.ext ? std::optional<std::string_view>(*args.ext) : std::nullopt);
                          })
        .on<PathArgs>("dirname", [](Call&, PathArgs args) { return paths::dirname(args.path); })
        .on<PathArgs>("extname", [](Call&, PathArgs args) { return paths::extname(args.path); })
        .on<PathArgs>("is_absolute",
                      [](Call&, PathArgs args) -> Result<bool> {
                        if (auto checked = paths::check(args.path); !checked) return std::unexpected(checked.error());
                        return paths::is_absolute(args.path);
                      })
        .on<PathArgs>("normalize",
                      [](Call&, PathArgs args) -> Result<std::string> {
                        if (auto checked = paths::check(args.path); !checked) return std::unexpected(checked.error());
                        // normalize would turn an empty path into ".", so the empty case is
                        // refused first.
                        if (args.path.empty()) return fail("path is empty");
                        return paths::normalize(args.path);
                      })
        .on<PathsArgs>("join",
                       [](Call&, PathsArgs args) -> Result<std::string> {
                         if (auto checked = check_all(args.paths); !checked) return std::unexpected(checked.error());
                         // Unlike normalize here, join accepts an empty list or empty parts and
                         // then returns ".".
                         return paths::join(args.paths);
                       })
        .on<PathsArgs>("resolve",
                       [](Call&, PathsArgs args) -> Result<std::string> {
                         if (auto checked = check_all(args.paths); !checked) return std::unexpected(checked.error());
                         std::error_code error;
                         // Relative parts resolve from the working directory at call time; with
                         // cwd /home/u, ["a", "../b"] gives /home/u/b.
                         const auto cwd = std::filesystem::current_path(error);
                         if (error) return fail("no working directory: " + error.message());
                         return paths::resolve(args.paths, cwd.string());
                       })
        .on<DirectoryArgs>("resolve_directory", [](Call& call, DirectoryArgs args) -> Result<std::string> {
          // Unknown names are refused before the environment is read.
          const auto directory = paths::base_directory_named(args.directory);
          if (!directory) return fail("unknown directory \"" + args.directory + "\"");
          return paths::resolve_directory(*directory,
                                          args.path ? std::optional<std::string_view>(*args.path) : std::nullopt,
                                          process_environment(call.app));
        });
  }
};

}  // namespace

std::unique_ptr<Service> make_path_service() { return std::make_unique<PathService>(); }

}  // namespace kiln::core
