#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "kiln/assets.hpp"
#include "kiln/perfect_hash.hpp"

namespace kiln {

// Constant tables written by the build tool and referenced in place: nothing
// here is copied or set up at run time.
struct EmbeddedEntry {
  std::string_view key;
  std::span<const std::byte> data;  // one Brotli stream
  std::size_t size;                 // decoded length; only sizes the buffer up front
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedEntry> entries;  // in slot order of the index
  PerfectHashIndex index;
};

struct PageScriptHashes {
  std::string_view page_key;
  std::span<const CspHash> hashes;
};

struct ScriptHashTable {
  std::span<const CspHash> global;
  std::span<const PageScriptHashes> pages;  // in slot order of the index
  PerfectHashIndex index;
};

const EmbeddedEntry* find_entry(const EmbeddedAssetTable& files, std::string_view key);

// A provider over the tables; the arrays they refer to must outlive it.
std::unique_ptr<AssetProvider> make_embedded_assets(const EmbeddedAssetTable& files, const ScriptHashTable& hashes);

}  // namespace kiln
