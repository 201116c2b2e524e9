/*
 * Turns close requests into hiding the window; other window events are left untouched.
 */
#include "window_events.hpp"

#include "kiln/fatal.hpp"

namespace zt {

void handle_window_event(kiln::App&, kiln::Window& window, kiln::WindowEvent& event) {
  if (event.kind != kiln::WindowEventKind::close_requested) return;
  if (auto hidden = window.hide(); !hidden) kiln::fatal_stop("unexpected error", hidden.error().message);
  // Set only after the hide succeeds; a failed hide stops the program instead.
  event.prevent_close = true;
}

}  // namespace zt
