#pragma once

#include <string>
#include <utility>

#include "kiln/config.hpp"

// The context of a small test application: one window "main" of 320x200.
inline kiln::AppContext probe_context(std::string title, std::string identifier) {
  kiln::WindowSettings main_window;
  main_window.label = "main";
  main_window.title = std::move(title);
  main_window.width = 320;
  main_window.height = 200;
  kiln::AppContext context;
  context.settings.identifier = std::move(identifier);
  context.settings.app.windows.push_back(main_window);
  return context;
}
