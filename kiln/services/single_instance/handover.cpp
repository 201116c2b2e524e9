/*
 * Builds and parses the hand-over record that carries a second start's working directory and
 * arguments to the first instance. encode_handover joins the text with bars and a closing zero,
 * then puts the tag and the text length in front of it. handover_text_length lets a reader size
 * the rest of a record from its header alone. decode_handover checks the sizes before the tag,
 * then splits the text back into directory and arguments.
 */
#include "single_instance/handover.hpp"

#include <iterator>

#include "kiln/utf8.hpp"

namespace kiln {
namespace {

// Writes the low byte first, so 1542 as a u64 becomes the bytes 06 06 00 00 00 00 00 00.
template <class T>
void put_le(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

template <class T>
T get_le(std::string_view bytes) {
  T value = 0;
  // Each byte goes through unsigned char so a byte of 0x80 or more is not sign-extended into the
  // higher bits.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

}  // namespace

std::string encode_handover(std::string_view cwd, std::span<const std::string> args) {
  std::string text(cwd);
  for (const auto& arg : args) text += '|' + arg;
  // The zero is counted in the length: cwd "/h" with args {"x"} gives the text "/h|x\0" of length
  // 5, and a record of 17 bytes.
  text += '\0';
  std::string record;
  record.reserve(handover_header_size + text.size());
  put_le<std::uint64_t>(record, handover_tag);
  put_le<std::uint32_t>(record, static_cast<std::uint32_t>(text.size()));
  return record + text;
}

Result<std::size_t> handover_text_length(std::string_view header) {
  const auto length = get_le<std::uint32_t>(header.substr(8));
  if (length > handover_max_text)
    return fail("hand-over record of " + std::to_string(length) + " bytes is over the limit of " +
                std::to_string(handover_max_text));
  return length;
}

Result<std::optional<Handover>> decode_handover(std::string_view record) {
  if (record.size() < handover_header_size) return fail("hand-over record is truncated");
  auto length = handover_text_length(record);
  if (!length) return std::unexpected(length.error());
  // The sizes are checked before the tag, so even a record of another tag must be whole and exact
  // to be answered.
  if (record.size() - handover_header_size < *length) return fail("hand-over record is truncated");
  if (record.size() - handover_header_size > *length) return fail("hand-over record has bytes past its text");
  if (get_le<std::uint64_t>(record) != handover_tag) return std::optional<Handover>{};

  std::string_view raw = record.substr(handover_header_size);
  raw = raw.substr(0, raw.find('\0'));
  const std::string text = repair_utf8(raw);
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const auto bar = text.find('|', start);
    // When bar is npos the count reaches past the end, so the last piece takes the rest of the
    // text.
    pieces.push_back(text.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // The loop always pushes at least one piece, so front() exists; an empty text gives cwd "" and
  // no arguments.
  Handover handover{.cwd = std::move(pieces.front()), .args = {}};
  handover.args.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  return handover;
}

}  // namespace kiln
