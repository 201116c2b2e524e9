#pragma once

#include <memory>

#include "kiln/assets.hpp"

namespace zt {

// Serves the start page until the exported interface is embedded.
std::unique_ptr<kiln::AssetProvider> make_start_page_assets();

}  // namespace zt
