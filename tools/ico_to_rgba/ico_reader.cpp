/*
 * Extracts one square 32-bit BMP image from a Windows icon file and converts it to top-down RGBA.
 * rgba_from_ico checks the six-byte directory header. find_bitmap then bounds-checks every
 * directory entry and picks the first matching bitmap, and check_bitmap_header confirms the
 * 40-byte bitmap header and the data length. After that, rows are flipped and channels reordered.
 * All reads are little-endian, and each caller establishes the bounds before reading.
 */
#include "ico_reader.hpp"

#include <array>
#include <optional>
#include <string>

namespace zt::icon {
namespace {

// The directory header holds three two-byte fields: a reserved word, the type and the image count.
constexpr std::size_t directory_size = 6;
// In each entry, the width byte is at 0, the height byte at 1, the bit count at 6, the data length
// at 8 and the data offset at 12.
constexpr std::size_t entry_size = 16;
constexpr std::uint32_t bitmap_header_size = 40;
constexpr std::uint32_t bi_rgb = 0;
constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Little-endian reads; callers have checked the bounds.
std::uint32_t read_u8(std::span<const std::byte> data, std::size_t at) {
  return std::to_integer<std::uint32_t>(data[at]);
}

std::uint32_t read_u16(std::span<const std::byte> data, std::size_t at) {
  // Example: bytes 0x34, 0x12 give 0x1234.
  return read_u8(data, at) | read_u8(data, at + 1) << 8U;
}

std::uint32_t read_u32(std::span<const std::byte> data, std::size_t at) {
  return read_u16(data, at) | read_u16(data, at + 2) << 16U;
}

bool starts_with_png(std::span<const std::byte> image) {
  if (image.size() < png_signature.size()) return false;
  for (std::size_t i = 0; i < png_signature.size(); ++i) {
    if (read_u8(image, i) != png_signature[i]) return false;
  }
  return true;
}

std::string dimensions(std::uint32_t size) {
  return std::to_string(size) + "x" + std::to_string(size);
}

// The data of the first `size` x `size` entry that is a 32-bit BMP. PNG entries
// are passed over. Every entry must lie inside the file, so a truncated icon
// fails the build even when the wanted image survived.
kiln::Result<std::span<const std::byte>> find_bitmap(std::span<const std::byte> file,
                                                     std::uint32_t size) {
  const std::uint32_t count = read_u16(file, 4);
  // Example: a count of 3 needs 6 + 48 = 54 bytes. The count is at most 65535, so the product
  // stays small.
  if (file.size() < directory_size + entry_size * count) {
    return kiln::fail("icon directory lists " + std::to_string(count) +
                      " images but the file ends inside it");
  }
  const std::uint32_t stored_side = size == 256 ? 0 : size;  // 0 stands for 256
  std::optional<std::span<const std::byte>> found;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = directory_size + entry_size * i;
    const std::uint32_t length = read_u32(file, entry + 8);
    const std::uint32_t offset = read_u32(file, entry + 12);
    // The offset is compared against size minus length rather than adding the two, so a huge
    // offset cannot wrap around. Length is tested first so that subtraction cannot go below zero.
    if (length > file.size() || offset > file.size() - length) {
      return kiln::fail("image " + std::to_string(i) + " lies outside the file (offset " +
                        std::to_string(offset) + ", " + std::to_string(length) + " bytes)");
    }
    const auto image = file.subspan(offset, length);
    // The !found test keeps the first match, but the loop still runs on so that later entries are
    // bounds-checked too. A PNG entry can carry the same width, height and bit count, hence the
    // signature test.
    if (!found && read_u8(file, entry) == stored_side && read_u8(file, entry + 1) == stored_side &&
        read_u16(file, entry + 6) == 32 && !starts_with_png(image)) {
      found = image;
    }
  }
  if (!found) return kiln::fail("no " + dimensions(size) + " 32-bit BMP image in the icon");
  return *found;
}

kiln::Result<> check_bitmap_header(std::span<const std::byte> image, std::uint32_t size) {
  if (image.size() < bitmap_header_size) return kiln::fail("image is shorter than its header");
  const auto header_size = read_u32(image, 0);
  const auto width = read_u32(image, 4);
  const auto height = read_u32(image, 8);  // colour rows plus mask rows
  const auto bits = read_u16(image, 14);
  const auto compression = read_u32(image, 16);
  if (header_size != bitmap_header_size) {
    return kiln::fail("bitmap header size is " + std::to_string(header_size) + ", expected 40");
  }
  // Example: for size 16, the header must say 16 wide and 32 high.
  if (width != size || height != 2 * size) {
    return kiln::fail("bitmap is " + std::to_string(width) + " wide and " +
                      std::to_string(height) + " high, expected " + std::to_string(size) +
                      " and " + std::to_string(2 * size));
  }
  if (bits != 32) {
    return kiln::fail("bitmap has " + std::to_string(bits) + " bits per pixel, expected 32");
  }
  if (compression != bi_rgb) {
    return kiln::fail("bitmap compression is " + std::to_string(compression) +
                      ", expected uncompressed");
  }
  // Mask rows hold one bit per pixel, padded to whole 32-bit words. For 16 pixels that is (16 +
  // 31) / 32 * 4 = 4 bytes per row, so needed = 40 + 1024 + 64 = 1128.
  const std::size_t mask_stride = (size + 31U) / 32U * 4U;
  const std::size_t needed =
      bitmap_header_size + std::size_t{size} * size * 4U + mask_stride * size;
  if (image.size() < needed) {
    return kiln::fail("image holds " + std::to_string(image.size()) + " bytes, a " +
                      dimensions(size) + " 32-bit bitmap needs " + std::to_string(needed));
  }
  return {};
}

}  // namespace

kiln::Result<std::vector<std::uint8_t>> rgba_from_ico(std::span<const std::byte> file,
                                                      std::uint32_t size) {
  // This range also keeps stored_side within one byte for the entry comparison.
  if (size == 0 || size > 256) return kiln::fail("icon images are 1 to 256 pixels wide");
  // The reserved word must be 0 and the type 1. The count at byte 4 lies inside the six bytes
  // checked here.
  if (file.size() < directory_size || read_u16(file, 0) != 0 || read_u16(file, 2) != 1) {
    return kiln::fail("not a Windows icon file");
  }
  const auto found = find_bitmap(file, size);
  if (!found) return std::unexpected(found.error());
  const auto image = *found;
  if (auto checked = check_bitmap_header(image, size); !checked) {
    return std::unexpected(checked.error());
  }

  // BMP rows run bottom-up in BGRA order; the mask after them adds nothing
  // that the alpha channel does not already say.
  const std::size_t stride = std::size_t{size} * 4U;
  // This span stays inside image because check_bitmap_header required at least this many bytes
  // after the header.
  const auto pixels = image.subspan(bitmap_header_size, stride * size);
  std::vector<std::uint8_t> rgba(stride * size);
  for (std::size_t row = 0; row < size; ++row) {
    // Output row 0 is taken from the last stored row. For size 16, row 0 reads stored row 15.
    const auto source = pixels.subspan((size - 1 - row) * stride, stride);
    for (std::size_t x = 0; x < stride; x += 4) {
      const std::size_t to = row * stride + x;
      // Blue and red swap places, while green and alpha keep theirs.
      rgba[to + 0] = std::to_integer<std::uint8_t>(source[x + 2]);
      rgba[to + 1] = std::to_integer<std::uint8_t>(source[x + 1]);
      rgba[to + 2] = std::to_integer<std::uint8_t>(source[x + 0]);
      rgba[to + 3] = std::to_integer<std::uint8_t>(source[x + 3]);
    }
  }
  return rgba;
}

}  // namespace zt::icon
