#pragma once

#include "kiln/app.hpp"
#include "kiln/window.hpp"

namespace zt {

// Closing the window keeps the program running: the window is hidden.
void handle_window_event(kiln::App& app, kiln::Window& window, kiln::WindowEvent& event);

}  // namespace zt
