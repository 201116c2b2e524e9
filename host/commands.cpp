#include "commands.hpp"

#include <array>
#include <string_view>

#include "window_flow.hpp"

namespace zt {
namespace {

using Command = kiln::Result<> (*)(kiln::App&, kiln::Window&);

struct OwnCommand {
  std::string_view name;
  Command run;
};

constexpr std::array own_commands{
    OwnCommand{"login", login},
    OwnCommand{"logout", logout},
    OwnCommand{"finalize_login", finalize_login},
};

}  // namespace

bool invoke_handler(kiln::App& app, kiln::Invocation& call) {
  for (const auto& command : own_commands) {
    if (call.command.size() != command.name.size() || call.command != command.name) continue;
    kiln::Window* window = app.window(call.window_label);
    if (window == nullptr) {
      call.responder.reject("the calling window is gone: " + call.window_label);
      return true;
    }
    if (auto done = command.run(app, *window); done)
      call.responder.resolve(nullptr);
    else
      call.responder.reject(done.error().message);
    return true;
  }
  return false;
}

}  // namespace zt
