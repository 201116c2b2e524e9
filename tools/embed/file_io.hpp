#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kiln/result.hpp"

namespace embed {

kiln::Result<std::string> read_file(const std::filesystem::path& path);

// Leaves an unchanged file alone, so its time stays and nothing downstream
// rebuilds; a changed one is replaced whole through a temporary beside it.
kiln::Result<void> write_if_changed(const std::filesystem::path& path, std::string_view content);

}  // namespace embed
