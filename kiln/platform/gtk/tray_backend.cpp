/*
 * Chooses the tray backend at run time. It first asks the session bus whether a
 * StatusNotifierWatcher is running and reports a registered host, and if so uses the
 * StatusNotifierItem tray. When that check fails, or building the SNI tray fails, it looks for an
 * X11 system-tray selection owner and falls back to the XEmbed icon. An SNI failure message is
 * kept and put in front of the final error.
 */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/linux/gobject_handle.hpp"
#include "tray_backends.hpp"

namespace kiln::platform::gtk {
namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// A watcher without a host shows nothing; one that does not say is believed.
bool watcher_shows_items(GDBusConnection* bus) {
  // Each blocking bus call is bounded by a 2000 ms timeout; a failed NameHasOwner call counts as
  // no watcher.
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", watcher_name), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (owned == nullptr) return false;
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (!has_owner) return false;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, watcher_name, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  // If the property cannot be read, the watcher is believed to show items.
  if (answer == nullptr) return true;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  // A value that is not a boolean also counts as hosted; only an explicit false gives false.
  const bool hosted = !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(answer);
  return hosted;
}

bool display_has_system_tray() {
  GdkDisplay* display = gdk_display_get_default();
  // A non-X11 display has no XEmbed tray selection to look for.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  // Screen 0 gives "_NET_SYSTEM_TRAY_S0", the selection a system tray owns for that screen.
  const std::string selection =
      "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display)));
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), atom) != None;
}

}  // namespace

Result<std::unique_ptr<PlatformTray>> create_gtk_tray(const TraySpec& spec, TrayDelegate& delegate) {
  // The shared session connection: dbusmenu exports the menu on it too, so
  // the item and its menu have one bus name.
  const linux_os::ObjectHandle<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  std::string sni_error;
  if (bus && watcher_shows_items(bus.get())) {
    auto tray = create_sni_tray(bus.get(), spec, delegate);
    if (tray) return tray;
    // The "; " joins the SNI reason to the error returned if no fallback exists.
    sni_error = tray.error().message + "; ";
  }
  if (display_has_system_tray()) return create_xembed_tray(spec, delegate);
  return fail(sni_error + "no tray to show the icon in: no StatusNotifierWatcher on the session bus and no system "
                          "tray on the display");
}

}  // namespace kiln::platform::gtk
