/*
 * Converts test text to byte vectors and back, one char per byte, so embedded zero bytes survive a
 * round trip.
 */
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::testing {

inline std::vector<std::byte> bytes_of(std::string_view text) {
  const auto bytes = std::as_bytes(std::span(text));
  return {bytes.begin(), bytes.end()};
}

inline std::string text_of(const std::vector<std::byte>& bytes) {
  std::string text;
  for (auto b : bytes) text.push_back(static_cast<char>(b));
  return text;
}

}  // namespace kiln::testing
