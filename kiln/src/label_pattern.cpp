/*
 * Compiles shell-style glob patterns for labels into a list of steps and matches labels against
 * them byte by byte. "*" becomes an any-run step, "[...]" a set of byte ranges, and any other
 * character, escaped or not, a one-byte range. Compilation fails with a message for a trailing
 * backslash, an unclosed "[" or a reversed range.
 */
#include <optional>

#include "kiln/authority.hpp"

namespace kiln {

class LabelPattern::Parser {
 public:
  explicit Parser(std::string_view pattern) : pattern_(pattern) {}

  Result<std::vector<Step>> steps() {
    std::vector<Step> steps;
    while (!at_end()) {
      const char c = pattern_[pos_];
      if (c == '*') {
        ++pos_;
        // Repeated stars mean the same as one.
        if (steps.empty() || !steps.back().any_run) steps.push_back(any_run());
      } else if (c == '?') {
        ++pos_;
        steps.push_back(any_one());
      } else if (c == '[') {
        ++pos_;
        auto set = character_class();
        if (!set) return std::unexpected(set.error());
        steps.push_back(std::move(*set));
      } else {
        auto literal = member();
        if (!literal) return std::unexpected(literal.error());
        steps.push_back(exactly(*literal));
      }
    }
    return steps;
  }

 private:
  static Step any_run() {
    Step step;
    step.any_run = true;
    return step;
  }
  // An empty negated set accepts every byte, which is how "?" matches any one character.
  static Step any_one() {
    Step step;
    step.negated = true;
    return step;
  }
  static Step exactly(unsigned char c) {
    Step step;
    step.ranges.emplace_back(c, c);
    return step;
  }

  bool at_end() const { return pos_ == pattern_.size(); }

  std::unexpected<Error> error(std::string_view what) const {
    return fail("invalid pattern \"" + std::string(pattern_) + "\": " + std::string(what));
  }

  // One character, possibly escaped with a backslash.
  Result<unsigned char> member() {
    // A backslash makes the next character literal, "*", "?", "[" and "]" included.
    if (pattern_[pos_] == '\\') {
      ++pos_;
      if (at_end()) return error("trailing backslash");
    }
    return static_cast<unsigned char>(pattern_[pos_++]);
  }

  // Called just after "[".
  Result<Step> character_class() {
    Step set;
    // The negation mark counts only right after "["; elsewhere "!" and "^" are ordinary members.
    if (!at_end() && (pattern_[pos_] == '!' || pattern_[pos_] == '^')) {
      set.negated = true;
      ++pos_;
    }
    for (bool first = true;; first = false) {
      if (at_end()) return error("unclosed '['");
      // A "]" first in the set is a member, not the end: "[]a]" holds "]" and "a".
      if (pattern_[pos_] == ']' && !first) {
        ++pos_;
        return set;
      }
      auto low = member();
      if (!low) return std::unexpected(low.error());
      auto high = low;
      // A "-" just before "]" is literal: "[a-]" holds "a" and "-".
      const bool is_range =
          pos_ + 1 < pattern_.size() && pattern_[pos_] == '-' && pattern_[pos_ + 1] != ']';
      if (is_range) {
        ++pos_;
        high = member();
        if (!high) return std::unexpected(high.error());
        if (*high < *low)
          return error("range '" +
                       std::string{static_cast<char>(*low), '-', static_cast<char>(*high)} +
                       "' is reversed");
      }
      set.ranges.emplace_back(*low, *high);
    }
  }

  std::string_view pattern_;
  std::size_t pos_ = 0;
};

Result<LabelPattern> LabelPattern::compile(std::string_view pattern) {
  auto steps = Parser(pattern).steps();
  if (!steps) return std::unexpected(steps.error());
  return LabelPattern(std::string(pattern), std::move(*steps));
}

bool LabelPattern::Step::accepts(char c) const {
  const auto byte = static_cast<unsigned char>(c);
  bool in_set = false;
  // A byte in any range is in the set; negation flips the answer.
  for (const auto& [low, high] : ranges) in_set = in_set || (low <= byte && byte <= high);
  return in_set != negated;
}

// Greedy with one resume point: when a step fails, the latest star takes one
// more character. Only stars vary in length, so this finds a match whenever one
// exists, in time bounded by label size times pattern size.
bool LabelPattern::matches(std::string_view label) const {
  std::size_t step = 0;
  std::size_t pos = 0;
  std::optional<std::size_t> star_step;
  std::size_t star_pos = 0;
  while (pos < label.size()) {
    if (step < steps_.size() && steps_[step].any_run) {
      star_step = step++;
      star_pos = pos;
    } else if (step < steps_.size() && steps_[step].accepts(label[pos])) {
      ++step;
      ++pos;
    } else if (star_step) {
      step = *star_step + 1;
      pos = ++star_pos;
    } else {
      return false;
    }
  }
  while (step < steps_.size() && steps_[step].any_run) ++step;
  return step == steps_.size();
}

}  // namespace kiln
