/*
 * Builds a tray icon in chainable steps. Each setter moves its value into the pending options and
 * returns the builder. build can only be called on an rvalue builder; it hands all the options to
 * the app in one call and returns that call's result.
 */
#include "kiln/tray.hpp"

#include <utility>

#include "kiln/app.hpp"

namespace kiln {

Image Image::copy_of(const RgbaIcon& icon) {
  // The pixel container is built from the icon's byte range, so the Image holds its own copy of
  // the pixels.
  return Image{.rgba = {icon.rgba.begin(), icon.rgba.end()}, .width = icon.width, .height = icon.height};
}

TrayIconBuilder& TrayIconBuilder::icon(Image image) {
  options_.image = std::move(image);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
  options_.menu = std::move(menu);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::menu_on_left_click(bool on) {
  options_.menu_on_left_click = on;
  return *this;
}

TrayIconBuilder& TrayIconBuilder::on_menu_event(TrayMenuEventHandler handler) {
  options_.on_menu_event = std::move(handler);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::on_icon_event(TrayIconEventHandler handler) {
  options_.on_icon_event = std::move(handler);
  return *this;
}

Result<> TrayIconBuilder::build(App& app) && { return app.add_tray_icon(std::move(options_)); }

}  // namespace kiln
