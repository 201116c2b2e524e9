/*
 * Declares the GTK window backend. Its public methods implement PlatformWindow, while the static
 * on_* functions are GLib signal callbacks that receive this object as user data and update its
 * fields. The object owns one reference each to its window, web view and content manager; copying
 * is deleted so those references are not released twice.
 */
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/platform.hpp"

namespace kiln::platform::gtk {

// One top-level window holding one web view; both carry the window's label.
class GtkPlatformWindow final : public PlatformWindow {
 public:
  GtkPlatformWindow(Delegate& delegate, WebKitWebContext* context, const WindowSpec& spec, bool automated);
  ~GtkPlatformWindow() override;
  GtkPlatformWindow(const GtkPlatformWindow&) = delete;
  GtkPlatformWindow& operator=(const GtkPlatformWindow&) = delete;

  // Returns the view without adding a reference; it is valid only while this window lives.
  WebKitWebView* web_view() const { return view_; }

  const std::string& label() const override { return label_; }
  Result<> set_inner_size(LogicalSize size) override;
  Result<LogicalSize> inner_size() const override;
  Result<> center() override;
  Result<> set_resizable(bool on) override;
  Result<bool> is_resizable() const override;
  Result<> set_decorations(bool on) override;
  Result<bool> is_decorated() const override;
  Result<> show() override;
  Result<> hide() override;
  Result<bool> is_visible() const override;
  Result<> set_focus() override;
  Result<> unminimize() override;
  Result<bool> is_minimized() const override;
  Result<double> scale_factor() const override;
  Result<std::string> title() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_focused() const override;
  Result<LogicalSize> outer_size() const override;
  Result<> toggle_maximize() override;
  Result<PhysicalPosition> inner_position() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<bool> is_closable() const override;
  Result<bool> is_enabled() const override;
  Result<bool> is_maximizable() const override;
  Result<bool> is_minimizable() const override;
  Result<Theme> theme() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Result<std::optional<Monitor>> monitor_from_point(double x, double y) const override;
  Result<PhysicalPosition> cursor_position() const override;
  void deliver_events(std::string_view envelopes_json) override;

 private:
  void apply(const WindowSettings& settings, const std::optional<RgbaIcon>& icon);
  void connect_bridge(const std::string& page_script);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);

  // Receives window events, page commits and calls from the callbacks; it must outlive this
  // object.
  Delegate& delegate_;
  std::string label_;
  // Copied from the settings at construction and reported unchanged by is_maximizable and
  // is_minimizable.
  bool maximizable_ = true;
  bool minimizable_ = true;
  // Each of these three pointers holds a reference taken in the constructor and released in the
  // destructor.
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // A resize asked for but not yet confirmed by the window system: centring
  // right after resizing must place the new size, not the old one.
  std::optional<std::pair<int, int>> pending_size_;
  // The last window-state mask reported by GTK; zero until the first window-state event arrives.
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
};

}  // namespace kiln::platform::gtk
