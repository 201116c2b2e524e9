/*
 * Works out the two folders the web view keeps page data in and reports, one line each, those that
 * cannot be written. page_data_folders yields the data folder, then the cache folder, each with
 * the file name of argument 0 appended; unwritable_page_data_folders runs unwritable_reason on
 * each.
 */
#include "page_data_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kiln {
namespace {

std::string_view file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  // "/usr/bin/app" gives "app"; a name with no slash is returned whole.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> page_data_folders(std::string_view argument0,
                                           const core::paths::DirectoryEnvironment& environment) {
  std::vector<std::string> folders;
  for (const auto kind : {core::paths::BaseDirectory::data, core::paths::BaseDirectory::cache}) {
    auto folder = core::paths::base_directory(kind, environment);
    if (!folder) continue;  // no home at all: nothing the engine could write either
    *folder += '/';
    *folder += file_name(argument0);
    folders.push_back(std::move(*folder));
  }
  return folders;
}

std::optional<std::string> unwritable_reason(const std::string& folder) {
  std::string_view at = folder;
  // Walks upward: if "/home/u/.local/share/app" is missing, "/home/u/.local/share" is checked
  // next, and the first one that exists must be a folder that can be written and entered. Once the
  // path is empty, "/" is checked last; an error other than a missing entry ends the walk with its
  // message.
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
                                                      const core::paths::DirectoryEnvironment& environment) {
  std::vector<std::string> lines;
  for (const std::string& folder : page_data_folders(argument0, environment)) {
    const auto reason = unwritable_reason(folder);
    if (!reason) continue;
    std::string line(program);
    line += ": cannot write " + folder + " (" + *reason + "): what pages store, such as a sign-in, will not be kept";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace kiln
