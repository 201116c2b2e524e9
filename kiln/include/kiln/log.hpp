#pragma once

#include <string_view>

namespace kiln {

// Writes a line to standard error, but only when the process was started with
// KILN_LOG=debug, so routine misses cost nothing in normal runs.
void log_debug(std::string_view message);

}  // namespace kiln
