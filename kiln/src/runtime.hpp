#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiln/app.hpp"
#include "kiln/builder.hpp"
#include "kiln/config.hpp"
#include "kiln/resources.hpp"
#include "platform/platform.hpp"

namespace kiln {

struct BuilderParts {
  std::vector<Builder::Registration> services;
  SetupHook setup;
  CommandHandler invoke_handler;
  std::vector<WindowEventHandler> window_event_handlers;
};

// Owns everything an application holds while it runs, and is the backend's
// delegate: calls, page requests and window events arrive here.
class Runtime final : public platform::Delegate {
 public:
  Runtime(BuilderParts parts, AppContext context, std::unique_ptr<platform::Platform> platform,
          std::vector<std::string> args);
  ~Runtime() override;

  // Sets the services up and connects to the window system.
  Result<> build();
  // Runs the loop; returns the exit status once services have reacted.
  int run();

  App& app() { return app_; }
  const AppContext& context() const { return context_; }
  std::span<const std::string> args() const { return args_; }
  Window* window(std::string_view label);
  std::vector<std::string> window_labels() const;
  Service* service(std::string_view name);
  Result<> emit(std::string_view event, const nlohmann::json& payload);
  Result<> emit_to(std::string_view webview_label, std::string_view event, const nlohmann::json& payload);
  void exit(int status);
  void restart();
  bool restart_requested() const { return restart_; }
  void post(std::function<void()> job);

  // The listeners that pages have registered for host events.
  static constexpr std::size_t max_listeners_per_page = 512;
  Result<std::uint64_t> add_listener(std::string event, std::string webview_label, std::uint64_t handler);
  void remove_listener(std::string_view webview_label, std::uint64_t id);
  // Hands `message` to the page's callback `handler`.
  void call_back(std::string_view webview_label, std::uint64_t handler, const nlohmann::json& message);
  ResourceTable& resources() { return resources_; }

  // platform::Delegate
  void loop_ready() override;
  void window_event(std::string_view label, WindowEvent& event) override;
  void call(platform::CallMessage message) override;
  void page_committed(std::string_view webview_label) override;
  platform::AssetResponse asset(std::string_view webview_label, std::string_view url) override;

 private:
  Result<> create_window(const WindowSettings& settings);
  void dispatch(Invocation& call);
  void queue_envelope(const std::string& webview_label, std::string envelope);
  void flush_outbox();

  struct Listener {
    std::uint64_t id;
    std::string event;
    std::string webview_label;
    std::uint64_t handler;
  };

  BuilderParts parts_;
  AppContext context_;
  std::unique_ptr<platform::Platform> platform_;
  std::vector<std::string> args_;
  std::vector<Builder::Registration> core_services_;
  App app_{*this};
  std::map<std::string, platform::PlatformWindow*, std::less<>> windows_;
  std::vector<Listener> listeners_;
  std::uint64_t next_listener_id_ = 1;
  // Per web view, the envelopes of this loop turn as the start of a JSON array.
  std::map<std::string, std::string, std::less<>> outbox_;
  bool flush_scheduled_ = false;
  ResourceTable resources_;
  // Answers settled after the runtime is gone must not touch it.
  std::shared_ptr<Runtime*> alive_ = std::make_shared<Runtime*>(this);
  bool exiting_ = false;
  bool restart_ = false;
};

}  // namespace kiln
