#pragma once

#include "kiln/config.hpp"

namespace zt {

// The program's one configuration value, from build-time constants only.
kiln::AppContext generated_context();

}  // namespace zt
