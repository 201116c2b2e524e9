#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at its first NUL into two parts; the second is empty without one.
inline std::pair<std::string_view, std::string_view> split_once(std::string_view input) {
  const auto cut = input.find('\0');
  if (cut == std::string_view::npos) return {input, {}};
  return {input.substr(0, cut), input.substr(cut + 1)};
}

// A broken promise of the code under test: stops the run so the input is kept.
inline void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace fuzz
