#include "config/interface_assets.hpp"

#include "kiln/embedded_assets.hpp"

// Generated at build time from the interface's export.
extern const kiln::EmbeddedAssetTable zt_embedded_assets;
extern const kiln::ScriptHashTable zt_script_hashes;

namespace zt {

std::unique_ptr<kiln::AssetProvider> make_interface_assets() {
  return kiln::make_embedded_assets(zt_embedded_assets, zt_script_hashes);
}

}  // namespace zt
