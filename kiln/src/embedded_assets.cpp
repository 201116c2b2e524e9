#include "kiln/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

namespace kiln {
namespace {

// Input is handed to the decoder, and output taken from it, this many bytes at a time.
constexpr std::size_t piece_size = 4096;

using Decoder = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

// Anything but exactly one complete stream, nothing after it, is damage.
// Output is taken straight out of the decoder's window (BrotliDecoderTakeOutput)
// rather than through a buffer of ours: one copy less, which is what keeps this
// as fast as a one-shot decode into a ready buffer. Reserving the recorded size
// keeps the growing buffer from moving; a wrong size only costs moves.
std::optional<std::vector<std::byte>> decode(std::span<const std::byte> stream, std::size_t size_hint) {
  const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::vector<std::byte> out;
  out.reserve(size_hint);
  const auto* const input = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t handed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input;
  for (;;) {
    if (available_in == 0) {
      next_in = input + handed;
      available_in = std::min(piece_size, stream.size() - handed);
      handed += available_in;
    }
    std::size_t no_room = 0;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &no_room, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = piece_size;
      const auto* window = reinterpret_cast<const std::byte*>(BrotliDecoderTakeOutput(decoder.get(), &size));
      out.insert(out.end(), window, window + size);
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0 || handed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (handed == stream.size()) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

class EmbeddedAssets final : public AssetProvider {
 public:
  EmbeddedAssets(const EmbeddedAssetTable& files, const ScriptHashTable& hashes) : files_(files), hashes_(hashes) {}

  std::optional<std::vector<std::byte>> get(std::string_view key) const override {
    const EmbeddedEntry* entry = find_entry(files_, key);
    if (entry == nullptr) return std::nullopt;
    return decode(entry->data, entry->size);
  }

  std::vector<StoredAsset> list() const override {
    std::vector<StoredAsset> stored;
    stored.reserve(files_.entries.size());
    for (const EmbeddedEntry& entry : files_.entries) stored.push_back({entry.key, entry.data});
    return stored;
  }

  std::vector<CspHash> script_hashes(std::string_view page_key) const override {
    std::vector<CspHash> hashes(hashes_.global.begin(), hashes_.global.end());
    const PageScriptHashes* page =
        perfect_hash_find(hashes_.index, hashes_.pages, &PageScriptHashes::page_key, page_key);
    if (page != nullptr) hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    return hashes;
  }

 private:
  EmbeddedAssetTable files_;
  ScriptHashTable hashes_;
};

}  // namespace

const EmbeddedEntry* find_entry(const EmbeddedAssetTable& files, std::string_view key) {
  return perfect_hash_find(files.index, files.entries, &EmbeddedEntry::key, key);
}

std::unique_ptr<AssetProvider> make_embedded_assets(const EmbeddedAssetTable& files, const ScriptHashTable& hashes) {
  return std::make_unique<EmbeddedAssets>(files, hashes);
}

}  // namespace kiln
