/*
 * Maps a request address to a file path, and a file path to the key the asset provider looks up.
 * request_path strips the local origin, query, fragment and one trailing "/", percent-decodes,
 * passes the bytes through repair_utf8 and drops the leading character; asset_key then normalises
 * separators.
 */
#include "request_path.hpp"

#include <algorithm>
#include <optional>

#include "kiln/utf8.hpp"
#include "platform/platform.hpp"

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
    // A digit is read only inside the text: "%4" at the end and "%zz" each give the replacement
    // character; "%4z" consumes "%4" and keeps "z" as text.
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

// Drops one whole character, so a path that did not start with "/" still
// stays valid UTF-8.
std::string_view without_first_character(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx, so the loop steps past every byte of a multi-byte
  // first character.
  std::size_t end = 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return text.substr(end);
}

}  // namespace

std::string request_path(std::string_view url) {
  if (url.starts_with(platform::local_origin)) url.remove_prefix(platform::local_origin.size());
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = repair_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  // The local origin followed by "/assets/app.js?v=1" gives "assets/app.js"; decoded is non-empty
  // here, so dropping one character is valid.
  return std::string(without_first_character(decoded));
}

std::string asset_key(std::string_view path) {
  std::string key;
  for (std::size_t start = 0; start <= path.size();) {
    // "a//./b\c" splits into "a", "", ".", "b" and "c" and gives "/a/b/c"; a path with nothing
    // left gives "/".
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
