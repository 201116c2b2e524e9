#pragma once

#include <expected>
#include <string>

#include "kiln/config.hpp"

namespace zt {

inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;
inline constexpr const char* context_thread_name = "gen-app-context";

struct ContextThreadError {
  enum class Kind { spawn, failed } kind;
  std::string message;
};

// Runs `factory` on a named thread with an 8 MiB stack and joins it.
std::expected<kiln::AppContext, ContextThreadError> run_on_context_thread(kiln::AppContext (*factory)());

// The one line reporting a failed context, then status 101.
[[noreturn]] void report_context_failure(const std::string& detail);

}  // namespace zt
