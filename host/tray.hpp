#pragma once

#include "kiln/app.hpp"
#include "kiln/result.hpp"

namespace zt {

// The setup hook: runs once the window "main" exists.
kiln::Result<> setup_tray(kiln::App& app);

}  // namespace zt
