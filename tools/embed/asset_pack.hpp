#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "kiln/result.hpp"
#include "loaded_file.hpp"

namespace embed {

struct PackedFile {
  std::string key;
  std::size_t offset;       // of its stream in the blob
  std::size_t stored_size;  // of its stream
  std::size_t size;         // decoded
};

struct AssetPack {
  std::vector<PackedFile> files;  // in the order given
  std::string blob;               // the streams, each starting on a 16-byte boundary
};

// Compresses on every core; the result does not depend on how many there are.
kiln::Result<AssetPack> pack_assets(std::span<const LoadedFile> files);

}  // namespace embed
