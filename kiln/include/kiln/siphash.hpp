#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiln {

struct Hash128 {
  std::uint64_t low;   // the first output word
  std::uint64_t high;  // the second output word
};

// SipHash with C compression and D finalisation rounds; the 64-bit output and
// the 128-bit output are different functions, not truncations of each other.
// Instantiated for 1-3 (what the framework uses) and 2-4 (the published
// reference, which is how the rounds are tested).
template <unsigned C, unsigned D>
std::uint64_t siphash_64(std::uint64_t k0, std::uint64_t k1, std::span<const std::byte> data);
template <unsigned C, unsigned D>
Hash128 siphash_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::byte> data);

extern template std::uint64_t siphash_64<1, 3>(std::uint64_t, std::uint64_t, std::span<const std::byte>);
extern template std::uint64_t siphash_64<2, 4>(std::uint64_t, std::uint64_t, std::span<const std::byte>);
extern template Hash128 siphash_128<1, 3>(std::uint64_t, std::uint64_t, std::span<const std::byte>);
extern template Hash128 siphash_128<2, 4>(std::uint64_t, std::uint64_t, std::span<const std::byte>);

inline Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::byte> data) {
  return siphash_128<1, 3>(k0, k1, data);
}

inline Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view text) {
  return siphash13_128(k0, k1, std::as_bytes(std::span(text)));
}

}  // namespace kiln
