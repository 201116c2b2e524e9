/*
 * Provides the "event" service, through which pages listen, stop listening and emit events. Each
 * command first checks the event name against a fixed alphabet and then hands the work to the
 * runtime. listen registers the page's handler under the calling webview's label. unlisten passes
 * that label with the eventId to the runtime. emit passes no target, while emit_to passes the
 * label the caller chose.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/core_services.hpp"
#include "kiln/command.hpp"
#include "runtime.hpp"

namespace kiln::core {
namespace {

// Event names stay within a small alphabet so they can never be mistaken for
// anything but a name.
bool valid_event_name(std::string_view name) {
  // An empty name is refused; "app:ready" and "file/saved" pass, while "a b" fails on the space.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Result<> check_name(const std::string& name) {
  if (!valid_event_name(name)) return fail("invalid event name: " + name);
  return {};
}

// handler is passed to the runtime together with the caller's webview label.
struct ListenArgs {
  std::string event;
  std::uint64_t handler = 0;
};
KILN_ARGS(ListenArgs, event, handler)

struct UnlistenArgs {
  std::string event;
  std::uint64_t eventId = 0;
};
KILN_ARGS(UnlistenArgs, event, eventId)

struct EmitArgs {
  std::string event;
  nlohmann::json payload;
};
KILN_ARGS(EmitArgs, event, payload)

struct EmitToArgs {
  std::string target;
  std::string event;
  nlohmann::json payload;
};
KILN_ARGS(EmitToArgs, target, event, payload)

class EventService final : public CommandService {
 public:
  explicit EventService(Runtime& runtime) {
    commands()
        .on<ListenArgs>("listen",
                        [&runtime](Call& call, ListenArgs args) -> Result<std::uint64_t> {
                          // A Result<std::uint64_t> cannot be built from a Result<>, so the error
                          // is wrapped again.
                          if (auto ok = check_name(args.event); !ok) return std::unexpected(ok.error());
                          return runtime.add_listener(std::move(args.event), call.invocation.webview_label,
                                                      args.handler);
                        })
        .on<UnlistenArgs>("unlisten",
                          [&runtime](Call& call, UnlistenArgs args) -> Result<> {
                            if (auto ok = check_name(args.event); !ok) return ok;
                            // The event name is checked but not passed on; removal goes by webview
                            // label and eventId alone.
                            runtime.remove_listener(call.invocation.webview_label, args.eventId);
                            return {};
                          })
        .on<EmitArgs>("emit",
                      [&runtime](Call&, EmitArgs args) -> Result<> {
                        if (auto ok = check_name(args.event); !ok) return ok;
                        return runtime.emit(args.event, args.payload);
                      })
        .on<EmitToArgs>("emit_to", [&runtime](Call&, EmitToArgs args) -> Result<> {
          if (auto ok = check_name(args.event); !ok) return ok;
          // Only the event name is checked; the target label goes to the runtime as given.
          return runtime.emit_to(args.target, args.event, args.payload);
        });
  }
};

}  // namespace

std::unique_ptr<Service> make_event_service(Runtime& runtime) { return std::make_unique<EventService>(runtime); }

}  // namespace kiln::core
