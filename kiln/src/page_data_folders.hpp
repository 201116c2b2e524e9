#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.hpp"

namespace kiln {

// Where the web view keeps what pages store (local storage, cookies, caches):
// "<data home>/<name>" and "<cache home>/<name>", the name being the file name
// the program was started as (argument 0), the homes those of the XDG base
// directories (the rules of core/paths). When they cannot be written, a sign-in kept by a page is gone
// after a reload, and nothing else says so.
std::vector<std::string> page_data_folders(std::string_view argument0, const core::paths::DirectoryEnvironment& environment);

// Why `folder` cannot be written, or nothing when it can be (or can be made:
// its nearest existing parent can be written).
std::optional<std::string> unwritable_reason(const std::string& folder);

// One line for each folder of page_data_folders() that cannot be written.
std::vector<std::string> unwritable_page_data_folders(std::string_view program, std::string_view argument0,
                                                      const core::paths::DirectoryEnvironment& environment);

}  // namespace kiln
