/*
 * Computes keyed SipHash over a byte span, with C rounds per 8-byte block and D finalisation
 * rounds, giving a 64-bit or a 128-bit result. absorb does the shared work: it seeds the four-word
 * state from the two key words and mixes in each little-endian block and a final length-tagged
 * block. The two front ends then run the finalisation rounds and fold the state to one word, and
 * the 128-bit form does that twice. Only the 1-3 and 2-4 round counts are compiled here.
 */
#include "kiln/siphash.hpp"

#include <bit>
#include <cstring>

namespace kiln {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  template <unsigned Rounds>
  void rounds() {
    for (unsigned i = 0; i < Rounds; ++i) round();
  }

  std::uint64_t word() const { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t load_le64(const std::byte* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // Reading every block as little-endian gives the same hash for the same bytes on any host.
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

// Runs initialisation and compression; leaves the state ready for finalisation.
template <unsigned C>
SipState absorb(std::uint64_t k0, std::uint64_t k1, std::span<const std::byte> data, bool wide) {
  SipState s{k0 ^ 0x736f6d6570736575, k1 ^ 0x646f72616e646f6d, k0 ^ 0x6c7967656e657261, k1 ^ 0x7465646279746573};
  if (wide) s.v1 ^= 0xee;
  const std::size_t whole = data.size() - data.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    const std::uint64_t m = load_le64(data.data() + at);
    s.v3 ^= m;
    s.rounds<C>();
    s.v0 ^= m;
  }
  // The top byte holds the length modulo 256 and the low bytes hold the 0 to 7 leftover bytes;
  // e.g. 11 bytes give whole = 8, bytes 8 to 10 in bits 0 to 23 and 11 in the top byte. An empty
  // span still makes one block.
  std::uint64_t last = static_cast<std::uint64_t>(data.size()) << 56;
  for (std::size_t i = whole; i < data.size(); ++i)
    last |= static_cast<std::uint64_t>(std::to_integer<std::uint8_t>(data[i])) << (8 * (i - whole));
  s.v3 ^= last;
  s.rounds<C>();
  s.v0 ^= last;
  s.v2 ^= wide ? 0xee : 0xff;
  return s;
}

}  // namespace

template <unsigned C, unsigned D>
std::uint64_t siphash_64(std::uint64_t k0, std::uint64_t k1, std::span<const std::byte> data) {
  SipState s = absorb<C>(k0, k1, data, false);
  s.rounds<D>();
  return s.word();
}

template <unsigned C, unsigned D>
Hash128 siphash_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::byte> data) {
  SipState s = absorb<C>(k0, k1, data, true);
  s.rounds<D>();
  const std::uint64_t low = s.word();
  // The second word comes from further rounds after another change to v1, so the two halves
  // differ.
  s.v1 ^= 0xdd;
  s.rounds<D>();
  return {low, s.word()};
}

template std::uint64_t siphash_64<1, 3>(std::uint64_t, std::uint64_t, std::span<const std::byte>);
template std::uint64_t siphash_64<2, 4>(std::uint64_t, std::uint64_t, std::span<const std::byte>);
template Hash128 siphash_128<1, 3>(std::uint64_t, std::uint64_t, std::span<const std::byte>);
template Hash128 siphash_128<2, 4>(std::uint64_t, std::uint64_t, std::span<const std::byte>);

}  // namespace kiln
