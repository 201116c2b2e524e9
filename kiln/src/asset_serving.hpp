#pragma once

#include <string_view>

#include "kiln/assets.hpp"
#include "platform/platform.hpp"

namespace kiln {

// Answers a page request of the local origin from the embedded files.
platform::AssetResponse serve_asset(const AssetProvider* assets, std::string_view policy, std::string_view url);

}  // namespace kiln
