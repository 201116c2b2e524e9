#pragma once

#include "kiln/app.hpp"
#include "kiln/result.hpp"
#include "kiln/tray.hpp"

namespace zt {

// The setup hook: runs once the window "main" exists. Puts the icon with its
// one-item menu in the tray; a desktop without a tray is no error.
kiln::Result<> setup_tray(kiln::App& app);

// "quit" ends the program with status 0.
void handle_tray_menu_event(kiln::App& app, const kiln::MenuEvent& event);
// A left-button press on the icon brings the window back.
void handle_tray_icon_event(kiln::TrayIcon& tray, const kiln::TrayIconEvent& event);

}  // namespace zt
