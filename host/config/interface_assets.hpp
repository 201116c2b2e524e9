#pragma once

#include <memory>

#include "kiln/assets.hpp"

namespace zt {

// The exported web interface, compressed into the executable at build time.
std::unique_ptr<kiln::AssetProvider> make_interface_assets();

}  // namespace zt
