/*
 * Parses an address string into a WebAddress with a scheme, optional userinfo, host and port, a
 * path, a query and a fragment, and serializes one back. parse_web_address first trims the input,
 * strips tabs and newlines and repairs its UTF-8. A one-shot Parser then reads the scheme and
 * picks a route: file, special scheme with authority, other scheme with "//", slash path, or
 * opaque path. parse_host normalizes hosts as IPv6, opaque text, lower-cased domains or IPv4. Each
 * route ends by reading the query and fragment, and every component is percent-encoded with its
 * own set.
 */
#include "kiln/web_address.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "kiln/utf8.hpp"

namespace kiln {
namespace {

constexpr std::string_view hex_digits = "0123456789ABCDEF";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only after is_hex passes; OR-ing 0x20 lower-cases a letter, so "A" and "a" both give 10.
unsigned hex_value(char c) {
  return is_digit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}
bool is_scheme_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Casting to unsigned char keeps bytes at 0x80 and above from comparing as negative.
unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }
bool contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_lower);
  return out;
}

std::string quoted(char c) {
  if (byte_of(c) >= 0x20 && byte_of(c) < 0x7F) return std::string{'\'', c, '\''};
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte_of(c));
  return hex;
}

// The percent-encode sets, each a superset of the one before it.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool in_set(char c, EncodeSet set) {
  // Bytes outside printable ASCII, including DEL and every byte of a multi-byte UTF-8 character,
  // are encoded in every set.
  if (byte_of(c) < 0x20 || byte_of(c) > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return contains(" \"<>`", c);
    case EncodeSet::query: return contains(" \"#<>", c);
    case EncodeSet::special_query: return contains(" \"#<>'", c);
    case EncodeSet::path: return contains(" \"#<>?^`{}", c);
    case EncodeSet::userinfo: return contains(" \"#<>?^`{}/:;=@[\\]|", c);
  }
  return true;
}

void append_encoded(std::string& out, char c, EncodeSet set) {
  if (!in_set(c, set)) {
    out += c;
    return;
  }
  out += '%';
  // Each encoded byte becomes "%" and two upper-case hex digits, e.g. a space gives "%20".
  out += hex_digits[byte_of(c) >> 4];
  out += hex_digits[byte_of(c) & 0x0F];
}

std::string encoded(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) append_encoded(out, c, set);
  return out;
}

// Malformed escapes stay as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" decodes only with two hex digits after it, so "%4" or "%zz" is copied unchanged; a
    // decoded byte may be anything, including non-ASCII.
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};
// Only these schemes count as special; file has no default port to drop.
constexpr std::array<SpecialScheme, 6> special_schemes{
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", std::nullopt}}};

const SpecialScheme* find_special(std::string_view scheme) {
  const auto found = std::ranges::find(special_schemes, scheme, &SpecialScheme::name);
  return found == special_schemes.end() ? nullptr : &*found;
}

// Leading/trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string clean_input(std::string_view text) {
  while (!text.empty() && byte_of(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && byte_of(text.back()) <= 0x20) text.remove_suffix(1);
  // Trimming treats every byte up to 0x20 as blank, so leading NULs go too; the UTF-8 repair lets
  // the parser start from well-formed text.
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return repair_utf8(out);
}

// The explicit length 17 keeps the leading NUL in the set, which constructing from the bare
// literal would cut off.
bool is_forbidden_host_char(char c) { return contains(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17), c); }
bool is_forbidden_domain_char(char c) {
  // Since parse_host decodes escapes first, a "%" still present here comes from "%25" or an escape
  // that did not decode, and it fails.
  return is_forbidden_host_char(c) || byte_of(c) < 0x20 || c == '%' || c == 0x7F;
}

// ---- IPv6 ----

using Ipv6 = std::array<std::uint16_t, 8>;

Result<Ipv6> parse_ipv6(std::string_view input) {
  const auto invalid = [&] { return fail("invalid IPv6 address \"[" + std::string(input) + "]\""); };
  // address starts zeroed, so the pieces a "::" stands for need no filling.
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto done = [&] { return p >= input.size(); };
  // A leading "::" takes both colons and marks compression at piece 1; e.g. "::1" stores 1 in
  // piece 1, and the shift below moves it to piece 7.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid();
    p += 2;
    compress = ++piece;
  }
  while (!done()) {
    if (piece == 8) return invalid();
    if (at(p) == ':') {
      // A second "::" fails. The extra ++piece leaves a zero piece, so "1::2" stores 1, 0, 2
      // before the shift.
      if (compress) return invalid();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are read per piece; a fifth is neither ":" nor "." and fails below.
    while (length < 4 && !done() && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    // A "." after the digits starts a dotted IPv4 tail. The digits are re-read as decimal, and
    // piece > 6 is refused because the tail fills two pieces.
    if (at(p) == '.' && !done()) {
      if (length == 0) return invalid();
      p -= length;
      if (piece > 6) return invalid();
      int numbers_seen = 0;
      while (!done()) {
        std::optional<unsigned> part;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return invalid();
        }
        if (done() || !is_digit(at(p))) return invalid();
        while (!done() && is_digit(at(p))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!part)
            part = number;
          else if (*part == 0)
            return invalid();
          else
            part = *part * 10 + number;
          if (*part > 255) return invalid();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid();
      break;
    }
    if (!done() && at(p) == ':') {
      ++p;
      // A single ":" at the very end fails, e.g. "1:".
      if (done()) return invalid();
    } else if (!done()) {
      return invalid();
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Swapping from piece 7 backward moves the pieces written after "::" to the end with zeros
    // before them, e.g. "1::2" becomes 1:0:0:0:0:0:0:2.
    std::size_t swaps = piece - *compress;
    for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps) std::swap(address[piece], address[*compress + swaps - 1]);
  } else if (piece != 8) {
    return invalid();
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // best starts at 1 and only a longer run replaces it, so a single zero piece is never compressed
  // and the first of two equal runs wins: 1:0:0:2:0:0:3:4 prints as [1::2:0:0:3:4].
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end == i ? i + 1 : end;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      // Only a run at the start needs two colons; otherwise the piece before it has already
      // written one.
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    char piece[8];
    std::snprintf(piece, sizeof piece, "%x", address[i]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + ']';
}

// ---- IPv4 ----

// One dotted part: decimal, 0x-hex or 0-octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  // An empty part is not a number. "0x" alone gives 0, a lone "0" is decimal, and "09" fails
  // because 9 is not an octal digit.
  if (part.empty()) return std::nullopt;
  std::uint64_t radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    if (!is_hex(c) || hex_value(c) >= radix) return std::nullopt;
    // Anything past 32 bits is refused later; saturating keeps that true.
    value = std::min<std::uint64_t>(value * radix + hex_value(c), std::uint64_t{1} << 33);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = host.find('.', start);
    // A leading, trailing or doubled dot gives an empty part, and a host without dots gives one
    // part.
    parts.push_back(host.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool ends_in_number(std::vector<std::string_view> parts) {
  // One trailing dot is ignored, so "1.2.3.4." still ends in a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  // Only the last label decides: "example.0x1f" goes to the IPv4 parser, where "example" then
  // fails.
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::vector<std::string_view> parts, std::string_view host) {
  const auto invalid = [&] { return fail("invalid IPv4 address \"" + std::string(host) + '"'); };
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return invalid();
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return invalid();
    numbers.push_back(*number);
  }
  const auto leading = std::span(numbers).first(numbers.size() - 1);
  // A saturated value from parse_ipv4_number is above every limit here, so oversized parts always
  // fail.
  if (std::ranges::any_of(leading, [](std::uint64_t n) { return n > 255; })) return invalid();
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return invalid();
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i < leading.size(); ++i) address += leading[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

// ---- hosts ----

Result<std::string> parse_host(std::string_view input, bool special) {
  // Bracketed input goes to the IPv6 parser and comes back in canonical form. For non-special
  // schemes, any other host is kept as written once forbidden characters are refused, apart from
  // the encoding of controls and non-ASCII bytes.
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return fail("invalid IPv6 address \"" + std::string(input) + '"');
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return serialize_ipv6(*address);
  }
  if (!special) {
    for (const char c : input)
      if (is_forbidden_host_char(c)) return fail("invalid character " + quoted(c) + " in host");
    return encoded(input, EncodeSet::c0_control);
  }
  // Special hosts are percent-decoded first, so escaped characters are checked and lower-cased as
  // the characters they stand for.
  const std::string domain = percent_decode(input);
  const auto parts = split_dots(domain);
  const bool needs_idna = std::ranges::any_of(domain, [](char c) { return byte_of(c) > 0x7F; }) ||
                          std::ranges::any_of(parts, [](std::string_view label) {
                            return label.size() >= 4 && lower(label.substr(0, 4)) == "xn--";
                          });
  // A forbidden ASCII character stays one after any mapping, so it is reported first.
  for (const char c : domain)
    if (byte_of(c) <= 0x7F && is_forbidden_domain_char(c)) return fail("invalid character " + quoted(c) + " in host");
  if (needs_idna) return fail("international host names are not supported");
  std::string ascii = lower(domain);
  if (ends_in_number(split_dots(ascii))) return parse_ipv4(split_dots(ascii), ascii);
  return ascii;
}

// ---- the parser ----

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}
// Lower-casing lets "%2E" count as a dot segment too.
bool is_single_dot(std::string_view segment) { return segment == "." || lower(segment) == "%2e"; }
bool is_double_dot(std::string_view segment) {
  const auto text = lower(segment);
  return text == ".." || text == ".%2e" || text == "%2e." || text == "%2e%2e";
}

class Parser {
 public:
  // A Parser is used once: run reads input_ from the start, fills url_ while advancing p_, and
  // moves url_ out.
  explicit Parser(std::string input) : input_(std::move(input)) {}

  Result<WebAddress> run() {
    if (input_.empty()) return fail("address is empty");
    const auto scheme_end = std::ranges::find_if_not(input_, is_scheme_char);
    // The scheme needs a leading letter with ":" right after the scheme characters, so "1http:" or
    // text with no ":" fails.
    if (!is_alpha(input_.front()) || scheme_end == input_.end() || *scheme_end != ':')
      return fail("address does not start with a scheme such as \"https:\"");
    url_.scheme = lower(std::string_view(input_.begin(), scheme_end));
    special_ = find_special(url_.scheme);
    p_ = static_cast<std::size_t>(scheme_end - input_.begin()) + 1;

    Result<> done;
    // file comes first because its host and drive-letter rules differ. Other special schemes
    // accept any run of "/" or "\" before the host, while the rest need exactly "//" to have a
    // host.
    if (url_.scheme == "file") {
      done = file();
    } else if (special_) {
      skip_slashes();
      done = authority();
    } else if (peek() == '/' && peek(1) == '/') {
      p_ += 2;
      done = authority();
    } else if (peek() == '/') {
      ++p_;
      path();
    } else {
      opaque_path();
    }
    // Only the file and authority branches assign done.
    if (!done) return std::unexpected(done.error());
    return std::move(url_);
  }

 private:
  bool at_end() const { return p_ >= input_.size(); }
  char peek(std::size_t ahead = 0) const { return p_ + ahead < input_.size() ? input_[p_ + ahead] : '\0'; }
  // A backslash acts as a slash only for special schemes.
  bool is_slash(char c) const { return c == '/' || (special_ && c == '\\'); }
  bool ends_authority(char c) const { return c == '?' || c == '#' || is_slash(c); }

  void skip_slashes() {
    while (!at_end() && (peek() == '/' || peek() == '\\')) ++p_;
  }

  // After "scheme://" (or any slashes for special schemes): userinfo, host, port.
  Result<> authority() {
    std::size_t end = p_;
    while (end < input_.size() && !ends_authority(input_[end])) ++end;
    std::string_view text = std::string_view(input_).substr(p_, end - p_);
    // The userinfo is cut off before the host is searched for; an authority ending in "@" has no
    // host and fails.
    if (const auto at = text.rfind('@'); at != std::string_view::npos) {
      if (at + 1 == text.size()) return fail("missing host after user name or password");
      set_userinfo(text.substr(0, at));
      text.remove_prefix(at + 1);
    }
    // The port starts at the first ":" outside brackets.
    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
    // Tracking brackets keeps the colons inside "[::1]:8080" from being taken as the port
    // separator.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '[') in_brackets = true;
      if (text[i] == ']') in_brackets = false;
      if (text[i] == ':' && !in_brackets) {
        colon = i;
        break;
      }
    }
    const std::string_view host_text = text.substr(0, colon);
    if (host_text.empty() && (special_ || colon != std::string_view::npos)) {
      if (special_) return fail("missing host in " + url_.scheme + " address");
      return fail("missing host before port");
    }
    auto host = parse_host(host_text, special_ != nullptr);
    if (!host) return std::unexpected(host.error());
    url_.host = std::move(*host);
    if (colon != std::string_view::npos) {
      auto port = parse_port(text.substr(colon + 1));
      if (!port) return std::unexpected(port.error());
      url_.port = *port;
    }
    // Only now does p_ move past the authority, to the delimiter that ended it.
    p_ = end;
    path_start();
    return {};
  }

  // The "@" closest to the host ends the userinfo; earlier ones are part of it.
  void set_userinfo(std::string_view text) {
    // Only the first ":" splits user from password; later ones are encoded into the password.
    const auto colon = text.find(':');
    url_.username = encoded(text.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) url_.password = encoded(text.substr(colon + 1), EncodeSet::userinfo);
  }

  Result<std::optional<std::uint16_t>> parse_port(std::string_view digits) const {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
      if (!is_digit(c)) return fail("invalid port \"" + std::string(digits) + "\"");
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Checking after each digit stops long before the 32-bit accumulator could wrap.
      if (value > 65535) return fail("port " + std::string(digits) + " is out of range");
    }
    const auto port = static_cast<std::uint16_t>(value);
    if (special_ && special_->default_port == port) return std::nullopt;
    return port;
  }

  Result<> file() {
    // File addresses always have a host, and it stays empty unless a name other than localhost is
    // given.
    url_.host = "";
    if (is_slash(peek()) && is_slash(peek(1))) {
      p_ += 2;
      std::size_t end = p_;
      while (end < input_.size() && !ends_authority(input_[end])) ++end;
      const std::string_view host_text = std::string_view(input_).substr(p_, end - p_);
      // "file://C:/x" names a drive, not a host.
      if (is_windows_drive_letter(host_text)) {
        path();
        return {};
      }
      if (!host_text.empty()) {
        auto host = parse_host(host_text, true);
        if (!host) return std::unexpected(host.error());
        if (*host != "localhost") url_.host = std::move(*host);
      }
      p_ = end;
      path_start();
      return {};
    }
    // With one slash or none there is no host, and the path starts right after it.
    if (is_slash(peek())) ++p_;
    path();
    return {};
  }

  void path_start() {
    if (special_) {
      if (is_slash(peek())) ++p_;
      path();
    } else if (at_end()) {
    } else if (peek() == '?' || peek() == '#') {
      query_and_fragment();
    } else {
      if (peek() == '/') ++p_;
      path();
    }
  }

  // A hierarchical path, from just after its leading slash (if any).
  void path() {
    std::vector<std::string> segments;
    std::string segment;
    // The break leaves p_ on the "?", "#" or end that stopped the path, where query_and_fragment
    // expects it.
    for (;; ++p_) {
      const char c = peek();
      const bool end = at_end() || c == '?' || c == '#';
      if (!end && !is_slash(c)) {
        append_encoded(segment, c, EncodeSet::path);
        continue;
      }
      // At the end of the path an empty segment keeps the trailing slash, so "/a/b/.." and "/a/./"
      // both give "/a/".
      if (is_double_dot(segment)) {
        shorten(segments);
        if (end) segments.emplace_back();
      } else if (is_single_dot(segment)) {
        if (end) segments.emplace_back();
      } else {
        // In file addresses a first segment like "C|" becomes "C:".
        if (url_.scheme == "file" && segments.empty() && is_windows_drive_letter(segment)) segment[1] = ':';
        segments.push_back(std::move(segment));
      }
      segment.clear();
      if (end) break;
    }
    for (const auto& s : segments) url_.path += '/' + s;
    query_and_fragment();
  }

  void shorten(std::vector<std::string>& segments) const {
    const bool drive = url_.scheme == "file" && segments.size() == 1 && segments[0].size() == 2 &&
                       is_alpha(segments[0][0]) && segments[0][1] == ':';
    if (!drive && !segments.empty()) segments.pop_back();
  }

  void opaque_path() {
    // Opaque paths encode only controls and non-ASCII bytes and resolve no dot segments.
    for (; !at_end() && peek() != '?' && peek() != '#'; ++p_) {
      // A space before "?" or "#" would otherwise be lost to trimming when read again.
      if (peek() == ' ' && (peek(1) == '?' || peek(1) == '#'))
        url_.path += "%20";
      else
        append_encoded(url_.path, peek(), EncodeSet::c0_control);
    }
    query_and_fragment();
  }

  void query_and_fragment() {
    if (peek() == '?' && !at_end()) {
      // The query runs to the first "#" or the end; special schemes also encode "'" in it.
      const auto end = std::min(input_.find('#', p_), input_.size());
      url_.query = encoded(std::string_view(input_).substr(p_ + 1, end - p_ - 1),
                           special_ ? EncodeSet::special_query : EncodeSet::query);
      p_ = end;
    }
    // Everything after the first "#" is the fragment, including any further "#".
    if (peek() == '#' && !at_end()) url_.fragment = encoded(std::string_view(input_).substr(p_ + 1), EncodeSet::fragment);
    p_ = input_.size();
  }

  std::string input_;
  std::size_t p_ = 0;
  WebAddress url_;
  const SpecialScheme* special_ = nullptr;
};

}  // namespace

Result<WebAddress> parse_web_address(std::string_view text) { return Parser(clean_input(text)).run(); }

std::string WebAddress::serialize() const {
  std::string out = scheme + ':';
  // Any host, even an empty one, is written after "//"; userinfo appears only when a user name or
  // password is set.
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ':' + password;
      out += '@';
    }
    out += *host;
    if (port) out += ':' + std::to_string(*port);
  } else if (path.starts_with("//")) {
    // Keeps a path like "//x" from reading back as a host.
    out += "/.";
  }
  out += path;
  // A present but empty query still writes "?", so "x:?" reads back the same.
  if (query) out += '?' + *query;
  if (fragment) out += '#' + *fragment;
  return out;
}

}  // namespace kiln
