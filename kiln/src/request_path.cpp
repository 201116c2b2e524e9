#include "request_path.hpp"

#include <algorithm>
#include <optional>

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

struct LeadByte {
  std::size_t continuation_count;
  // The second byte's range is narrower for some leads: that is what rules
  // out overlong forms, surrogates and code points past U+10FFFF.
  unsigned second_min;
  unsigned second_max;
};

std::optional<LeadByte> lead_byte(unsigned byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return LeadByte{1, 0x80, 0xBF};
  if (byte == 0xE0) return LeadByte{2, 0xA0, 0xBF};
  if (byte == 0xED) return LeadByte{2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return LeadByte{2, 0x80, 0xBF};
  if (byte == 0xF0) return LeadByte{3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return LeadByte{3, 0x80, 0xBF};
  if (byte == 0xF4) return LeadByte{3, 0x80, 0x8F};
  return std::nullopt;
}

// Each maximal invalid subsequence becomes one replacement character, the
// count that UTF-8 decoders with replacement produce.
std::string repair_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    if (first < 0x80) {
      text.push_back(bytes[i++]);
      continue;
    }
    const auto lead = lead_byte(first);
    std::size_t end = i + 1;
    for (std::size_t n = 0; lead && n < lead->continuation_count && end < bytes.size(); ++n, ++end) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      const unsigned min = n == 0 ? lead->second_min : 0x80;
      const unsigned max = n == 0 ? lead->second_max : 0xBF;
      if (next < min || next > max) break;
    }
    if (lead && end - i == lead->continuation_count + 1)
      text.append(bytes.substr(i, end - i));
    else
      text += replacement_character;
    i = end;
  }
  return text;
}

// Drops one whole character, so a path that did not start with "/" still
// stays valid UTF-8.
std::string_view without_first_character(std::string_view text) {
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
  return std::string(without_first_character(decoded));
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
