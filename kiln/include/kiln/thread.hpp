#pragma once

namespace kiln {

// Stops a debug build at once when a main-thread-only function runs on
// another thread; release builds check nothing.
void require_main_thread(const char* function);

}  // namespace kiln
