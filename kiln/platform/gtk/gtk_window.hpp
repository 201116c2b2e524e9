#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.hpp"
#include "platform/window_tracker.hpp"

namespace kiln::platform::gtk {

// One top-level window holding one web view; both carry the window's label.
class GtkPlatformWindow final : public PlatformWindow {
 public:
  GtkPlatformWindow(Delegate& delegate, WebKitWebContext* context, const WindowSpec& spec, bool automated);
  ~GtkPlatformWindow() override;
  GtkPlatformWindow(const GtkPlatformWindow&) = delete;
  GtkPlatformWindow& operator=(const GtkPlatformWindow&) = delete;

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
  void paint_background(const Colour& colour);
  void report(WindowEvent event);
  void after_termination(void (*load)(WebKitWebView*));

  bool may_show(const char* uri) const;
  void refuse(const char* what, const char* uri) const;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_active(GObject*, GParamSpec*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);

  Delegate& delegate_;
  std::string label_;
  // The top frame shows only documents of the local origin, or of the origin
  // of the window's own address when that is outside.
  std::string home_origin_;
  bool maximizable_ = true;
  bool minimizable_ = true;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // Also holds a resize asked for but not yet confirmed by the window system:
  // queries and centring right after resizing must see the new size.
  WindowTracker tracker_;
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
  // A reload after the web process died, until the page shows; when it
  // showed; and whether the error page is up since it died again at once.
  bool reloading_ = false;
  std::optional<std::chrono::steady_clock::time_point> reloaded_at_;
  bool failed_ = false;
};

}  // namespace kiln::platform::gtk
