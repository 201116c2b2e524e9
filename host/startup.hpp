#pragma once

#include "kiln/builder.hpp"
#include "kiln/config.hpp"

namespace zt {

using ContextFactory = kiln::AppContext (*)();

// The interface's background (--color-bg of its style sheet): the window
// shows it until the first page paints.
inline constexpr kiln::Colour interface_background{0x11, 0x13, 0x18, 0xff};

// The registration set: the eight host services in order, then the setup
// hook, the command handler and the window-event handler.
kiln::Builder make_builder();

// Builds the configuration value on a thread of its own with an 8 MiB stack
// and waits for it. Any failure ends the process with status 101.
kiln::AppContext build_context(ContextFactory factory);

// The whole start-up: registration, context, then the application's loop.
void start_host(ContextFactory factory);

void app_main();
int process_entry(int argc, char** argv);

}  // namespace zt
