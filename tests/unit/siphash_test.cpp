#include "kiln/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Key 00 01 .. 0f, message of length n = 00 01 .. (n-1). The 2-4 numbers are
// the published reference vectors; the 1-3 numbers come from the plain Python
// model in tools/embed/siphash_vectors.py, which reproduces the 2-4 ones.
struct Vector {
  std::size_t length;
  std::uint64_t word0;
  std::uint64_t word1;  // 128-bit output only
};

constexpr std::array<Vector, 7> siphash24_64{{{0, 0x726fdb47dd0e0e31, 0},
                                              {1, 0x74f839c593dc67fd, 0},
                                              {7, 0xab0200f58b01d137, 0},
                                              {8, 0x93f5f5799a932462, 0},
                                              {15, 0xa129ca6149be45e5, 0},
                                              {16, 0x3f2acc7f57c29bdb, 0},
                                              {63, 0x958a324ceb064572, 0}}};

constexpr std::array<Vector, 7> siphash24_128{{{0, 0xe6a825ba047f81a3, 0x930255c71472f66d},
                                               {1, 0x44af996bd8c187da, 0x45fc229b11597634},
                                               {7, 0x53c1dbd8beebf1a1, 0x3982f01fa64ab8c0},
                                               {8, 0x61f55862baa9623b, 0xb49714f364e2830f},
                                               {15, 0x11a8b03399e99354, 0xd9c3cf970fec087e},
                                               {16, 0xbb54b067caa4e26e, 0x77052385bf1533fd},
                                               {63, 0x4a83502f77d15051, 0x7cbd3f979a063e50}}};

constexpr std::array<Vector, 7> siphash13_64{{{0, 0xabac0158050fc4dc, 0},
                                              {1, 0xc9f49bf37d57ca93, 0},
                                              {7, 0xd3927d989bb11140, 0},
                                              {8, 0x369095118d299a8e, 0},
                                              {15, 0xd320d86d2a519956, 0},
                                              {16, 0xcc4fdd1a7d908b66, 0},
                                              {63, 0x9d199062b7bbb3a8, 0}}};

constexpr std::array<Vector, 7> siphash13_128{{{0, 0xbea58827b2bc7ee7, 0x013030dd6adb62fd},
                                               {1, 0xa8edd36004376ffc, 0x63f02f2bcc73055e},
                                               {7, 0xc3e0aaf223b98410, 0x77ab4808c82e2fa6},
                                               {8, 0xb4dae3d5e1fe12aa, 0x99c7f935ab164f72},
                                               {15, 0x6c52bdb205557ec1, 0x09017e1eeccd2129},
                                               {16, 0xeb8e511557d9a8d0, 0x93179e3df8b013b5},
                                               {63, 0x6f42fe4ee300584c, 0xad6052a70a6b9f07}}};

constexpr std::uint64_t k0 = 0x0706050403020100;
constexpr std::uint64_t k1 = 0x0f0e0d0c0b0a0908;

std::vector<std::byte> message(std::size_t length) {
  std::vector<std::byte> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::byte>(i);
  return bytes;
}

TEST(SipHash, TwoFourSixtyFourBitMatchesReferenceVectors) {
  for (const Vector& v : siphash24_64)
    EXPECT_EQ((kiln::siphash_64<2, 4>(k0, k1, message(v.length))), v.word0) << "length " << v.length;
}

TEST(SipHash, TwoFourOneTwentyEightBitMatchesReferenceVectors) {
  for (const Vector& v : siphash24_128) {
    const kiln::Hash128 h = kiln::siphash_128<2, 4>(k0, k1, message(v.length));
    EXPECT_EQ(h.low, v.word0) << "length " << v.length;
    EXPECT_EQ(h.high, v.word1) << "length " << v.length;
  }
}

TEST(SipHash, OneThreeSixtyFourBitMatchesModel) {
  for (const Vector& v : siphash13_64)
    EXPECT_EQ((kiln::siphash_64<1, 3>(k0, k1, message(v.length))), v.word0) << "length " << v.length;
}

TEST(SipHash, OneThreeOneTwentyEightBitMatchesModel) {
  for (const Vector& v : siphash13_128) {
    const kiln::Hash128 h = kiln::siphash13_128(k0, k1, message(v.length));
    EXPECT_EQ(h.low, v.word0) << "length " << v.length;
    EXPECT_EQ(h.high, v.word1) << "length " << v.length;
  }
}

TEST(SipHash, TextOverloadHashesTheSameBytes) {
  const std::string_view text("\x00\x01\x02\x03\x04\x05\x06", 7);
  const kiln::Hash128 h = kiln::siphash13_128(k0, k1, text);
  EXPECT_EQ(h.low, 0xc3e0aaf223b98410u);
  EXPECT_EQ(h.high, 0x77ab4808c82e2fa6u);
}

}  // namespace
