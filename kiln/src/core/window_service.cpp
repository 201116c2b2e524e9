/*
 * Answers a page's questions about the window it runs in. Each query command looks up the calling
 * window by the invocation's label through the runtime and hands back one getter's result, with
 * inner and outer sizes turned into window-system pixels. A few commands take arguments or do
 * more: the monitor at a point, the labels of all windows, and a maximize toggle. The to_json
 * overloads give the JSON shapes pages receive: a monitor without a name gets null, and its work
 * area nests a position and a size.
 */
#include <cmath>
#include <memory>
#include <string>

#include "core/core_services.hpp"
#include "kiln/command.hpp"
#include "runtime.hpp"

namespace kiln {

void to_json(nlohmann::json& out, const PhysicalSize& size) { out = {{"width", size.width}, {"height", size.height}}; }
void to_json(nlohmann::json& out, const PhysicalPosition& position) { out = {{"x", position.x}, {"y", position.y}}; }
// Every theme other than dark is reported as "light".
void to_json(nlohmann::json& out, const Theme& theme) { out = theme == Theme::dark ? "dark" : "light"; }
void to_json(nlohmann::json& out, const Monitor& monitor) {
  out = {{"name", monitor.name ? nlohmann::json(*monitor.name) : nlohmann::json()},
         {"position", monitor.position},
         {"size", monitor.size},
         {"workArea", {{"position", monitor.work_area_position}, {"size", monitor.work_area_size}}},
         {"scaleFactor", monitor.scale_factor}};
}

}  // namespace kiln

namespace kiln::core {
namespace {

struct PointArgs {
  double x = 0;
  double y = 0;
};
KILN_ARGS(PointArgs, x, y)

// Sizes go to pages in window-system pixels, like positions and monitors.
Result<PhysicalSize> physical(const Window& window, Result<LogicalSize> size) {
  // Errors pass on unchanged, the size's before the scale factor's, so the scale is not read when
  // the size has already failed.
  if (!size) return std::unexpected(size.error());
  auto scale = window.scale_factor();
  if (!scale) return std::unexpected(scale.error());
  // Each side is scaled and rounded to the nearest integer, halves away from zero: a logical 801
  // by 600 at scale 1.25 gives 1001.25 and 750, so 1001 by 750.
  return PhysicalSize{static_cast<int>(std::lround(size->width * *scale)),
                      static_cast<int>(std::lround(size->height * *scale))};
}

// What pages may ask of the window they run in. Everything that changes a
// window goes through the program's own commands instead.
class WindowService final : public CommandService {
 public:
  // Only a reference is kept, so the runtime must outlive the service; windows are looked up on
  // every call, never cached.
  explicit WindowService(Runtime& runtime) : runtime_(runtime) {
    query("inner_size", [](const Window& w) { return physical(w, w.inner_size()); });
    query("outer_size", [](const Window& w) { return physical(w, w.outer_size()); });
    query("inner_position", [](const Window& w) { return w.inner_position(); });
    query("outer_position", [](const Window& w) { return w.outer_position(); });
    query("is_closable", [](const Window& w) { return w.is_closable(); });
    query("is_decorated", [](const Window& w) { return w.is_decorated(); });
    query("is_enabled", [](const Window& w) { return w.is_enabled(); });
    query("is_focused", [](const Window& w) { return w.is_focused(); });
    query("is_fullscreen", [](const Window& w) { return w.is_fullscreen(); });
    query("is_maximizable", [](const Window& w) { return w.is_maximizable(); });
    query("is_maximized", [](const Window& w) { return w.is_maximized(); });
    query("is_minimizable", [](const Window& w) { return w.is_minimizable(); });
    query("is_minimized", [](const Window& w) { return w.is_minimized(); });
    query("is_resizable", [](const Window& w) { return w.is_resizable(); });
    query("is_visible", [](const Window& w) { return w.is_visible(); });
    query("scale_factor", [](const Window& w) { return w.scale_factor(); });
    query("theme", [](const Window& w) { return w.theme(); });
    query("title", [](const Window& w) { return w.title(); });
    query("current_monitor", [](const Window& w) { return w.current_monitor(); });
    query("primary_monitor", [](const Window& w) { return w.primary_monitor(); });
    query("available_monitors", [](const Window& w) { return w.available_monitors(); });
    query("cursor_position", [](const Window& w) { return w.cursor_position(); });
    commands()
        .on<PointArgs>("monitor_from_point",
                       [this](Call& call, PointArgs at) -> Result<std::optional<Monitor>> {
                         auto window = calling_window(call);
                         if (!window) return std::unexpected(window.error());
                         return (*window)->monitor_from_point(at.x, at.y);
                       })
        .on("get_all_windows", [this](Call&, NoArgs) { return Result<std::vector<std::string>>(runtime_.window_labels()); })
        .on("internal_toggle_maximize", [this](Call& call, NoArgs) -> Result<> {
          auto window = calling_window(call);
          if (!window) return std::unexpected(window.error());
          return (*window)->toggle_maximize();
        });
  }

 private:
  // Wraps a const window getter as an argument-less command whose result type is the getter's own,
  // so each getter must return a type that std::unexpected converts into; `ask` is copied into the
  // handler.
  template <class Query>
  void query(std::string name, Query ask) {
    commands().on(std::move(name), [this, ask](Call& call, NoArgs) -> decltype(ask(std::declval<const Window&>())) {
      auto window = calling_window(call);
      if (!window) return std::unexpected(window.error());
      return ask(**window);
    });
  }

  // Fails with the label in the message when the runtime has no window by that name.
  Result<Window*> calling_window(const Call& call) {
    Window* window = runtime_.window(call.invocation.window_label);
    if (window == nullptr) return fail("window not found: " + call.invocation.window_label);
    return window;
  }

  Runtime& runtime_;
};

}  // namespace

std::unique_ptr<Service> make_window_service(Runtime& runtime) { return std::make_unique<WindowService>(runtime); }

}  // namespace kiln::core
