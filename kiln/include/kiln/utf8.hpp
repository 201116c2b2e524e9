#pragma once

#include <string>
#include <string_view>

namespace kiln {

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// `bytes` as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD.
std::string repair_utf8(std::string_view bytes);

}  // namespace kiln
