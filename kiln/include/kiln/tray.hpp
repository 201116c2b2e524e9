#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kiln/config.hpp"
#include "kiln/menu.hpp"
#include "kiln/result.hpp"
#include "kiln/window.hpp"

namespace kiln {

class App;

// Pixels owned by whoever holds the image: RGBA rows, top row first.
struct Image {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static Image copy_of(const RgbaIcon& icon);
};

enum class MouseButton { left, right, middle };
enum class MouseButtonState { down, up };
enum class TrayIconEventKind { click, double_click, enter, move, leave };

// Screen coordinates in physical pixels; zero when the tray host does not say.
struct TrayRect {
  PhysicalPosition position;
  PhysicalSize size;
};

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::click;
  MouseButton button = MouseButton::left;         // click and double click
  MouseButtonState state = MouseButtonState::up;  // click
  std::string id;                                 // of the tray icon
  PhysicalPosition position;                      // of the pointer
  TrayRect rect;                                  // of the icon
};

struct MenuEvent {
  std::string id;  // of the chosen item
};

// A tray icon as its event handler sees it.
class TrayIcon {
 public:
  TrayIcon(App& app, std::string id) : app_(app), id_(std::move(id)) {}
  App& app() { return app_; }
  const std::string& id() const { return id_; }

 private:
  App& app_;
  std::string id_;
};

using TrayMenuEventHandler = std::function<void(App&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(TrayIcon&, const TrayIconEvent&)>;

class TrayIconBuilder {
 public:
  explicit TrayIconBuilder(std::string id) { options_.id = std::move(id); }

  TrayIconBuilder& icon(Image image);
  TrayIconBuilder& menu(Menu menu);
  // Off: only a right-button press opens the menu.
  TrayIconBuilder& menu_on_left_click(bool on);
  TrayIconBuilder& on_menu_event(TrayMenuEventHandler handler);
  TrayIconBuilder& on_icon_event(TrayIconEventHandler handler);

  // Shows the icon in the desktop's tray. The application holds it until it
  // ends. Fails when the desktop has no tray this backend can reach.
  Result<> build(App& app) &&;

  struct Options {
    std::string id;
    std::optional<Image> image;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
    TrayMenuEventHandler on_menu_event;
    TrayIconEventHandler on_icon_event;
  };

 private:
  Options options_;
};

}  // namespace kiln
