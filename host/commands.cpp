/*
 * Dispatches the program's own commands by exact name against a fixed table of three, runs each
 * against the window that made the call, and answers through the call's responder; false means the
 * name is not one of these.
 */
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

kiln::Result<> run_on_calling_window(kiln::App& app, const kiln::Invocation& call, Command run) {
  kiln::Window* window = app.window(call.window_label);
  // The window is looked up by label when the call is handled, so a closed window becomes a
  // failure answer.
  if (window == nullptr) return kiln::fail("the calling window is gone: " + call.window_label);
  return run(app, *window);
}

}  // namespace

bool invoke_handler(kiln::App& app, kiln::Invocation& call) {
  for (const auto& command : own_commands) {
    if (call.command.size() != command.name.size() || call.command != command.name) continue;
    call.responder.answer(kiln::detail::to_answer(run_on_calling_window(app, call, command.run)));
    return true;
  }
  return false;
}

}  // namespace zt
