/*
 * Holds the framework's own version as a compile-time string constant.
 */
#pragma once

#include <string_view>

namespace kiln {

inline constexpr std::string_view framework_version = "0.1.0";

}  // namespace kiln
