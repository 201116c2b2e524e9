#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "kiln/result.hpp"

namespace kiln {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Strict semantic-version text: MAJOR.MINOR.PATCH[-pre][+build], no leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

std::string to_string(const SemanticVersion& version);

// Precedence: a pre-release comes before its release; build metadata does not count.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace kiln
