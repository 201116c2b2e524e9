#pragma once

#include <string>
#include <string_view>

namespace kiln {

inline constexpr int fatal_exit_status = 101;

// The one fatal stop: writes "<what>: <error>" to standard error and ends the
// process with status 101. Inside an event-loop callback the stop is carried to
// the main thread first, so the loop is left the same way from anywhere.
[[noreturn]] void fatal_stop(std::string_view what, std::string_view error);

// A fatal stop caught by a FatalStopScope.
struct FatalError {
  std::string what;
  std::string error;
};

// While one lives on a thread, a fatal stop on that thread throws FatalError
// instead of ending the process, so the thread's owner decides how to end.
class FatalStopScope {
 public:
  FatalStopScope();
  ~FatalStopScope();
  FatalStopScope(const FatalStopScope&) = delete;
  FatalStopScope& operator=(const FatalStopScope&) = delete;
};

}  // namespace kiln
