#include "page_data_folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kiln {
namespace {

std::string home_folder(const Getenv& getenv) {
  if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

// The XDG rule: the variable when it holds an absolute path, else the default under the home folder.
std::string base_folder(const Getenv& getenv, const char* variable, const char* under_home) {
  if (const char* set = getenv(variable); set != nullptr && set[0] == '/') return set;
  std::string folder = home_folder(getenv);
  folder += '/';
  folder += under_home;
  return folder;
}

std::string_view file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> page_data_folders(std::string_view argument0, const Getenv& getenv) {
  std::vector<std::string> folders{base_folder(getenv, "XDG_DATA_HOME", ".local/share"),
                                   base_folder(getenv, "XDG_CACHE_HOME", ".cache")};
  for (auto& folder : folders) {
    folder += '/';
    folder += file_name(argument0);
  }
  return folders;
}

std::optional<std::string> unwritable_reason(const std::string& folder) {
  std::string_view at = folder;
  while (true) {
    const std::string path(at.empty() ? std::string_view("/") : at);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
      if (access(path.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
      return std::nullopt;
    }
    if (errno != ENOENT || at.empty()) return std::strerror(errno);
    // Missing: the engine makes it, if the folder above can take it.
    const auto slash = at.find_last_of('/');
    at = slash == std::string_view::npos ? std::string_view() : at.substr(0, slash);
  }
}

std::vector<std::string> unwritable_page_data_folders(std::string_view program, std::string_view argument0,
                                                      const Getenv& getenv) {
  std::vector<std::string> lines;
  for (const std::string& folder : page_data_folders(argument0, getenv)) {
    const auto reason = unwritable_reason(folder);
    if (!reason) continue;
    std::string line(program);
    line += ": cannot write " + folder + " (" + *reason + "): what pages store, such as a sign-in, will not be kept";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace kiln
