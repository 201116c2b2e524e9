#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace kiln::platform::gtk {

// The tray menu as a GTK popup: both tray backends open it themselves.
class TrayPopupMenu {
 public:
  TrayPopupMenu(const std::vector<MenuItem>& items, TrayDelegate& delegate);
  ~TrayPopupMenu();
  TrayPopupMenu(const TrayPopupMenu&) = delete;
  TrayPopupMenu& operator=(const TrayPopupMenu&) = delete;

  // At the pointer of the press that asked for it.
  void popup(const GdkEvent* trigger);
  // At a point on the screen, when no press of ours asked for it.
  void popup_at(int x, int y);

 private:
  struct Entry {
    TrayDelegate* delegate;
    std::string id;
  };
  static void on_activate(GtkMenuItem*, gpointer entry);

  GtkWidget* menu_ = nullptr;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace kiln::platform::gtk
