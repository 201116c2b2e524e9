#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace embed {

// Make syntax as Ninja reads it. Folders are listed too: adding or removing a
// file changes its folder's time, and that must rerun the tool as well.
std::string depfile_text(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs);

}  // namespace embed
