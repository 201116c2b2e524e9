/*
 * Parses version text of the form major.minor.patch, with an optional "-" pre-release tail and "+"
 * build-metadata tail, into a SemanticVersion; it also writes one back as text and orders two
 * versions by precedence. A private VersionReader holds a cursor into the text.
 * parse_semantic_version drives it in a fixed order: number, dot, number, dot, number, then the
 * optional tails. It stops at the first error, with a message naming the part and the offending
 * byte. Precedence ignores build metadata and compares pre-release identifiers one at a time.
 */
#include "kiln/semver.hpp"

#include <cstdio>
#include <limits>
#include <ranges>

namespace kiln {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Shows a byte in an error text; control and non-ASCII bytes as hex so the
// message stays readable.
std::string quoted(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string{'\'', c, '\''};
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  return hex;
}

class VersionReader {
 public:
  explicit VersionReader(std::string_view text) : text_(text) {}

  // peek reads text_[pos_] unchecked, so each caller tests at_end first, and skip is only called
  // after a peek has seen a character.
  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return text_[pos_]; }
  void skip() { ++pos_; }

  Result<std::uint64_t> number(const char* part) {
    if (at_end()) return fail(std::string("missing ") + part + " version");
    if (!is_digit(peek()))
      return fail("unexpected character " + quoted(peek()) + " in " + part + " version");
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    constexpr auto limit = std::numeric_limits<std::uint64_t>::max();
    while (!at_end() && is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Checks before multiplying so the value never wraps: 18446744073709551615 parses, but
      // 18446744073709551616 or any extra digit is reported as too large.
      if (value > (limit - digit) / 10) return fail(std::string(part) + " version is too large");
      value = value * 10 + digit;
      skip();
    }
    // The zero test runs after all digits are read, so "0" is accepted while "01" or "007" fails.
    if (text_[start] == '0' && pos_ - start > 1)
      return fail(std::string("leading zero in ") + part + " version");
    return value;
  }

  Result<void> dot_after(const char* part) {
    if (at_end()) return fail(std::string("missing '.' after ") + part + " version");
    if (peek() != '.')
      return fail("unexpected character " + quoted(peek()) + " after " + part + " version");
    skip();
    return {};
  }

  // Dot-separated identifiers up to one of `stops` (or the end). Numeric
  // identifiers may not have leading zeros where `numeric_strict` is set.
  Result<std::string> identifiers(const char* part, std::string_view stops, bool numeric_strict) {
    // start marks where the returned text begins, just after the "-" or "+"; identifier_start
    // moves past each dot so every identifier is checked on its own.
    const std::size_t start = pos_;
    std::size_t identifier_start = pos_;
    for (;;) {
      const bool at_stop = at_end() || stops.find(peek()) != std::string_view::npos;
      const bool end_of_identifier = at_stop || peek() == '.';
      if (end_of_identifier) {
        const auto identifier = text_.substr(identifier_start, pos_ - identifier_start);
        // Two dots in a row, a leading or trailing dot, or nothing at all after the separator give
        // an empty identifier, e.g. "1.0.0-" or "1.0.0-a..b".
        if (identifier.empty()) return fail(std::string("empty identifier in ") + part);
        // Only all-digit identifiers are held to this, so "-01" fails while "-0a" and "-0" pass;
        // build metadata passes false, so "+01" is allowed.
        if (numeric_strict && identifier.size() > 1 && identifier[0] == '0' &&
            identifier.find_first_not_of("0123456789") == std::string_view::npos)
          return fail("leading zero in numeric " + std::string(part) + " identifier '" +
                      std::string(identifier) + "'");
        if (at_stop) break;
        skip();
        identifier_start = pos_;
        continue;
      }
      if (!is_identifier_char(peek()))
        return fail("unexpected character " + quoted(peek()) + " in " + part);
      skip();
    }
    // The identifiers come back with their dots but without the separator, e.g. "rc.1" for
    // "-rc.1".
    return std::string(text_.substr(start, pos_ - start));
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return fail("empty version text");
  VersionReader reader(text);
  SemanticVersion version;

  // Each step's error is passed through unchanged, so the first failing step decides the message.
  auto major = reader.number("major");
  if (!major) return std::unexpected(major.error());
  if (auto dot = reader.dot_after("major"); !dot) return std::unexpected(dot.error());
  auto minor = reader.number("minor");
  if (!minor) return std::unexpected(minor.error());
  if (auto dot = reader.dot_after("minor"); !dot) return std::unexpected(dot.error());
  auto patch = reader.number("patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;

  if (!reader.at_end() && reader.peek() == '-') {
    reader.skip();
    // Only "+" stops the pre-release so a build tail can follow it; any other byte that is not a
    // letter, digit, "-" or "." is an unexpected character.
    auto pre_release = reader.identifiers("pre-release", "+", true);
    if (!pre_release) return std::unexpected(pre_release.error());
    version.pre_release = std::move(*pre_release);
  }
  if (!reader.at_end() && reader.peek() == '+') {
    reader.skip();
    // Build metadata has no stop characters and must run to the end of the text.
    auto build = reader.identifiers("build metadata", "", false);
    if (!build) return std::unexpected(build.error());
    version.build_metadata = std::move(*build);
  }
  if (!reader.at_end())
    return fail("unexpected character " + quoted(reader.peek()) + " after patch version");
  return version;
}

std::string to_string(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                     std::to_string(version.patch);
  // An empty pre-release or build string is left out together with its separator.
  if (!version.pre_release.empty()) text += '-' + version.pre_release;
  if (!version.build_metadata.empty()) text += '+' + version.build_metadata;
  return text;
}

namespace {

bool is_numeric(std::string_view identifier) {
  return identifier.find_first_not_of("0123456789") == std::string_view::npos;
}

// Numeric identifiers have no leading zeros, so the longer one is larger.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  // All-digit identifiers rank below alphanumeric ones. Numeric ones of equal length compare by
  // text, which matches numeric order without converting, so identifiers of any length compare
  // correctly, e.g. "12" < "13". Alphanumeric ones compare byte by byte, so "Beta" < "alpha".
  const bool a_numeric = is_numeric(a), b_numeric = is_numeric(b);
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a_numeric && a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

}  // namespace

// Build metadata is never consulted, so 1.0.0+a and 1.0.0+b compare equal.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Comparing the two emptiness flags makes a version without a pre-release rank higher: 1.0.0 >
  // 1.0.0-alpha, and two empty pre-releases are equal.
  if (a.pre_release.empty() || b.pre_release.empty()) return a.pre_release.empty() <=> b.pre_release.empty();
  auto left = std::views::split(std::string_view(a.pre_release), '.');
  auto right = std::views::split(std::string_view(b.pre_release), '.');
  auto l = left.begin(), r = right.begin();
  for (; l != left.end() && r != right.end(); ++l, ++r) {
    if (auto c = compare_identifier(std::string_view(*l), std::string_view(*r)); c != 0) return c;
  }
  // When every shared identifier matches, the side with identifiers left over is larger, so
  // "alpha" < "alpha.1".
  return (l != left.end()) <=> (r != right.end());
}

}  // namespace kiln
