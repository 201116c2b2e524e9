#include "kiln/builder.hpp"

#include <malloc.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kiln/fatal.hpp"

#include "main_thread.hpp"
#include "platform/platform.hpp"
#include "runtime.hpp"

namespace kiln {
namespace {

std::vector<std::string>& arguments() {
  static std::vector<std::string> args;
  return args;
}

// The system names a process after the file it was started from: spawned as
// "/proc/self/exe" the new instance would run as "exe". A file replaced on
// disk since the start reads "<path> (deleted)"; its path names the new one.
std::string own_executable() {
  std::array<char, 4096> path{};
  const ssize_t size = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (size <= 0) return "/proc/self/exe";
  std::string text(path.data(), static_cast<std::size_t>(size));
  constexpr std::string_view deleted = " (deleted)";
  if (text.ends_with(deleted)) text.resize(text.size() - deleted.size());
  return text;
}

void start_new_instance() {
  std::vector<char*> argv;
  for (auto& arg : arguments()) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const std::string executable = own_executable();
  if (int error = posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), environ); error != 0)
    fatal_stop("failed to restart the application", std::strerror(error));
}

}  // namespace

std::span<const std::string> process_arguments() { return arguments(); }

Builder& Builder::service(std::string name, std::unique_ptr<Service> service) {
  services_.push_back({std::move(name), std::move(service)});
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_handlers_.push_back(std::move(handler));
  return *this;
}

Error Builder::run(AppContext context, std::unique_ptr<platform::Platform> backend) && {
  int status = 0;
  {
    Runtime runtime(BuilderParts{std::move(services_), std::move(setup_), std::move(invoke_handler_),
                                 std::move(window_event_handlers_)},
                    std::move(context), std::move(backend), arguments());
    if (auto built = runtime.build(); !built) return built.error();
    status = runtime.run();
    if (runtime.restart_requested()) start_new_instance();
  }
  std::fflush(nullptr);
  std::exit(status);
}

int start(int argc, char** argv, void (*main)()) {
  detail::mark_main_thread();
  // Every request of an embedded file is decoded into a new buffer, and glibc
  // hands freed blocks of several MB back to the kernel, so each request of a
  // large file faulted in fresh pages: a 6 MB image reached the page in 95 ms
  // instead of 60. Below 32 MB blocks now come from the heap, which keeps up
  // to 64 MB of freed space for the next request.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  arguments().assign(argv, argv + argc);
  main();
  return 0;
}

}  // namespace kiln
