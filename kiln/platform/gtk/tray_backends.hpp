#pragma once

#include <gio/gio.h>

#include <memory>

#include "platform/platform.hpp"

namespace kiln::platform::gtk {

// Puts the icon in whichever tray the desktop has: a StatusNotifierItem when a
// watcher with a host is on the session bus, else an XEmbed icon when the
// display has a system tray, else it fails.
Result<std::unique_ptr<PlatformTray>> create_gtk_tray(const TraySpec& spec, TrayDelegate& delegate);

// A StatusNotifierItem on `bus`, its menu exported with dbusmenu.
Result<std::unique_ptr<PlatformTray>> create_sni_tray(GDBusConnection* bus, const TraySpec& spec,
                                                      TrayDelegate& delegate);
// A GtkStatusIcon, embedded by the display's XEmbed system tray.
Result<std::unique_ptr<PlatformTray>> create_xembed_tray(const TraySpec& spec, TrayDelegate& delegate);

}  // namespace kiln::platform::gtk
