/*
 * Runs the planning steps in a fixed order: pack the files, index the packed keys, collect script
 * hashes, then index the page keys. The first error is returned unchanged and nothing after it
 * runs.
 */
#include "embed_plan.hpp"

#include <string_view>
#include <vector>

namespace embed {
namespace {

// Builds the index from string views into the items, so the items must outlive the build call; the
// keys keep the items' order.
template <class Item>
kiln::Result<kiln::PerfectHash> index_over(const std::vector<Item>& items) {
  std::vector<std::string_view> keys;
  keys.reserve(items.size());
  for (const Item& item : items) keys.push_back(item.key);
  return kiln::build_perfect_hash(keys);
}

}  // namespace

kiln::Result<EmbedPlan> plan_embedding(std::span<const LoadedFile> files) {
  auto assets = pack_assets(files);
  if (!assets) return std::unexpected(assets.error());
  auto file_index = index_over(assets->files);
  if (!file_index) return std::unexpected(file_index.error());
  auto scripts = collect_script_hashes(files);
  if (!scripts) return std::unexpected(scripts.error());
  auto page_index = index_over(scripts->pages);
  if (!page_index) return std::unexpected(page_index.error());
  // The indexes stay paired with the lists they were built over, so slot i belongs to entry i.
  return EmbedPlan{std::move(*assets), std::move(*file_index), std::move(*scripts), std::move(*page_index)};
}

}  // namespace embed
