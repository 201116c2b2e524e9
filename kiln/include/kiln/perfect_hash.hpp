#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kiln/result.hpp"

namespace kiln {

// Hash-and-displace: a key's digest picks a displacement pair, and the pair
// turns the digest into the key's slot, so a lookup costs one digest and one
// key comparison. The build tool and the run time share these functions.
struct Displacement {
  std::uint32_t d1, d2;
};

struct PerfectHashIndex {
  std::uint64_t seed;
  std::span<const Displacement> displacements;
};

// One pair per five keys, rounded up.
constexpr std::size_t displacement_pair_count(std::size_t key_count) { return (key_count + 4) / 5; }

// The only slot the key can be in, among key_count slots; the caller still has
// to compare the key stored there. None when there are no slots or no pairs.
std::optional<std::size_t> perfect_hash_slot(const PerfectHashIndex& index, std::size_t key_count,
                                             std::string_view key);

template <class Entry>
const Entry* perfect_hash_find(const PerfectHashIndex& index, std::span<const Entry> entries,
                               std::string_view Entry::*key_member, std::string_view key) {
  const auto slot = perfect_hash_slot(index, entries.size(), key);
  if (!slot) return nullptr;
  const Entry& entry = entries[*slot];
  return entry.*key_member == key ? &entry : nullptr;
}

struct PerfectHash {
  std::uint64_t seed;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slots;  // slots[i] is where keys[i] goes: a table is laid out in slot order
};

// Keys must be distinct. The same keys always give the same result.
Result<PerfectHash> build_perfect_hash(std::span<const std::string_view> keys);

}  // namespace kiln
