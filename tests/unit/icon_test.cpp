/*
 * Tests zt::icon::rgba_from_ico against Windows icon files built byte by byte here, and checks the
 * default icon linked into the program against the project's icon file. icon_file lays out the
 * icon directory and its images, bitmap makes each 32-bit image, and pixel with expected_rgba give
 * the 16x16 pattern the reader must return as top-down RGBA. Broken files come from damaging a
 * good two-image file at known offsets and matching part of the error message.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "ico_reader.hpp"

// Start and end of the default icon's pixel bytes linked into the program; linked_icon spans the
// bytes between them.
extern "C" const unsigned char zt_default_icon_rgba[];
extern "C" const unsigned char zt_default_icon_rgba_end[];

namespace {

using Bytes = std::vector<std::byte>;

// Appends value as width bytes, lowest first; bytes of value beyond width are dropped.
void put(Bytes& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

// Replaces the four bytes starting at at with value, lowest first; file must already hold them.
void overwrite_u32(Bytes& file, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) file[at + i] = static_cast<std::byte>(value >> (8 * i));
}

// Different in every channel of every pixel, so any mix-up of rows or
// channels changes the output.
std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) {
  const auto index = static_cast<std::uint8_t>(y * 16 + x);
  return {index, static_cast<std::uint8_t>(255 - index), static_cast<std::uint8_t>(x * 16 + y),
          static_cast<std::uint8_t>(y * 17)};
}

// 16 rows of 16 pixels, top row first, four bytes each: 1024 bytes.
std::vector<std::uint8_t> expected_rgba() {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      for (auto channel : pixel(x, y)) rgba.push_back(channel);
    }
  }
  return rgba;
}

// A 32-bit icon bitmap as Windows stores it: bottom row first, BGRA, then
// an all-zero AND mask.
Bytes bitmap(std::uint32_t size) {
  Bytes out;
  // The header's leading fields: header size 40, width, twice the height for image plus mask, one
  // plane and 32 bits per pixel; the resize then zero-fills to 40 bytes, leaving compression 0.
  for (auto [value, width] : {std::pair{40U, 4}, {size, 4}, {2 * size, 4}, {1U, 2}, {32U, 2}}) {
    put(out, value, width);
  }
  out.resize(40);
  // Counts row down from size - 1 to 0 so the bottom row is written first; only the 16-pixel image
  // carries the pattern, any other size is all zero bytes.
  for (std::uint32_t row = size; row-- > 0;) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const auto [r, g, b, a] = size == 16 ? pixel(x, row) : std::array<std::uint8_t, 4>{};
      for (auto channel : {b, g, r, a}) out.push_back(std::byte{channel});
    }
  }
  // Each mask row is one bit per pixel rounded up to 4 bytes: for 16 pixels (16 + 31) / 32 * 4 =
  // 4, times 16 rows = 64, so bitmap(16) is 40 + 1024 + 64 = 1128 bytes.
  out.resize(out.size() + (size + 31) / 32 * 4 * size);
  return out;
}

struct Entry {
  std::uint32_t side;
  std::uint32_t bits;
  Bytes data;
};

Bytes icon_file(const std::vector<Entry>& entries) {
  Bytes out;
  put(out, 0, 2);
  put(out, 1, 2);
  put(out, static_cast<std::uint32_t>(entries.size()), 2);
  // Images begin after the 6-byte header and one 16-byte entry per image, and follow one another
  // in entry order.
  auto offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const auto& entry : entries) {
    // Width and height bytes, then colour count and reserved as one zero pair, one plane and the
    // bit count.
    for (auto [value, width] : {std::pair{entry.side, 1}, {entry.side, 1}, {0U, 2}, {1U, 2},
                                {entry.bits, 2}}) {
      put(out, value, width);
    }
    put(out, static_cast<std::uint32_t>(entry.data.size()), 4);
    put(out, offset, 4);
    offset += static_cast<std::uint32_t>(entry.data.size());
  }
  for (const auto& entry : entries) out.insert(out.end(), entry.data.begin(), entry.data.end());
  return out;
}

Bytes png_like() {
  Bytes out;
  // The eight-byte PNG signature, padded with zeros to 64 bytes.
  for (unsigned char c : std::to_array<unsigned char>({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) {
    out.push_back(std::byte{c});
  }
  out.resize(64);
  return out;
}

TEST(IcoReader, TurnsBottomUpBgraIntoTopDownRgba) {
  const auto rgba = zt::icon::rgba_from_ico(icon_file({{16, 32, bitmap(16)}}), 16);
  ASSERT_TRUE(rgba.has_value()) << rgba.error().message;
  EXPECT_EQ(*rgba, expected_rgba());
}

TEST(IcoReader, PicksThe16PixelBmpAmongOtherImages) {
  // The reader must pass over the 32x32 image, the 8-bit 16x16 entry and the 16x16 entry holding
  // PNG bytes, and return only the last entry's pixels.
  const auto file = icon_file({{32, 32, bitmap(32)},
                               {16, 8, Bytes(40 + 256 + 64 + 1024)},
                               {16, 32, png_like()},
                               {16, 32, bitmap(16)}});
  const auto rgba = zt::icon::rgba_from_ico(file, 16);
  ASSERT_TRUE(rgba.has_value()) << rgba.error().message;
  EXPECT_EQ(*rgba, expected_rgba());
}

TEST(IcoReader, RefusesBrokenFiles) {
  // Entries at 6 (16x16: sides, bits at 12, length at 14, offset at 18) and
  // 22 (32x32); the 16x16 bitmap header starts at 38.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"empty", [](Bytes& f) { f.clear(); }, "not a Windows icon"},
      {"cursor, not icon", [](Bytes& f) { f[2] = std::byte{2}; }, "not a Windows icon"},
      {"directory cut short", [](Bytes& f) { f.resize(30); }, "ends inside"},
      {"cut inside the 16x16 image", [](Bytes& f) { f.resize(38 + 500); }, "outside the file"},
      {"cut inside another image", [](Bytes& f) { f.pop_back(); }, "outside the file"},
      {"offset past the end", [](Bytes& f) { overwrite_u32(f, 18, 0xfffffff0); }, "outside the file"},
      {"length past the end", [](Bytes& f) { overwrite_u32(f, 14, 0xffffffff); }, "outside the file"},
      {"only 32x32", [](Bytes& f) { f[6] = f[7] = std::byte{32}; }, "no 16x16"},
      {"8 bits in directory", [](Bytes& f) { f[12] = std::byte{8}; }, "no 16x16"},
      {"stored as PNG", [](Bytes& f) { std::ranges::copy(png_like(), f.begin() + 38); }, "no 16x16"},
      {"header size 108", [](Bytes& f) { f[38] = std::byte{108}; }, "header size"},
      {"width 32 in header", [](Bytes& f) { f[38 + 4] = std::byte{32}; }, "wide"},
      {"height without mask", [](Bytes& f) { f[38 + 8] = std::byte{16}; }, "high"},
      {"24 bits in header", [](Bytes& f) { f[38 + 14] = std::byte{24}; }, "bits per pixel"},
      {"bitfield compression", [](Bytes& f) { f[38 + 16] = std::byte{3}; }, "compression"},
      {"length short of the pixels", [](Bytes& f) { overwrite_u32(f, 14, 40 + 1000); }, "needs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = icon_file({{16, 32, bitmap(16)}, {32, 32, bitmap(32)}});
    // Each case damages a fresh copy of the same file, whose 16x16 image of 1128 bytes starts at
    // 38 with the 32x32 image after it; dropping only the last byte of the 32x32 image still
    // fails, so every entry's range is checked, and a length of 1040 is 24 short of the 40 + 1024
    // the header's pixels need.
    c.damage(file);
    const auto rgba = zt::icon::rgba_from_ico(file, 16);
    ASSERT_FALSE(rgba.has_value());
    EXPECT_NE(rgba.error().message.find(c.message), std::string::npos) << rgba.error().message;
  }
}

std::span<const unsigned char> linked_icon() {
  return {zt_default_icon_rgba, zt_default_icon_rgba_end};
}

// Read the project's icon file here by hand, so a fault in the tool cannot
// hide itself by being on both sides of the comparison.
std::vector<unsigned char> decode_16px_icon(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
  auto le = [&](std::size_t at, int width) {
    std::size_t value = 0;
    // Builds the value from the highest byte down so the byte at at ends lowest; at() throws on a
    // short file instead of reading past it.
    for (int i = width; i-- > 0;) value = value << 8 | file.at(at + static_cast<std::size_t>(i));
    return value;
  };
  // The image count is the two bytes at offset 4, and entries are 16 bytes each from offset 6.
  for (std::size_t entry = 6; entry < 6 + 16 * le(4, 2); entry += 16) {
    // Takes the first entry 16 pixels wide whose directory entry gives 32 bits per pixel.
    if (le(entry, 1) != 16 || le(entry + 6, 2) != 32) continue;
    // Pixels start after a 40-byte header at the offset stored in the entry.
    const std::size_t pixels = le(entry + 12, 4) + 40;
    std::vector<unsigned char> rgba;
    // Rows are 16 * 4 = 64 bytes stored bottom first, so row 15 is read first; BGRA becomes RGBA
    // by taking bytes 2, 1, 0 and then 3.
    for (std::size_t row = 16; row-- > 0;) {
      for (std::size_t at = pixels + row * 64; at < pixels + row * 64 + 64; at += 4) {
        for (std::size_t channel : {2U, 1U, 0U, 3U}) rgba.push_back(file.at(at + channel));
      }
    }
    return rgba;
  }
  // Empty when no entry fits, which the size assertion in the test reports.
  return {};
}

TEST(DefaultIcon, LinkedBytesAreTheIconFiles16PixelImage) {
  const auto linked = linked_icon();
  // 1024 bytes: 16 by 16 pixels of four bytes each.
  ASSERT_EQ(linked.size(), 1024U);
  const auto decoded = decode_16px_icon(ZT_ICON_FILE);
  ASSERT_EQ(decoded.size(), 1024U) << "no 16x16 32-bit image in " << ZT_ICON_FILE;
  EXPECT_TRUE(std::ranges::equal(linked, decoded));
}

TEST(DefaultIcon, HasTransparentCornersAndSoftEdges) {
  const auto linked = linked_icon();
  ASSERT_EQ(linked.size(), 1024U);
  // Pixels 0, 15, 240 and 255 are the four corners of a 16x16 image, and byte 3 of each pixel is
  // alpha.
  for (std::size_t corner : {0U, 15U, 240U, 255U}) EXPECT_EQ(linked[corner * 4 + 3], 0) << corner;
  std::size_t partly_transparent = 0;
  for (std::size_t i = 3; i < linked.size(); i += 4) {
    if (linked[i] > 0 && linked[i] < 255) ++partly_transparent;
  }
  EXPECT_GT(partly_transparent, 0U);
}

}  // namespace
