#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiln/result.hpp"

namespace kiln {

// The hand-over record a second start sends to the first instance, on the
// wire exactly as below (all integers little-endian):
//
//   offset 0   u64  data tag, 1542 for a hand-over
//   offset 8   u32  length of the text in bytes, its terminating zero included
//   offset 12  text working directory "|" argument 0 "|" argument 1 ... then 0x00
//
// Nothing in the text is escaped: a "|" inside the directory or an argument
// splits it on the receiving side. The receiver answers one byte, 1, once it
// has handled the record (or ignored a record of another tag).
inline constexpr std::uint64_t handover_tag = 1542;
inline constexpr std::size_t handover_header_size = 12;
// A command line on Linux holds at most 2 MiB (arguments and environment
// together); anything longer is not a second start of ours.
inline constexpr std::size_t handover_max_text = 2 * 1024 * 1024;
inline constexpr char handover_answer = 1;

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
  friend bool operator==(const Handover&, const Handover&) = default;
};

std::string encode_handover(std::string_view cwd, std::span<const std::string> args);

// The text length a header announces, or an error when it is over the limit.
// `header` holds at least handover_header_size bytes.
Result<std::size_t> handover_text_length(std::string_view header);

// Reads one whole record. Empty for a record of another tag (to be answered
// and ignored); an error for a truncated or oversized one. The text ends at
// its first zero byte, invalid UTF-8 becomes U+FFFD.
Result<std::optional<Handover>> decode_handover(std::string_view record);

}  // namespace kiln
