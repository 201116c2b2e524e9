#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kiln/app.hpp"
#include "kiln/config.hpp"
#include "kiln/invocation.hpp"
#include "kiln/result.hpp"
#include "kiln/service.hpp"
#include "kiln/window.hpp"

namespace kiln {

namespace platform {
class Platform;
}

using SetupHook = std::function<Result<>(App&)>;
// Receives each call of the program's own commands; returns false, without
// answering, for a name it does not know.
using CommandHandler = std::function<bool(App&, Invocation&)>;
using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;

class Builder {
 public:
  Builder& service(std::string name, std::unique_ptr<Service> service);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);
  Builder& on_window_event(WindowEventHandler handler);
  // What a window without a background colour of its own shows until its page
  // paints: the page's own background, so no other colour flashes first.
  Builder& window_background(Colour colour);
  const std::optional<Colour>& window_background() const { return window_background_; }

  // Sets the services up in registration order and runs the event loop on
  // this thread; the process then ends with the exit status. Returns only if
  // the application could not be built.
  Error run(AppContext context) &&;
  // The same over a given backend.
  Error run(AppContext context, std::unique_ptr<platform::Platform> backend) &&;

  struct Registration {
    std::string name;
    std::unique_ptr<Service> service;
  };
  const std::vector<Registration>& services() const { return services_; }

 private:
  std::vector<Registration> services_;
  SetupHook setup_;
  CommandHandler invoke_handler_;
  std::vector<WindowEventHandler> window_event_handlers_;
  std::optional<Colour> window_background_;
};

// The arguments the process was started with, argument 0 first.
std::span<const std::string> process_arguments();

// The path of the program file this process was started from, read when it
// started: an update renamed over that path leaves /proc/self/exe pointing at
// the old, deleted file, while a restart must start the new one.
const std::filesystem::path& executable_path();

// The process start routine: records the arguments and the main thread, sets
// glibc's malloc thresholds (large served files reuse heap pages instead of
// fresh mappings), and runs `main` on this thread.
// Returns 0 when `main` returns.
int start(int argc, char** argv, void (*main)());

}  // namespace kiln
