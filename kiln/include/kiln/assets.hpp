#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kiln {

// The scheme of the framework's local origin, "kiln://localhost".
inline constexpr std::string_view asset_scheme = "kiln";

struct CspHash {
  enum class Kind { script, style };
  Kind kind;
  std::string_view source;  // "'sha256-...'"
};

struct StoredAsset {
  std::string_view key;
  std::span<const std::byte> data;  // as stored (compressed)
};

// The embedded interface files. Implementations are read-only and may be used
// from any thread at once; every get() returns a fresh buffer.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;

  virtual void setup() {}
  virtual std::optional<std::vector<std::byte>> get(std::string_view key) const = 0;
  virtual std::vector<StoredAsset> list() const = 0;
  virtual std::vector<CspHash> script_hashes(std::string_view page_key) const = 0;
};

}  // namespace kiln
