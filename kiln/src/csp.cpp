/*
 * Parses a Content Security Policy value into an ordered list of directives, each a name with its
 * source words, and writes it back. Directives split on ";" and words on single spaces; empty
 * pieces are skipped, so doubled separators do no harm. A repeated directive name replaces the
 * earlier sources but keeps the first position.
 */
#include "kiln/csp.hpp"

#include <algorithm>

namespace kiln {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view whitespace = " \t\n\r\f";
  const auto first = text.find_first_not_of(whitespace);
  // Text of whitespace only gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

// Calls `on_piece` for each non-empty piece of `text` between separators.
template <class OnPiece>
void for_each_piece(std::string_view text, char separator, OnPiece on_piece) {
  // The loop runs once past the last separator so the tail is seen: for "a;b" it yields "a" (start
  // becomes 2), then "b" (start becomes 4, ending the loop).
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find(separator, start), text.size());
    if (end > start) on_piece(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

CspPolicy CspPolicy::parse(std::string_view text) {
  CspPolicy policy;
  for_each_piece(text, ';', [&policy](std::string_view raw_directive) {
    const auto directive = trim(raw_directive);
    std::vector<std::string> words;
    // Only spaces split words; a tab inside a directive stays part of a word, since trimming
    // touches only the ends.
    for_each_piece(directive, ' ', [&words](std::string_view word) { words.emplace_back(word); });
    if (words.empty()) return;
    auto& sources = policy.get_or_create(words.front());
    sources.assign(std::make_move_iterator(words.begin() + 1),
                   std::make_move_iterator(words.end()));
  });
  return policy;
}

const CspPolicy::Sources* CspPolicy::find(std::string_view name) const {
  const auto found = std::ranges::find(directives_, name, &Directive::first);
  return found == directives_.end() ? nullptr : &found->second;
}

CspPolicy::Sources& CspPolicy::get_or_create(std::string_view name) {
  const auto found = std::ranges::find(directives_, name, &Directive::first);
  if (found != directives_.end()) return found->second;
  return directives_.emplace_back(std::string(name), Sources{}).second;
}

// Directives are joined by "; " in stored order and each source follows one space, so a parsed "a
// b;c" comes back as "a b; c".
std::string CspPolicy::to_string() const {
  std::string text;
  std::string_view separator;
  for (const auto& [name, sources] : directives_) {
    text += separator;
    separator = "; ";
    text += name;
    for (const auto& source : sources) text += ' ' + source;
  }
  return text;
}

}  // namespace kiln
