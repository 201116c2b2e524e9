#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "kiln/config.hpp"
#include "kiln/resources.hpp"
#include "kiln/result.hpp"
#include "kiln/service.hpp"
#include "kiln/window.hpp"

namespace kiln {

class Runtime;

// The running application as handlers and services see it. Lives on the main
// thread; only post() may be called from other threads.
class App {
 public:
  explicit App(Runtime& runtime) : runtime_(runtime) {}

  const AppContext& context() const;
  // The process's own arguments, argument 0 first.
  std::span<const std::string> args() const;

  Window* window(std::string_view label);
  Service* service(std::string_view name);

  // Sends an event to every listener of every page.
  Result<> emit(std::string_view event, const nlohmann::json& payload);
  // Sends an event to the listeners of one web view's page.
  Result<> emit_to(std::string_view webview_label, std::string_view event, const nlohmann::json& payload);
  // Hands `message` to one callback of one page (see Channel).
  void call_back(std::string_view webview_label, std::uint64_t handler, const nlohmann::json& message);

  ResourceTable& resources();

  // Ends the event loop; services react, then the process ends with `status`.
  void exit(int status);
  // Ends like exit(0), then starts the program anew with the same arguments.
  void restart();

  // Runs `job` on the main thread soon. Safe from any thread.
  void post(std::function<void()> job);

 private:
  Runtime& runtime_;
};

}  // namespace kiln
