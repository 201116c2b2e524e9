#pragma once

#include <string>

#include "kiln/app.hpp"
#include "kiln/window.hpp"

namespace zt {

struct RoutePayload {
  std::string route;
};

// {"route":"..."} without whitespace.
std::string to_json_text(const RoutePayload& payload);

// The window-flow commands: each changes the calling window, then tells the
// pages where to go. The first failing step ends the command with its error.
kiln::Result<> login(kiln::App& app, kiln::Window& window);
kiln::Result<> logout(kiln::App& app, kiln::Window& window);
kiln::Result<> finalize_login(kiln::App& app, kiln::Window& window);

}  // namespace zt
