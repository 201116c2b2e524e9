#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiln/config.hpp"
#include "kiln/invocation.hpp"
#include "kiln/result.hpp"
#include "kiln/window.hpp"

// What only the operating system can do. Everything above this interface is
// plain C++; a backend per window system implements it.
namespace kiln::platform {

// The name of the scheme that serves the embedded files; pages of the local
// origin "<scheme>://localhost" count as local.
using kiln::asset_scheme;
inline constexpr std::string_view local_origin = "kiln://localhost";

struct CallMessage {
  std::string webview_label;
  std::string window_label;
  std::string origin;    // of the calling frame, as the engine reports it
  std::string page_url;  // of the calling frame
  std::string body;      // {"cmd": ..., "args": ...} as JSON text
  std::shared_ptr<PendingCall> call;
};

struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::byte> body;
};

// The runtime as the backend sees it. Called on the main thread.
class Delegate {
 public:
  virtual ~Delegate() = default;
  virtual void loop_ready() = 0;
  virtual void window_event(std::string_view label, WindowEvent& event) = 0;
  virtual void call(CallMessage message) = 0;
  // A web view began showing a new document: its page's listeners are gone.
  virtual void page_committed(std::string_view webview_label) = 0;
  virtual AssetResponse asset(std::string_view webview_label, std::string_view url) = 0;
};

class PlatformWindow : public Window {
 public:
  // Hands the page's bridge a JSON array of event envelopes in one go.
  virtual void deliver_events(std::string_view envelopes_json) = 0;
};

struct WindowSpec {
  const WindowSettings* settings = nullptr;
  std::string start_url;
  std::optional<RgbaIcon> icon;
  std::string bridge_script;  // injected into the page at document start
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Connects to the window system. Nothing else may be called before.
  virtual Result<> init(Delegate& delegate) = 0;
  // The window stays owned by the backend until the loop ends.
  virtual Result<PlatformWindow*> create_window(const WindowSpec& spec) = 0;
  virtual void destroy_window(PlatformWindow* window) = 0;
  // Runs the loop on this thread; delegate.loop_ready() comes first. Returns
  // the status given to quit().
  virtual int run() = 0;
  virtual void quit(int status) = 0;
  // Runs `job` on the main thread soon. Safe from any thread; on the main
  // thread it may run at once.
  virtual void post(std::function<void()> job) = 0;
  // Runs `job` on a later turn of the loop, never inside this call.
  virtual void defer(std::function<void()> job) = 0;
};

std::unique_ptr<Platform> make_default_platform();

}  // namespace kiln::platform
