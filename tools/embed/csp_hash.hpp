#pragma once

#include <string>
#include <string_view>

#include "kiln/result.hpp"

namespace embed {

// The policy source that allows exactly this script text: "'sha256-<Base64>'".
kiln::Result<std::string> sha256_source(std::string_view text);

}  // namespace embed
