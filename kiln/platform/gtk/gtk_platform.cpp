/*
 * Puts the platform layer on GTK and WebKitGTK: one web context serves every window and answers
 * the asset scheme by asking the delegate, and a WebKitWebDriver session may take over existing
 * views. init must run before create_window, which uses the delegate and context that init sets.
 * run enters gtk_main until quit and returns quit's status. post and defer both hand jobs to
 * GLib's default main context.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <vector>
#include <memory>

#include "gtk_window.hpp"
#include "platform/platform.hpp"
#include "piece_stream.hpp"

namespace kiln::platform {
namespace gtk {
namespace {

// Set by WebKitWebDriver when it starts the program: only then may a driver
// take control of the web views.
bool started_by_driver() { return std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr; }

class GtkPlatform final : public Platform {
 public:
  // Windows are dropped first because each was built on context_, which is released only after
  // them.
  ~GtkPlatform() override {
    windows_.clear();
    if (context_ != nullptr) g_object_unref(context_);
  }

  Result<> init(Delegate& delegate) override {
    delegate_ = &delegate;
    // Fails before any context exists, so the destructor then has nothing to release.
    if (gtk_init_check(nullptr, nullptr) == FALSE) return fail("failed to initialise GTK: no display available");
    context_ = webkit_web_context_new();
    // The platform itself is the callback data and no destroy notify is given, so it must outlive
    // the context.
    webkit_web_context_register_uri_scheme(context_, std::string(asset_scheme).c_str(), on_asset_request, this,
                                           nullptr);
    if (automated_) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return {};
  }

  Result<PlatformWindow*> create_window(const WindowSpec& spec) override {
    // windows_ owns the window; the raw pointer stays valid until destroy_window gets it or the
    // platform is destroyed.
    auto window = std::make_unique<GtkPlatformWindow>(*delegate_, context_, spec, automated_);
    auto* raw = window.get();
    windows_.push_back(std::move(window));
    return raw;
  }

  void destroy_window(PlatformWindow* window) override {
    std::erase_if(windows_, [&](const auto& held) { return held.get() == window; });
  }

  int run() override {
    // Queued before gtk_main so that loop_ready runs once the loop is spinning, ahead of default
    // idle jobs such as those from defer.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) -> gboolean {
          static_cast<GtkPlatform*>(self)->delegate_->loop_ready();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    return status_;
  }

  void quit(int status) override {
    status_ = status;
    gtk_main_quit();
  }

  void post(std::function<void()> job) override {
    // GLib runs the job at once when called on the thread that owns the default context, and
    // queues it otherwise; the deleter frees the copy either way.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void defer(std::function<void()> job) override {
    // Unlike post, this never runs inline: the job waits for an idle turn of the loop.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

 private:
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // An empty label stands for a request with no view, or for a view without kiln-label data.
    const char* label = view != nullptr ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), "kiln-label"))
                                        : nullptr;
    AssetResponse answer = self->delegate_->asset(label != nullptr ? label : "", webkit_uri_scheme_request_get_uri(request));
    // Measured before the body is moved into the stream, after which it can no longer be read.
    const auto size = static_cast<gint64>(answer.body.size());
    GInputStream* stream = piece_stream_new(std::move(answer.body));
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.mime_type.c_str());
    if (!answer.headers.empty()) {
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
      webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, g_get_prgname());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Each view the driver asks for is picked by on_driver_wants_view, with the platform as data.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_driver_wants_view), data);
  }

  // The driver takes over the first window the application made, so tests
  // drive the real window and its real page.
  static WebKitWebView* on_driver_wants_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    // Creation order gives each request the oldest window not yet driven: with windows A and B,
    // the first request gets A, the second gets B and a third gets none.
    for (auto& window : self->windows_) {
      WebKitWebView* view = window->web_view();
      if (g_object_get_data(G_OBJECT(view), "kiln-driven") != nullptr) continue;
      // The stored pointer only marks the view as taken.
      g_object_set_data(G_OBJECT(view), "kiln-driven", self);
      g_signal_connect(view, "close", G_CALLBACK(on_driver_closed_view), self);
      return view;
    }
    return nullptr;
  }

  // Closing a driven view ends the loop with status 0.
  static void on_driver_closed_view(WebKitWebView*, gpointer data) { static_cast<GtkPlatform*>(data)->quit(0); }

  Delegate* delegate_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  bool automated_ = started_by_driver();
  int status_ = 0;
  std::vector<std::unique_ptr<GtkPlatformWindow>> windows_;  // in creation order
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Platform> make_default_platform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace kiln::platform
