/*
 * Puts an icon with a one-item menu in the tray and handles its menu and icon events. The item id
 * "quit" links setup_tray to handle_tray_menu_event.
 */
#include "tray.hpp"

#include "kiln/fatal.hpp"

namespace zt {

kiln::Result<> setup_tray(kiln::App& app) {
  auto quit = kiln::MenuItem::create("quit", "Quit Zelk Trelvo", true, std::nullopt);
  if (!quit) return std::unexpected(quit.error());
  auto menu = kiln::Menu::create({std::move(*quit)});
  if (!menu) return std::unexpected(menu.error());
  kiln::TrayIconBuilder tray("main");
  const auto& icon = app.context().default_window_icon;
  // A missing default window icon stops the program rather than building a tray with no icon.
  if (!icon) kiln::fatal_stop("expected value missing", "the configuration has no default window icon");
  tray.icon(kiln::Image::copy_of(*icon))
      .menu(std::move(*menu))
      .menu_on_left_click(false)
      .on_menu_event(handle_tray_menu_event)
      .on_icon_event(handle_tray_icon_event);
  // Without a tray the program runs on; closing the window still hides it.
  (void)std::move(tray).build(app);
  return {};
}

void handle_tray_menu_event(kiln::App& app, const kiln::MenuEvent& event) {
  if (event.id == "quit") app.exit(0);
}

void handle_tray_icon_event(kiln::TrayIcon& tray, const kiln::TrayIconEvent& event) {
  // Only the left button's press acts, so a click, with its press and release, shows the window
  // once.
  if (event.kind != kiln::TrayIconEventKind::click || event.button != kiln::MouseButton::left ||
      event.state != kiln::MouseButtonState::down)
    return;
  kiln::Window* window = tray.app().window("main");
  if (window == nullptr) return;
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace zt
