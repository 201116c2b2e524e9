// The older X11 system tray: a GtkStatusIcon, which the tray embeds over XEmbed.
#include <gtk/gtk.h>

#include "platform/linux/gobject_handle.hpp"
#include "tray_backends.hpp"
#include "tray_menu.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is still its only XEmbed tray icon.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace kiln::platform::gtk {
namespace {

// Maps GDK button numbers to MouseButton. Buttons above 3 give nullopt, and the handlers then
// return FALSE so GTK keeps handling the event.
std::optional<MouseButton> button_of(guint number) {
  switch (number) {
    case 1: return MouseButton::left;
    case 2: return MouseButton::middle;
    case 3: return MouseButton::right;
    default: return std::nullopt;
  }
}

class XembedTray final : public PlatformTray {
 public:
  XembedTray(const TraySpec& spec, TrayDelegate& delegate)
      : id_(spec.id), menu_on_left_click_(spec.menu_on_left_click), delegate_(delegate) {
    // spec.image.rgba must hold width*height*4 bytes of RGBA, matching the alpha flag and the
    // width*4 stride; a 16×16 icon gives a stride of 64 and 1024 bytes.
    GBytes* pixels = g_bytes_new(spec.image.rgba.data(), spec.image.rgba.size());
    const linux_os::ObjectHandle<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(spec.image.width),
                                  static_cast<int>(spec.image.height), static_cast<int>(spec.image.width * 4)));
    // The pixbuf holds its own reference to the bytes, so this one can be dropped.
    g_bytes_unref(pixels);
    icon_.reset(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
    // With an empty menu no popup exists, and a right click only reports the click.
    if (!spec.menu.empty()) popup_ = std::make_unique<TrayPopupMenu>(spec.menu, delegate);
    g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_release), this);
  }

  ~XembedTray() override {
    // Disconnecting first keeps the handlers from reaching this object during teardown. Hiding the
    // icon takes it out of the tray even if another reference keeps the status icon alive.
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
  }

 private:
  TrayIconEvent event_for(TrayIconEventKind kind, MouseButton button, const GdkEventButton* press) const {
    // The state defaults to down, and on_release overwrites it. The rect stays empty when the
    // icon's geometry is unknown.
    TrayIconEvent event{.kind = kind, .button = button, .state = MouseButtonState::down, .id = id_,
                        .position = {static_cast<int>(press->x_root), static_cast<int>(press->y_root)}, .rect = {}};
    GdkRectangle area{};
    if (gtk_status_icon_get_geometry(icon_.get(), nullptr, &area, nullptr))
      event.rect = TrayRect{{area.x, area.y}, {area.width, area.height}};
    return event;
  }

  static gboolean on_press(GtkStatusIcon*, GdkEventButton* press, gpointer data) {
    auto* self = static_cast<XembedTray*>(data);
    const auto button = button_of(press->button);
    if (!button) return FALSE;
    // GDK sends two single presses before the double press, so the delegate sees click, click,
    // then double_click.
    if (press->type == GDK_2BUTTON_PRESS) {
      self->delegate_.icon_event(self->event_for(TrayIconEventKind::double_click, *button, press));
      return TRUE;
    }
    // Triple presses are consumed without an event.
    if (press->type != GDK_BUTTON_PRESS) return TRUE;
    self->delegate_.icon_event(self->event_for(TrayIconEventKind::click, *button, press));
    const bool opens_menu =
        *button == MouseButton::right || (*button == MouseButton::left && self->menu_on_left_click_);
    // The press is passed as the trigger, so the menu grabs that press's pointer device.
    if (opens_menu && self->popup_) self->popup_->popup(reinterpret_cast<GdkEvent*>(press));
    return TRUE;
  }

  static gboolean on_release(GtkStatusIcon*, GdkEventButton* release, gpointer data) {
    auto* self = static_cast<XembedTray*>(data);
    const auto button = button_of(release->button);
    if (!button) return FALSE;
    // Every release is reported as a click with state up, including the one after a double click.
    auto event = self->event_for(TrayIconEventKind::click, *button, release);
    event.state = MouseButtonState::up;
    self->delegate_.icon_event(event);
    return TRUE;
  }

  std::string id_;
  bool menu_on_left_click_;
  TrayDelegate& delegate_;
  linux_os::ObjectHandle<GtkStatusIcon> icon_;
  std::unique_ptr<TrayPopupMenu> popup_;
};

}  // namespace

Result<std::unique_ptr<PlatformTray>> create_xembed_tray(const TraySpec& spec, TrayDelegate& delegate) {
  return std::make_unique<XembedTray>(spec, delegate);
}

}  // namespace kiln::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
