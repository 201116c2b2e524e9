#include "window_flow.hpp"

#include <nlohmann/json.hpp>

namespace zt {
namespace {

constexpr kiln::LogicalSize signed_out_size{1200.0, 700.0};

kiln::Result<> replace_route(kiln::App& app, const char* route) {
  // The payload is built as text by to_json_text and parsed back, for example {"route":"/login"}.
  return app.emit("zumra://replace", nlohmann::json::parse(to_json_text({route})));
}

kiln::Result<> sign_in_window(kiln::App& app, kiln::Window& window, bool resizable, const char* route) {
  // The steps run in order and stop at the first failure, so no route is emitted for a window left
  // half changed.
  if (auto done = window.set_inner_size(signed_out_size); !done) return done;
  if (auto done = window.center(); !done) return done;
  if (auto done = window.set_resizable(resizable); !done) return done;
  return replace_route(app, route);
}

}  // namespace

std::string to_json_text(const RoutePayload& payload) { return nlohmann::json{{"route", payload.route}}.dump(); }

kiln::Result<> login(kiln::App& app, kiln::Window& window) { return sign_in_window(app, window, true, "/login"); }

kiln::Result<> logout(kiln::App& app, kiln::Window& window) { return sign_in_window(app, window, false, "/logout"); }

kiln::Result<> finalize_login(kiln::App& app, kiln::Window& window) {
  if (auto done = window.center(); !done) return done;
  if (auto done = window.set_resizable(true); !done) return done;
  if (auto done = window.set_decorations(true); !done) return done;
  return app.emit("zumra://authorized", nullptr);
}

}  // namespace zt
