#pragma once

#include "kiln/config.hpp"

namespace zt {

// The 16 x 16 image of the program's Windows icon, converted at build time.
kiln::RgbaIcon default_window_icon();

}  // namespace zt
