#pragma once

#include <string>
#include <string_view>

#include "kiln/result.hpp"

namespace embed {

// One Brotli stream at the highest quality, checked by decoding it back.
kiln::Result<std::string> compress_verified(std::string_view content);

}  // namespace embed
