/*
 * Compresses every loaded file on a pool of threads and lays the streams one after another in one
 * blob. compress_all hands out files through a shared atomic counter over indices sorted largest
 * first. Each result goes into its own slot by original index, so neither the blob nor the table
 * depends on thread count or timing. pack_assets then walks the files in the given order, pads the
 * blob before each stream and records offsets and sizes. The first failed stream ends it with the
 * file key in the message.
 */
#include "asset_pack.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <thread>

#include "brotli_compress.hpp"

namespace embed {
namespace {

// Each stream starts on this boundary within the blob, and the assembly aligns the blob itself to
// the same value.
constexpr std::size_t stream_alignment = 16;

std::vector<kiln::Result<std::string>> compress_all(std::span<const LoadedFile> files) {
  // Optional because slots are filled out of order; the workers together claim every index, so all
  // slots are set once the pool joins.
  std::vector<std::optional<kiln::Result<std::string>>> streams(files.size());
  // Largest first, so one big file does not start last and keep the others waiting.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // stable_sort keeps files of equal size in their given order.
  std::ranges::stable_sort(order, std::ranges::greater{}, [&](std::size_t i) { return files[i].content.size(); });
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // next++ is atomic, so each index is claimed by exactly one thread; a thread stops once the
    // counter passes the end.
    for (std::size_t at = next++; at < order.size(); at = next++)
      streams[order[at]] = compress_verified(files[order[at]].content);
  };
  {
    // hardware_concurrency may return 0, so at least one worker runs; there are never more workers
    // than files.
    const std::size_t workers =
        std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(), files.size()));
    std::vector<std::jthread> pool;
    // The calling thread is one of the workers, so only workers - 1 threads are started; leaving
    // the block joins the jthreads before the slots are read.
    for (std::size_t i = 1; i < workers; ++i) pool.emplace_back(work);
    work();
  }
  std::vector<kiln::Result<std::string>> done;
  done.reserve(files.size());
  for (auto& stream : streams) done.push_back(std::move(*stream));
  return done;
}

}  // namespace

kiln::Result<AssetPack> pack_assets(std::span<const LoadedFile> files) {
  auto streams = compress_all(files);
  AssetPack pack;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!streams[i]) return kiln::fail(files[i].key + ": " + streams[i].error().message);
    // Rounds the size up with zero bytes: a blob of 37 bytes grows to (37 + 15) / 16 * 16 = 48,
    // and 0 or 48 stay as they are.
    pack.blob.resize((pack.blob.size() + stream_alignment - 1) / stream_alignment * stream_alignment, '\0');
    pack.files.push_back({files[i].key, pack.blob.size(), streams[i]->size(), files[i].content.size()});
    pack.blob += *streams[i];
  }
  return pack;
}

}  // namespace embed
