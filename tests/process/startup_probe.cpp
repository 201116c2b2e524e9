// Runs one start-up failure for real, so its output and status can be checked
// from outside the process.
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kiln/builder.hpp"
#include "kiln/fatal.hpp"
#include "startup.hpp"

namespace {

kiln::AppContext context_with_fatal_stop() { kiln::fatal_stop("invalid package version", "unexpected end of text"); }

kiln::AppContext context_that_throws() { throw std::runtime_error("no window record"); }

void exhaust_memory() {
  // A plain call, unlike a new-expression, may not be elided.
  void* block = ::operator new(std::size_t{1} << 62);
  ::operator delete(block);
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "context-fatal") == 0) zt::build_context(context_with_fatal_stop);
  if (std::strcmp(mode, "context-throws") == 0) zt::build_context(context_that_throws);
  if (std::strcmp(mode, "out-of-memory") == 0) exhaust_memory();
  if (std::strcmp(mode, "fatal-from-worker") == 0) {
    return kiln::start(argc, argv, [] {
      std::thread([] { kiln::fatal_stop("worker", "gave up"); }).join();
    });
  }
  return 3;
}
