#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiln {

// A content-security policy kept as ordered directives so the framework can
// add sources to it and write it back unchanged where it added nothing.
// Directive names are compared exactly as written.
class CspPolicy {
 public:
  using Sources = std::vector<std::string>;
  using Directive = std::pair<std::string, Sources>;

  // Never fails: pieces without a name are skipped, and a repeated directive
  // replaces the earlier one's sources but keeps its place.
  static CspPolicy parse(std::string_view text);

  const Sources* find(std::string_view name) const;
  // Appends an empty directive at the end when the name is new.
  Sources& get_or_create(std::string_view name);

  const std::vector<Directive>& directives() const { return directives_; }
  std::string to_string() const;

 private:
  std::vector<Directive> directives_;
};

}  // namespace kiln
