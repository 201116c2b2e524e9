#pragma once

#include <string_view>

namespace kiln {

// Writes a line to standard error, but only when the process was started with
// KILN_LOG=debug, so routine misses cost nothing in normal runs.
void log_debug(std::string_view message);

// Writes one line to standard error in every run, as valid UTF-8: for what
// the person who started the program must learn even when no window shows it.
void log_notice(std::string_view message);

}  // namespace kiln
