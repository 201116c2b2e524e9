#include "process/process_service.hpp"

#include <climits>
#include <cstdint>

#include "kiln/app.hpp"

namespace kiln {

bool ProcessService::invoke(App& app, std::string_view command, Invocation& call) {
  if (command == "exit") {
    const auto code = call.args.is_object() ? call.args.value("code", std::int64_t{0}) : std::int64_t{0};
    if (code < INT_MIN || code > INT_MAX) {
      call.responder.reject("invalid exit code");
      return true;
    }
    call.responder.resolve(nullptr);
    app.exit(static_cast<int>(code));
    return true;
  }
  if (command == "restart") {
    call.responder.resolve(nullptr);
    app.restart();
    return true;
  }
  return false;
}

}  // namespace kiln
