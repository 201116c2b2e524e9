/*
 * Turns a plan into indented JSON: files and pages in key order with their table slots, and each
 * perfect hash as its seed and displacement pairs.
 */
#include "manifest.hpp"

#include <nlohmann/json.hpp>

namespace embed {
namespace {

// Each displacement pair becomes a two-element array, in the index's own order.
nlohmann::json index_json(const kiln::PerfectHash& index) {
  nlohmann::json pairs = nlohmann::json::array();
  for (const auto& [d1, d2] : index.displacements) pairs.push_back({d1, d2});
  return {{"seed", index.seed}, {"pairs", std::move(pairs)}};
}

}  // namespace

std::string manifest_json(const EmbedPlan& plan) {
  nlohmann::json files = nlohmann::json::array();
  for (std::size_t i = 0; i < plan.assets.files.size(); ++i) {
    const PackedFile& file = plan.assets.files[i];
    files.push_back({{"key", file.key},
                     {"slot", plan.file_index.slots[i]},
                     {"offset", file.offset},
                     {"stored_size", file.stored_size},
                     {"size", file.size}});
  }
  nlohmann::json pages = nlohmann::json::array();
  for (std::size_t i = 0; i < plan.scripts.pages.size(); ++i) {
    const PageHashes& page = plan.scripts.pages[i];
    pages.push_back({{"key", page.key}, {"slot", plan.page_index.slots[i]}, {"hashes", page.sources}});
  }
  const nlohmann::json manifest{
      {"files", {{"entries", std::move(files)}, {"index", index_json(plan.file_index)}}},
      {"script_hashes",
       {{"global", plan.scripts.global}, {"pages", std::move(pages)}, {"index", index_json(plan.page_index)}}}};
  // nlohmann::json keeps object keys sorted, so the same plan always dumps to the same text; the
  // trailing newline ends the file.
  return manifest.dump(2) + "\n";
}

}  // namespace embed
