/*
 * Exposes the RGBA pixels linked in between two symbols as a 16 by 16 icon, its length taken from
 * their distance.
 */
#include "config/default_icon.hpp"

extern "C" const unsigned char zt_default_icon_rgba[];
extern "C" const unsigned char zt_default_icon_rgba_end[];

namespace zt {

kiln::RgbaIcon default_window_icon() {
  return {{zt_default_icon_rgba, static_cast<std::size_t>(zt_default_icon_rgba_end - zt_default_icon_rgba)}, 16, 16};
}

}  // namespace zt
