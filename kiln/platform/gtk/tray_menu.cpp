/*
 * Builds a GTK popup menu from MenuItem descriptions and sends each item's activation to
 * TrayDelegate::menu_event with that item's id. The tray backends show it through popup or
 * popup_at. Each Entry lives on the heap and is held in entries_, so the pointer given as signal
 * data stays valid while the vector grows and as long as the menu lives.
 */
#include "tray_menu.hpp"

namespace kiln::platform::gtk {

TrayPopupMenu::TrayPopupMenu(const std::vector<MenuItem>& items, TrayDelegate& delegate)
    : menu_(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))) {
  for (const auto& item : items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    if (item.accelerator) {
      const auto& a = *item.accelerator;
      const auto modifiers = static_cast<GdkModifierType>((a.control ? GDK_CONTROL_MASK : 0) |
                                                          (a.shift ? GDK_SHIFT_MASK : 0) |
                                                          (a.alt ? GDK_MOD1_MASK : 0) | (a.super ? GDK_SUPER_MASK : 0));
      // This only sets the shortcut shown on the item's label.
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))),
                                gdk_keyval_from_name(a.key.c_str()), modifiers);
    }
    auto& entry = entries_.emplace_back(std::make_unique<Entry>(Entry{&delegate, item.id}));
    g_signal_connect(widget, "activate", G_CALLBACK(on_activate), entry.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
  }
  gtk_widget_show_all(menu_);
}

TrayPopupMenu::~TrayPopupMenu() {
  // Destroying detaches the menu first; the unref then drops the reference taken at construction.
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

void TrayPopupMenu::popup(const GdkEvent* trigger) { gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger); }

void TrayPopupMenu::popup_at(int x, int y) {
  // A press of the pointer stands in for the panel's: the menu grabs that device.
  GdkWindow* root = gdk_get_default_root_window();
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  // The event keeps a reference to the window, which gdk_event_free below releases.
  press->button.window = GDK_WINDOW(g_object_ref(root));
  press->button.time = GDK_CURRENT_TIME;
  // Button 3, so the synthetic press looks like a right-button press.
  press->button.button = 3;
  press->button.x_root = x;
  press->button.y_root = y;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(root));
  if (seat != nullptr) gdk_event_set_device(press, gdk_seat_get_pointer(seat));
  const GdkRectangle point{x, y, 1, 1};
  // A 1×1 rectangle at (x, y) with north-west gravity on both sides puts the menu's top-left
  // corner at that point.
  gtk_menu_popup_at_rect(GTK_MENU(menu_), root, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, press);
  gdk_event_free(press);
}

void TrayPopupMenu::on_activate(GtkMenuItem*, gpointer data) {
  const auto* entry = static_cast<Entry*>(data);
  entry->delegate->menu_event(entry->id);
}

}  // namespace kiln::platform::gtk
