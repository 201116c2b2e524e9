/*
 * Stops the program on an unrecoverable error. Inside a FatalStopScope it throws FatalError
 * instead; otherwise it writes one report line to standard error and ends the process with
 * fatal_exit_status, on the main thread when called elsewhere and a poster is set.
 */
#include "kiln/fatal.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "main_thread.hpp"

namespace kiln {
namespace {

// Per thread, so a scope on one thread never turns another thread's stop into a throw.
thread_local int fatal_scopes = 0;

[[noreturn]] void end_process() {
  std::fflush(nullptr);
  std::_Exit(fatal_exit_status);
}

}  // namespace

FatalStopScope::FatalStopScope() { ++fatal_scopes; }
FatalStopScope::~FatalStopScope() { --fatal_scopes; }

void fatal_stop(std::string_view what, std::string_view error) {
  if (fatal_scopes > 0) throw FatalError{std::string(what), std::string(error)};
  std::string report;
  report.append(what);
  if (!error.empty()) report.append(": ").append(error);
  report.push_back('\n');
  // Standard output is flushed first so earlier output comes out before the report.
  std::fflush(stdout);
  (void)!::write(STDERR_FILENO, report.data(), report.size());

  if (!detail::on_main_thread() && detail::post_to_main_thread([] { end_process(); })) {
    // The main thread ends the process; this thread must not go on.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  end_process();
}

}  // namespace kiln
