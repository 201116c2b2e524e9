#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/core_services.hpp"
#include "runtime.hpp"

namespace kiln::core {
namespace {

nlohmann::json size_json(const LogicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }

template <class T>
Result<nlohmann::json> as_json(Result<T> value) {
  if (!value) return std::unexpected(value.error());
  if constexpr (std::is_same_v<T, LogicalSize>)
    return size_json(*value);
  else if constexpr (std::is_void_v<T>)
    return nullptr;
  else
    return nlohmann::json(*value);
}

using WindowCommand = std::function<Result<nlohmann::json>(Window&)>;

// The window commands pages may use; everything that changes a window goes
// through the program's own commands instead.
const std::map<std::string, WindowCommand, std::less<>>& commands() {
  static const std::map<std::string, WindowCommand, std::less<>> table{
      {"inner_size", [](Window& w) { return as_json(w.inner_size()); }},
      {"outer_size", [](Window& w) { return as_json(w.outer_size()); }},
      {"is_decorated", [](Window& w) { return as_json(w.is_decorated()); }},
      {"is_focused", [](Window& w) { return as_json(w.is_focused()); }},
      {"is_fullscreen", [](Window& w) { return as_json(w.is_fullscreen()); }},
      {"is_maximized", [](Window& w) { return as_json(w.is_maximized()); }},
      {"is_minimized", [](Window& w) { return as_json(w.is_minimized()); }},
      {"is_resizable", [](Window& w) { return as_json(w.is_resizable()); }},
      {"is_visible", [](Window& w) { return as_json(w.is_visible()); }},
      {"scale_factor", [](Window& w) { return as_json(w.scale_factor()); }},
      {"title", [](Window& w) { return as_json(w.title()); }},
      {"internal_toggle_maximize", [](Window& w) { return as_json(w.toggle_maximize()); }},
  };
  return table;
}

class WindowService final : public Service {
 public:
  explicit WindowService(Runtime& runtime) : runtime_(runtime) {}

  bool invoke(App&, std::string_view command, Invocation& call) override {
    const auto found = commands().find(command);
    if (found == commands().end()) return false;
    // A page may name another window; by default it asks about its own.
    std::string label = call.window_label;
    if (call.args.is_object() && call.args.contains("label") && call.args["label"].is_string())
      label = call.args["label"].get<std::string>();
    Window* window = runtime_.window(label);
    if (window == nullptr) {
      call.responder.reject("window not found: " + label);
      return true;
    }
    auto result = found->second(*window);
    if (result)
      call.responder.resolve(*result);
    else
      call.responder.reject(result.error().message);
    return true;
  }

 private:
  Runtime& runtime_;
};

}  // namespace

std::unique_ptr<Service> make_window_service(Runtime& runtime) { return std::make_unique<WindowService>(runtime); }

}  // namespace kiln::core
