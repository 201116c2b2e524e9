/*
 * Writes log lines to standard error: debug lines only when KILN_LOG is exactly "debug", notices
 * always, with invalid UTF-8 repaired.
 */
#include "kiln/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kiln/utf8.hpp"

namespace kiln {
namespace {

bool debug_enabled() {
  // The variable is read once, on first use; later changes to it have no effect.
  static const bool enabled = [] {
    const char* level = std::getenv("KILN_LOG");
    return level != nullptr && std::string_view(level) == "debug";
  }();
  return enabled;
}

}  // namespace

void log_debug(std::string_view message) {
  if (!debug_enabled()) return;
  // One write per line keeps lines from several threads apart.
  std::string line = "[kiln debug] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void log_notice(std::string_view message) {
  std::string line = repair_utf8(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace kiln
