/*
 * Implements App as a thin facade over the runtime it holds: every member forwards its arguments
 * to the runtime_ member of the same name and returns that result unchanged. Services and command
 * handlers therefore reach windows, services, events, callbacks, resources, exit, restart and
 * posted jobs through App without seeing the runtime itself.
 */
#include "kiln/app.hpp"

#include "runtime.hpp"

namespace kiln {

const AppContext& App::context() const { return runtime_.context(); }
std::span<const std::string> App::args() const { return runtime_.args(); }
Window* App::window(std::string_view label) { return runtime_.window(label); }
Service* App::service(std::string_view name) { return runtime_.service(name); }
Result<> App::emit(std::string_view event, const nlohmann::json& payload) { return runtime_.emit(event, payload); }
Result<> App::emit_to(std::string_view webview_label, std::string_view event, const nlohmann::json& payload) {
  return runtime_.emit_to(webview_label, event, payload);
}
void App::call_back(std::string_view webview_label, std::uint64_t handler, const nlohmann::json& message) {
  runtime_.call_back(webview_label, handler, message);
}
ResourceTable& App::resources() { return runtime_.resources(); }
void App::exit(int status) { runtime_.exit(status); }
void App::restart() { runtime_.restart(); }
void App::post(std::function<void()> job) { runtime_.post(std::move(job)); }

}  // namespace kiln
