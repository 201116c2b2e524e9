#include "kiln/builder.hpp"

#include <malloc.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::filesystem::path& program_path() {
  static std::filesystem::path path;
  return path;
}


void start_new_instance() {
  std::vector<char*> argv;
  for (auto& arg : arguments()) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (int error = posix_spawn(&child, executable_path().c_str(), nullptr, nullptr, argv.data(), environ); error != 0)
    fatal_stop("failed to restart the application", std::strerror(error));
}

}  // namespace

std::span<const std::string> process_arguments() { return arguments(); }

const std::filesystem::path& executable_path() { return program_path(); }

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

Builder& Builder::window_background(Colour colour) {
  window_background_ = colour;
  return *this;
}

Error Builder::run(AppContext context, std::unique_ptr<platform::Platform> backend) && {
  int status = 0;
  {
    Runtime runtime(BuilderParts{std::move(services_), std::move(setup_), std::move(invoke_handler_),
                                 std::move(window_event_handlers_), window_background_},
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
  std::error_code unreadable;
  program_path() = std::filesystem::read_symlink("/proc/self/exe", unreadable);
  if (unreadable) program_path() = "/proc/self/exe";
  main();
  return 0;
}

}  // namespace kiln
