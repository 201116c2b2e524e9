#include "request_path.hpp"

#include <algorithm>
#include <optional>

#include "kiln/utf8.hpp"
#include "local_origin.hpp"

namespace kiln {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// A malformed escape ("%" with fewer than two hex digits) becomes one
// replacement character, like an invalid byte sequence.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      bytes.push_back(text[i++]);
      continue;
    }
    const auto high = i + 1 < text.size() ? hex_digit(text[i + 1]) : std::nullopt;
    const auto low = i + 2 < text.size() ? hex_digit(text[i + 2]) : std::nullopt;
    if (high && low) {
      bytes.push_back(static_cast<char>(*high * 16 + *low));
      i += 3;
    } else {
      bytes += replacement_character;
      i += high ? 2u : 1u;
    }
  }
  return bytes;
}

}  // namespace

std::optional<std::string> request_path(std::string_view url) {
  const auto rest = local_address_rest(url);
  if (!rest) return std::nullopt;
  std::string_view path = rest->substr(0, rest->find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = repair_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  // What is left after the host starts with "/", a whole character.
  return decoded.substr(1);
}

std::string asset_key(std::string_view path) {
  std::string key;
  for (std::size_t start = 0; start <= path.size();) {
    const auto end = std::min(path.find_first_of("/\\", start), path.size());
    const auto component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace kiln
