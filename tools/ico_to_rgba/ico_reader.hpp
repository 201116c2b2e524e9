#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kiln/result.hpp"

namespace zt::icon {

// Pulls the `size` x `size` 32-bit BMP image out of a Windows icon file and
// returns it as top-down, straight-alpha RGBA (size * size * 4 bytes).
kiln::Result<std::vector<std::uint8_t>> rgba_from_ico(std::span<const std::byte> file,
                                                      std::uint32_t size);

}  // namespace zt::icon
