#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "kiln/result.hpp"

namespace kiln {

// Bounds on what a page may send in one call: deeper JSON would make every
// recursive walk over it (writing, copying) a stack overflow.
inline constexpr std::size_t max_call_bytes = std::size_t{64} << 20;
inline constexpr int max_call_depth = 64;

struct DecodedCall {
  std::string command;
  nlohmann::json args;  // an object, or null when none was sent
};

// Reads one call's body, {"cmd": name, "args": {...}}, within the bounds.
Result<DecodedCall> decode_call(std::string_view body);

// The deepest nesting of arrays and objects in JSON text, counted without
// recursion; stops counting once `limit` is passed.
int json_depth(std::string_view text, int limit);

}  // namespace kiln
