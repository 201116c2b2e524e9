/*
 * Implements a platform window with GTK and WebKitGTK: a top-level GtkWindow holding one
 * WebKitWebView, whose content manager injects a channel script into an isolated script world and
 * the caller's bridge script into the page. Page messages arrive through on_message, are split
 * into origin, address and body, and go to the delegate as a CallMessage whose PendingCall answers
 * the page on the main thread. deliver_events goes the other way by dispatching a DOM event in
 * that same world. GTK signals feed shared state: on_state records window-state bits and
 * on_configure clears a pending resize.
 */
#include "gtk_window.hpp"

#include <cmath>
#include <tuple>
#include <memory>

#include "kiln/invocation.hpp"

// Start and end of the channel script, linked into the program as raw bytes; connect_bridge takes
// its length from the difference of the two addresses, so no terminating NUL is needed here.
extern "C" const char kiln_gtk_channel_js[];
extern "C" const char kiln_gtk_channel_js_end[];

namespace kiln::platform::gtk {
namespace {

// Name of the isolated script world that holds the channel script and in which deliver_events
// runs; the message handler is registered for the same world.
constexpr const char* script_world = "kiln";
// Handler name; the signal detail in connect_bridge spells the same text, so the two must change
// together.
constexpr const char* channel_name = "kiln";

int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// Converts GDK's monitor geometry and work area, which are logical, into physical units by
// multiplying by the integer scale factor: a 1920 by 1080 monitor at scale 2 reports 3840 by 2160.
// The name stays empty when GDK knows no model.
Monitor describe(GdkMonitor* monitor) {
  Monitor out;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  out.position = {area.x * scale, area.y * scale};
  out.size = {area.width * scale, area.height * scale};
  gdk_monitor_get_workarea(monitor, &area);
  out.work_area_position = {area.x * scale, area.y * scale};
  out.work_area_size = {area.width * scale, area.height * scale};
  out.scale_factor = scale;
  if (const char* model = gdk_monitor_get_model(monitor); model != nullptr) out.name = model;
  return out;
}

// Lets callers pass a monitor lookup straight in: a null monitor becomes an empty optional instead
// of being described.
std::optional<Monitor> describe_if(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

// Answers a page call on the main thread, whichever thread settles it.
PendingCall::Deliver reply_through(WebKitScriptMessageReply* reply, JSCContext* context) {
  // Both objects are referenced here and released only by Held's destructor, so they stay valid
  // until the last copy of the returned callback and of any queued Answer is gone.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  struct Held {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~Held() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  auto held = std::make_shared<Held>(reply, context);
  // The callback may run on any thread; it only packs its arguments for the default main context,
  // which runs the lambda at once on the thread owning that context and otherwise queues it.
  return [held](bool ok, std::string text) {
    struct Answer {
      std::shared_ptr<Held> held;
      bool ok;
      std::string text;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* answer = static_cast<Answer*>(data);
          // One text with its length: a NUL inside an error text survives.
          std::string reply_text;
          reply_text.reserve(answer->text.size() + 1);
          // The first character carries the outcome and the rest the text: success with text 42 is
          // sent as 142, failure with text oops as 0oops.
          reply_text.push_back(answer->ok ? '1' : '0');
          reply_text += answer->text;
          GBytes* bytes = g_bytes_new(reply_text.data(), reply_text.size());
          JSCValue* value = jsc_value_new_string_from_bytes(answer->held->context, bytes);
          webkit_script_message_reply_return_value(answer->held->reply, value);
          g_object_unref(value);
          g_bytes_unref(bytes);
          // Runs once; the destroy notify then deletes the Answer, dropping its share of Held.
          return G_SOURCE_REMOVE;
        },
        new Answer{held, ok, std::move(text)}, [](gpointer data) { delete static_cast<Answer*>(data); });
  };
}

// Reads the value's string form with its byte length instead of as a C string, so embedded NULs
// stay in the result; a null data pointer yields an empty string.
std::string text_of(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

}  // namespace

GtkPlatformWindow::GtkPlatformWindow(Delegate& delegate, WebKitWebContext* context, const WindowSpec& spec,
                                     bool automated)
    : delegate_(delegate),
      label_(spec.settings->label),
      maximizable_(spec.settings->maximizable),
      minimizable_(spec.settings->minimizable) {
  // The content manager must exist before the view, which receives it as a construct property.
  content_ = webkit_user_content_manager_new();
  // The view is created floating; ref_sink gives this object a reference that the destructor
  // releases.
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                         "user-content-manager", content_,
                                                         "is-controlled-by-automation", automated, nullptr)));
  // The label is copied and freed together with the view, so it does not depend on label_ staying
  // alive.
  g_object_set_data_full(G_OBJECT(view_), "kiln-label", g_strdup(label_.c_str()), g_free);
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // This reference keeps the GtkWindow object alive past gtk_widget_destroy in the destructor
  // until the matching unref.
  g_object_ref_sink(window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // The handler and scripts are installed before the first load, so the first document already
  // receives them at document start.
  connect_bridge(spec.bridge_script);
  apply(*spec.settings, spec.icon);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // The URI loads after load-changed is connected, so the first commit reaches the delegate.
  webkit_web_view_load_uri(view_, spec.start_url.c_str());
  if (spec.settings->visible) {
    gtk_widget_show_all(GTK_WIDGET(window_));
    if (spec.settings->focus) gtk_window_present(window_);
  } else {
    // Only the view is marked visible; the window stays unmapped until show or set_focus presents
    // it.
    gtk_widget_show(GTK_WIDGET(view_));
  }
}

GtkPlatformWindow::~GtkPlatformWindow() {
  // Handlers are disconnected first so that no signal emitted during teardown calls into this
  // half-destroyed object.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  // Destroying the window also destroys the view inside it; the unrefs then drop this object's own
  // references, which kept the objects alive until here.
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
  g_object_unref(view_);
  g_object_unref(content_);
}

void GtkPlatformWindow::connect_bridge(const std::string& page_script) {
  const std::string channel(kiln_gtk_channel_js, static_cast<std::size_t>(kiln_gtk_channel_js_end - kiln_gtk_channel_js));
  // The handler lives in the isolated world, and each message it receives expects a reply.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, channel_name, script_world);
  // The detail after the two colons selects messages for the handler named by channel_name.
  g_signal_connect(content_, "script-message-with-reply-received::kiln", G_CALLBACK(on_message), this);
  // The channel script runs in the isolated world and the caller's script in the page's own world;
  // both run only in the top frame and before any page script.
  WebKitUserScript* isolated = webkit_user_script_new_for_world(
      channel.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      script_world, nullptr, nullptr);
  WebKitUserScript* page = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, isolated);
  webkit_user_content_manager_add_script(content_, page);
  // The content manager keeps its own references, so the local ones are dropped.
  webkit_user_script_unref(isolated);
  webkit_user_script_unref(page);
}

// Maps each setting onto its GTK or WebKit setter, with sizes rounded through pixels. It runs from
// the constructor before the window is shown, so size, position and state calls act as initial
// requests.
void GtkPlatformWindow::apply(const WindowSettings& s, const std::optional<RgbaIcon>& icon) {
  gtk_window_set_title(window_, s.title.c_str());
  gtk_window_set_default_size(window_, pixels(s.width), pixels(s.height));
  GdkGeometry geometry{};
  int hints = 0;
  // Hints are set only when a bound is given; an absent minimum side becomes 0, so min_width 300
  // alone gives 300 by 0.
  if (s.min_width || s.min_height) {
    geometry.min_width = pixels(s.min_width.value_or(0));
    geometry.min_height = pixels(s.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    // An absent maximum side becomes G_MAXSHORT, 32767, leaving that side practically unbounded:
    // max_width 1200 alone gives 1200 by 32767.
    geometry.max_width = s.max_width ? pixels(*s.max_width) : G_MAXSHORT;
    geometry.max_height = s.max_height ? pixels(*s.max_height) : G_MAXSHORT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_resizable(window_, s.resizable);
  gtk_window_set_deletable(window_, s.closable);
  gtk_window_set_decorated(window_, s.decorations);
  gtk_window_set_keep_above(window_, s.always_on_top);
  gtk_window_set_keep_below(window_, s.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window_, s.skip_taskbar);
  // The same skip_taskbar flag also hides the window from pagers.
  gtk_window_set_skip_pager_hint(window_, s.skip_taskbar);
  gtk_window_set_focus_on_map(window_, s.focus);
  if (s.visible_on_all_workspaces) gtk_window_stick(window_);
  if (s.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  // The window moves only when both coordinates are given; one alone is ignored.
  if (s.x && s.y) gtk_window_move(window_, pixels(*s.x), pixels(*s.y));
  if (s.maximized) gtk_window_maximize(window_);
  if (s.fullscreen) gtk_window_fullscreen(window_);
  // The icon is used only when its buffer holds exactly width x height x 4 bytes, RGBA rows packed
  // with stride width x 4: 16 by 16 needs 1024; any other length skips the icon silently.
  if (icon && icon->rgba.size() == std::size_t{icon->width} * icon->height * 4) {
    // The pixels are constant data of the program; the pixbuf only refers to them.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(const_cast<guchar*>(icon->rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                                 static_cast<int>(icon->width), static_cast<int>(icon->height),
                                                 static_cast<int>(icon->width * 4), nullptr, nullptr);
    // set_icon takes its own reference, so the local one is released next.
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }

  WebKitSettings* web = webkit_web_view_get_settings(view_);
  if (s.user_agent) webkit_settings_set_user_agent(web, s.user_agent->c_str());
  // Developer tools stay off unless devtools is set to true.
  webkit_settings_set_enable_developer_extras(web, s.devtools.value_or(false));
  // Clipboard access from scripts is enabled whatever the settings say.
  webkit_settings_set_javascript_can_access_clipboard(web, TRUE);
  if (s.background_color) {
    // Channels from 0 to 255 are scaled to GDK's 0 to 1 range: 255 gives 1.0, 128 about 0.502.
    const GdkRGBA colour{s.background_color->r / 255.0, s.background_color->g / 255.0,
                         s.background_color->b / 255.0, s.background_color->a / 255.0};
    webkit_web_view_set_background_color(view_, &colour);
  }
}

gboolean GtkPlatformWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkPlatformWindow*>(data);
  WindowEvent event;
  event.kind = WindowEventKind::close_requested;
  // The delegate destroys the window itself when nobody keeps it.
  self->delegate_.window_event(self->label_, event);
  // TRUE stops GTK's default handler, which would destroy the window; closing is left entirely to
  // the delegate.
  return TRUE;
}

void GtkPlatformWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkPlatformWindow*>(data);
  // Only the commit of a new document is reported; started, redirected and finished loads are
  // ignored.
  if (event == WEBKIT_LOAD_COMMITTED) self->delegate_.page_committed(self->label_);
}

gboolean GtkPlatformWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkPlatformWindow*>(data);
  // A configure event with exactly the requested size confirms the pending resize; if the window
  // manager settles on another size, the request stays pending until a later matching event. FALSE
  // lets GTK handle the event as usual.
  if (self->pending_size_ && self->pending_size_->first == event->width && self->pending_size_->second == event->height)
    self->pending_size_.reset();
  return FALSE;
}

gboolean GtkPlatformWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<GtkPlatformWindow*>(data);
  // Stores the whole new state mask, which is_minimized and is_fullscreen read; before the first
  // event both report false.
  self->state_ = event->new_window_state;
  return FALSE;
}

// Every message is answered through its reply, now or later: TRUE tells the
// engine so.
gboolean GtkPlatformWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  auto* self = static_cast<GtkPlatformWindow*>(data);
  // The PendingCall is made before validation so malformed messages are answered through the same
  // reply path as valid ones.
  auto call = std::make_shared<PendingCall>(reply_through(reply, jsc_value_get_context(value)));
  if (!jsc_value_is_string(value)) {
    call->settle(false, "invalid call: malformed message");
    return TRUE;
  }
  // "origin\nhref\nbody": neither an origin nor a serialised address holds a line break.
  std::string text = text_of(value);
  // With the text o, line break, h, line break, b, first is 1 and second 3, giving origin o, page
  // address h and body b; only the first two breaks split, so the body may hold more.
  const auto first = text.find('\n');
  // With no first break, second stays npos, so the single check below rejects any message with
  // fewer than two breaks.
  const auto second = first == std::string::npos ? first : text.find('\n', first + 1);
  if (second == std::string::npos) {
    call->settle(false, "invalid call: malformed message");
    return TRUE;
  }
  // Window and web view share one label since the window holds one view; the PendingCall passes to
  // the delegate with the message.
  self->delegate_.call(CallMessage{.webview_label = self->label_,
                                   .window_label = self->label_,
                                   .origin = text.substr(0, first),
                                   .page_url = text.substr(first + 1, second - first - 1),
                                   .body = text.substr(second + 1),
                                   .call = std::move(call)});
  return TRUE;
}

void GtkPlatformWindow::deliver_events(std::string_view envelopes_json) {
  // The JSON text goes in as the function argument e rather than being pasted into the source, so
  // it needs no quoting or escaping.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  const std::string text(envelopes_json);
  g_variant_dict_insert(&arguments, "e", "s", text.c_str());
  // Length -1 marks the source as NUL-terminated; it runs in the isolated world and no completion
  // callback is given.
  webkit_web_view_call_async_javascript_function(
      view_, "document.dispatchEvent(new CustomEvent('kiln:events', {detail: e}));", -1,
      g_variant_dict_end(&arguments), script_world, nullptr, nullptr, nullptr, nullptr);
}

Result<> GtkPlatformWindow::set_inner_size(LogicalSize size) {
  // Zero or negative sides are rejected before anything changes.
  if (size.width <= 0 || size.height <= 0) return fail("invalid window size");
  // The default size covers a window not yet mapped and resize a mapped one; the requested pixels
  // are remembered for center until on_configure confirms them.
  gtk_window_set_default_size(window_, pixels(size.width), pixels(size.height));
  gtk_window_resize(window_, pixels(size.width), pixels(size.height));
  pending_size_.emplace(pixels(size.width), pixels(size.height));
  return {};
}

Result<LogicalSize> GtkPlatformWindow::inner_size() const {
  int width = 0;
  int height = 0;
  // GTK's logical size is returned unchanged, without scaling.
  gtk_window_get_size(window_, &width, &height);
  return LogicalSize{static_cast<double>(width), static_cast<double>(height)};
}

Result<> GtkPlatformWindow::center() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // Monitor choice: the one holding the window once it has a GDK window, else the primary, else
  // the first.
  GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native)
                                          : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return fail("no monitor to centre the window on");
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  if (pending_size_) std::tie(width, height) = *pending_size_;
  // Centres within the work area by integer division: a work area at x 0 and 1920 wide with an
  // 800-wide window gives x 560.
  gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return {};
}

Result<> GtkPlatformWindow::set_resizable(bool on) {
  gtk_window_set_resizable(window_, on);
  return {};
}

Result<bool> GtkPlatformWindow::is_resizable() const { return gtk_window_get_resizable(window_) != FALSE; }

Result<> GtkPlatformWindow::set_decorations(bool on) {
  gtk_window_set_decorated(window_, on);
  return {};
}

Result<bool> GtkPlatformWindow::is_decorated() const { return gtk_window_get_decorated(window_) != FALSE; }

Result<> GtkPlatformWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  return {};
}

Result<> GtkPlatformWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Result<bool> GtkPlatformWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; }

Result<> GtkPlatformWindow::set_focus() {
  gtk_window_present(window_);
  return {};
}

Result<> GtkPlatformWindow::unminimize() {
  gtk_window_deiconify(window_);
  return {};
}

// Read from the last window-state event rather than asked of GTK; is_fullscreen works the same
// way.
Result<bool> GtkPlatformWindow::is_minimized() const { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }

// Unlike minimised and fullscreen, the maximised state is asked of GTK directly.
Result<bool> GtkPlatformWindow::is_maximized() const { return gtk_window_is_maximized(window_) != FALSE; }

Result<bool> GtkPlatformWindow::is_fullscreen() const { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

Result<bool> GtkPlatformWindow::is_focused() const { return gtk_window_is_active(window_) != FALSE; }

Result<LogicalSize> GtkPlatformWindow::outer_size() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // Without a GDK window there are no frame extents, so the inner size is returned instead.
  if (native == nullptr) return inner_size();
  GdkRectangle frame;
  // Frame extents include the decorations drawn around the window.
  gdk_window_get_frame_extents(native, &frame);
  return LogicalSize{static_cast<double>(frame.width), static_cast<double>(frame.height)};
}

Result<> GtkPlatformWindow::toggle_maximize() {
  if (gtk_window_is_maximized(window_) != FALSE)
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
  return {};
}

Result<double> GtkPlatformWindow::scale_factor() const {
  // GDK scale factors are integers, so the result is a whole number.
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

Result<std::string> GtkPlatformWindow::title() const {
  const char* text = gtk_window_get_title(window_);
  // A window without a title reports an empty string.
  return std::string(text != nullptr ? text : "");
}

}  // namespace kiln::platform::gtk

namespace kiln::platform::gtk {

Result<PhysicalPosition> GtkPlatformWindow::inner_position() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // An unrealised window reports a default-constructed position instead of failing.
  if (native == nullptr) return PhysicalPosition{};
  int x = 0;
  int y = 0;
  gdk_window_get_origin(native, &x, &y);
  const int scale = gdk_window_get_scale_factor(native);
  // The origin is logical and scaled to physical: 100, 50 at scale 2 gives 200, 100.
  return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalPosition> GtkPlatformWindow::outer_position() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr) return PhysicalPosition{};
  GdkRectangle frame;
  // The frame's top-left corner, decorations included, scaled the same way as inner_position.
  gdk_window_get_frame_extents(native, &frame);
  const int scale = gdk_window_get_scale_factor(native);
  return PhysicalPosition{frame.x * scale, frame.y * scale};
}

Result<bool> GtkPlatformWindow::is_closable() const { return gtk_window_get_deletable(window_) != FALSE; }

Result<bool> GtkPlatformWindow::is_enabled() const { return gtk_widget_get_sensitive(GTK_WIDGET(window_)) != FALSE; }

// Reported from the settings captured at construction; nothing here passes these flags to GTK.
Result<bool> GtkPlatformWindow::is_maximizable() const { return maximizable_; }

Result<bool> GtkPlatformWindow::is_minimizable() const { return minimizable_; }

Result<Theme> GtkPlatformWindow::theme() const {
  gboolean dark = FALSE;
  // Reads the application-wide GTK preference, nothing particular to this window.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE ? Theme::dark : Theme::light;
}

Result<std::optional<Monitor>> GtkPlatformWindow::current_monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // With no monitor found the result is an empty optional, not an error.
  return describe_if(native != nullptr ? gdk_display_get_monitor_at_window(display, native)
                                       : gdk_display_get_primary_monitor(display));
}

Result<std::optional<Monitor>> GtkPlatformWindow::primary_monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // X servers without RandR outputs name no primary one; the first stands in.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  return describe_if(monitor);
}

Result<std::vector<Monitor>> GtkPlatformWindow::available_monitors() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  std::vector<Monitor> monitors;
  // Monitors appear in GDK's index order.
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    monitors.push_back(describe(gdk_display_get_monitor(display, i)));
  return monitors;
}

// Compares the point with physical monitor rectangles, so x and y must be physical too. Edges are
// half-open: with monitors at 0 and 1920, each 1920 wide, x 1920 falls on the second. The first
// match in index order wins.
Result<std::optional<Monitor>> GtkPlatformWindow::monitor_from_point(double x, double y) const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    Monitor monitor = describe(gdk_display_get_monitor(display, i));
    if (x >= monitor.position.x && y >= monitor.position.y && x < monitor.position.x + monitor.size.width &&
        y < monitor.position.y + monitor.size.height)
      return std::optional<Monitor>(std::move(monitor));
  }
  // A point outside every monitor gives an empty optional, not an error.
  return std::optional<Monitor>();
}

Result<PhysicalPosition> GtkPlatformWindow::cursor_position() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return fail("no pointer device");
  int x = 0;
  int y = 0;
  // The pointer position is logical; it is scaled by this window's factor, or by 1 before the
  // window is realised.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  const int scale = native != nullptr ? gdk_window_get_scale_factor(native) : 1;
  return PhysicalPosition{x * scale, y * scale};
}

}  // namespace kiln::platform::gtk
