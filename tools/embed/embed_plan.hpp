#pragma once

#include <span>

#include "asset_pack.hpp"
#include "kiln/perfect_hash.hpp"
#include "kiln/result.hpp"
#include "loaded_file.hpp"
#include "script_hashes.hpp"

namespace embed {

// Everything the generated files say, before it is written in any syntax.
// Files and pages stay in key order here; the tables list them in slot order.
struct EmbedPlan {
  AssetPack assets;
  kiln::PerfectHash file_index;  // over assets.files
  ScriptHashes scripts;
  kiln::PerfectHash page_index;  // over scripts.pages
};

kiln::Result<EmbedPlan> plan_embedding(std::span<const LoadedFile> files);

}  // namespace embed
