/*
 * Wires the host together: make_builder registers the services and handlers, build_context makes
 * the configuration on a separate thread, and start_host hands that context to the builder's run
 * loop. process_entry passes app_main to kiln::start, which runs it on the calling thread.
 */
#include "startup.hpp"

#include <memory>

#include "cli/cli_service.hpp"
#include "commands.hpp"
#include "config/generated_context.hpp"
#include "config/migrations.hpp"
#include "context_thread.hpp"
#include "deep_link/deep_link_service.hpp"
#include "kiln/fatal.hpp"
#include "nosleep/nosleep_service.hpp"
#include "process/process_service.hpp"
#include "second_instance.hpp"
#include "shell/shell_service.hpp"
#include "single_instance/single_instance_service.hpp"
#include "sql/sql_service.hpp"
#include "tray.hpp"
#include "updater/updater_service.hpp"
#include "window_events.hpp"

namespace zt {

kiln::Builder make_builder() {
  kiln::Builder builder;
  // The services are set up in this registration order when the builder runs; the single-instance
  // service gets handle_second_instance to call on later starts.
  builder.service("single-instance", std::make_unique<kiln::SingleInstanceService>(handle_second_instance))
      .service("shell", std::make_unique<kiln::ShellService>())
      .service("cli", std::make_unique<kiln::CliService>())
      .service("deep-link", std::make_unique<kiln::DeepLinkService>())
      .service("nosleep", std::make_unique<kiln::NoSleepService>())
      .service("process", std::make_unique<kiln::ProcessService>())
      .service("updater", std::make_unique<kiln::UpdaterService>(kiln::UpdaterOptions{}))
      .service("sql", std::make_unique<kiln::SqlService>(upload_state_migrations()))
      .setup(setup_tray)
      .invoke_handler(invoke_handler)
      .on_window_event(handle_window_event)
      .window_background(interface_background);
  return builder;
}

kiln::AppContext build_context(ContextFactory factory) {
  auto context = run_on_context_thread(factory);
  if (!context) {
    // Only a failed thread spawn goes through kiln::fatal_stop; a factory failure goes to
    // report_context_failure, which does not return.
    if (context.error().kind == ContextThreadError::Kind::spawn)
      kiln::fatal_stop("unable to create thread with 8MiB stack", context.error().message);
    report_context_failure(context.error().message);
  }
  return std::move(*context);
}

void start_host(ContextFactory factory) {
  kiln::Builder builder = make_builder();
  kiln::AppContext context = build_context(factory);
  kiln::Error error = std::move(builder).run(std::move(context));
  // run returns only when the application could not be built, so reaching this line always means
  // an error.
  kiln::fatal_stop("error while running application", error.message);
}

void app_main() { start_host(generated_context); }

int process_entry(int argc, char** argv) { return kiln::start(argc, argv, app_main); }

}  // namespace zt
