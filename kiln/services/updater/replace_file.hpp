#pragma once

#include <filesystem>

#include "kiln/result.hpp"

namespace kiln {

// Puts the bytes of `source` (from its start) in place of `target` in one
// step: written to a new file in target's folder, flushed, given target's
// permissions, then renamed over it. On any failure target is untouched.
Result<> replace_file(const std::filesystem::path& target, int source);

}  // namespace kiln
