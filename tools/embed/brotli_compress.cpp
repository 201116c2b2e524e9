/*
 * Compresses one text into a single Brotli stream with fixed settings and accepts the stream only
 * after decoding it back to the exact input.
 */
#include "brotli_compress.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstdint>

namespace embed {
namespace {

// 11 is Brotli's highest quality level.
constexpr int quality = 11;
// 4 MB: larger windows win almost nothing on these files and cost the decoder memory.
constexpr int window_bits = 22;

const std::uint8_t* bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

bool decodes_to(std::string_view stream, std::string_view expected) {
  // The buffer holds exactly the expected size, so a stream that decodes to more does not fit and
  // is not a success.
  std::string decoded(expected.size(), '\0');
  std::size_t decoded_size = decoded.size();
  const auto result = BrotliDecoderDecompress(stream.size(), bytes(stream), &decoded_size,
                                              reinterpret_cast<std::uint8_t*>(decoded.data()));
  return result == BROTLI_DECODER_RESULT_SUCCESS && decoded_size == expected.size() && decoded == expected;
}

}  // namespace

kiln::Result<std::string> compress_verified(std::string_view content) {
  // Sized for the worst case so one-shot compression cannot run out of room; the function returns
  // 0 when the bound does not fit in size_t.
  std::string stream(BrotliEncoderMaxCompressedSize(content.size()), '\0');
  if (stream.empty()) return kiln::fail("too large to compress");
  std::size_t stream_size = stream.size();
  if (!BrotliEncoderCompress(quality, window_bits, BROTLI_MODE_GENERIC, content.size(), bytes(content), &stream_size,
                             reinterpret_cast<std::uint8_t*>(stream.data())))
    return kiln::fail("compression failed");
  // Shrinks to the bytes actually written.
  stream.resize(stream_size);
  if (!decodes_to(stream, content)) return kiln::fail("compressed stream does not decode back");
  return stream;
}

}  // namespace embed
