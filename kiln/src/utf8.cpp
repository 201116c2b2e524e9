/*
 * Turns arbitrary bytes into well-formed UTF-8. ASCII bytes and complete, valid multi-byte
 * sequences are copied unchanged, and each invalid stretch becomes one replacement character. For
 * each lead byte, lead_byte gives how many continuation bytes follow and the allowed range of the
 * first one. Bytes it rejects, such as lone continuation bytes, are replaced one at a time.
 */
#include "kiln/utf8.hpp"

#include <optional>

namespace kiln {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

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

}  // namespace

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
    // The loop stops at the first byte outside its range without taking it, so that byte starts
    // the next sequence; e.g. E2 82 41 gives one replacement for E2 82, and 41 is then copied as
    // ASCII.
    for (std::size_t n = 0; lead && n < lead->continuation_count && end < bytes.size(); ++n, ++end) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      const unsigned min = n == 0 ? lead->second_min : 0x80;
      const unsigned max = n == 0 ? lead->second_max : 0xBF;
      if (next < min || next > max) break;
    }
    // A sequence cut short by the end of input also fails this count, so a trailing lone E2
    // becomes one replacement.
    if (lead && end - i == lead->continuation_count + 1)
      text.append(bytes.substr(i, end - i));
    else
      text += replacement_character;
    i = end;
  }
  return text;
}

}  // namespace kiln
