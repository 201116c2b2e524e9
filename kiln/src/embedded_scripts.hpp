#pragma once

#include <string_view>

namespace kiln::detail {

// The page side of the bridge, injected at document start.
std::string_view page_bridge_script();

}  // namespace kiln::detail
