/*
 * Builds and queries a minimal perfect hash: each of n distinct keys gets its own slot in 0..n-1.
 * Keys are hashed with SipHash-1-3 under a seed into a bucket and two 32-bit values;
 * build_perfect_hash finds for each bucket a displacement pair that puts all its keys on free
 * slots, and moves to the next seed when a bucket fits nowhere. perfect_hash_slot repeats digest
 * and place, so changing either changes every table.
 */
#include "kiln/perfect_hash.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

#include "kiln/siphash.hpp"

namespace kiln {
namespace {

// Seeds are tried in order from here; a fixed start keeps the output stable.
constexpr std::uint64_t first_seed = 0x6b696c6e00000000;
constexpr std::uint64_t seeds_to_try = 10'000;

struct KeyDigest {
  std::uint32_t bucket;
  std::uint32_t f1;
  std::uint32_t f2;
};

// 32-bit division on purpose: the counts fit, and it is the slow part of a lookup.
KeyDigest digest(std::uint64_t seed, std::size_t pair_count, std::string_view key) {
  const Hash128 h = siphash13_128(0, seed, key);
  // The bucket comes from the upper half of the low word, f1 and f2 from its lower half and the
  // high word, so the three draw on different bits.
  return {static_cast<std::uint32_t>(h.low >> 32) % static_cast<std::uint32_t>(pair_count),
          static_cast<std::uint32_t>(h.low), static_cast<std::uint32_t>(h.high)};
}

// Wrapping 32-bit arithmetic on purpose: it is part of the table format.
std::size_t place(const KeyDigest& key, Displacement pair, std::size_t key_count) {
  // For d1 = 2, f1 = 5, d2 = 3, f2 = 1 and 7 keys: 10 + 3 + 1 = 14, slot 0.
  const std::uint32_t mixed = pair.d1 * key.f1 + pair.d2 + key.f2;
  return mixed % static_cast<std::uint32_t>(key_count);
}

// Buckets largest first, each taking the first pair (d1, then d2, ascending)
// that puts all its keys on distinct free slots.
struct Placement {
  std::vector<Displacement> pairs;
  std::vector<std::size_t> slots;
};

std::optional<Placement> displace(std::span<const std::string_view> keys, std::uint64_t seed) {
  const std::size_t n = keys.size();
  const std::size_t pair_count = displacement_pair_count(n);
  std::vector<KeyDigest> digests;
  digests.reserve(n);
  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < n; ++i) {
    digests.push_back(digest(seed, pair_count, keys[i]));
    buckets[digests.back().bucket].push_back(i);
  }
  std::vector<std::size_t> order(pair_count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so buckets of equal size keep index order and a seed always gives the same table; full
  // buckets go first while most slots are still free.
  std::ranges::stable_sort(order, std::ranges::greater{}, [&](std::size_t b) { return buckets[b].size(); });

  Placement placement{std::vector<Displacement>(pair_count, Displacement{0, 0}), std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> trial;
  const auto fits = [&](const std::vector<std::size_t>& bucket, Displacement pair) {
    trial.clear();
    for (std::size_t key : bucket) {
      const std::size_t slot = place(digests[key], pair, n);
      // trial also catches two keys of one bucket landing on the same slot; on success it holds
      // their slots in bucket order for the loop below.
      if (taken[slot] || std::ranges::find(trial, slot) != trial.end()) return false;
      trial.push_back(slot);
    }
    return true;
  };
  const auto bound = static_cast<std::uint32_t>(n);
  for (std::size_t b : order) {
    const auto& bucket = buckets[b];
    // Sorted largest first, so every bucket after an empty one is empty too; their pairs stay {0,
    // 0}.
    if (bucket.empty()) break;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < bound && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < bound && !placed; ++d2) {
        if (!fits(bucket, {d1, d2})) continue;
        placement.pairs[b] = {d1, d2};
        for (std::size_t i = 0; i < bucket.size(); ++i) {
          taken[trial[i]] = true;
          placement.slots[bucket[i]] = trial[i];
        }
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return placement;
}

}  // namespace

std::optional<std::size_t> perfect_hash_slot(const PerfectHashIndex& index, std::size_t key_count,
                                             std::string_view key) {
  // Any key yields a slot, even one never built in, so the caller must still compare the key
  // stored there.
  if (key_count == 0 || index.displacements.empty()) return std::nullopt;
  const KeyDigest d = digest(index.seed, index.displacements.size(), key);
  return place(d, index.displacements[d.bucket], key_count);
}

Result<PerfectHash> build_perfect_hash(std::span<const std::string_view> keys) {
  if (keys.size() > std::numeric_limits<std::uint32_t>::max()) return fail("too many keys for a perfect hash");
  std::vector<std::string_view> sorted(keys.begin(), keys.end());
  std::ranges::sort(sorted);
  // Equal keys always land in one slot, which no pair can separate.
  if (const auto twin = std::ranges::adjacent_find(sorted); twin != sorted.end())
    return fail("duplicate key: " + std::string(*twin));
  if (keys.empty()) return PerfectHash{first_seed, {}, {}};
  for (std::uint64_t attempt = 0; attempt < seeds_to_try; ++attempt) {
    const std::uint64_t seed = first_seed + attempt;
    if (auto placement = displace(keys, seed))
      return PerfectHash{seed, std::move(placement->pairs), std::move(placement->slots)};
  }
  return fail("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace kiln
