#include "kiln/web_address.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace kiln {
namespace {

constexpr std::string_view hex_digits = "0123456789ABCDEF";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_scheme_char(char c) {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }
bool is_c0_or_non_ascii(char c) { return byte_of(c) < 0x20 || byte_of(c) > 0x7E; }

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

// Default ports are those of the special schemes; file has none.
struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};
constexpr std::array<SpecialScheme, 6> special_schemes{
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", std::nullopt}}};

const SpecialScheme* find_special(std::string_view scheme) {
  const auto found = std::ranges::find(special_schemes, scheme, &SpecialScheme::name);
  return found == special_schemes.end() ? nullptr : &*found;
}

// Leading/trailing C0 controls and spaces go; tabs and newlines go everywhere,
// so a wrapped address pasted into a config still reads as one.
std::string clean_input(std::string_view text) {
  while (!text.empty() && byte_of(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && byte_of(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

template <class ShouldEncode>
std::string percent_encode(std::string_view text, ShouldEncode should_encode) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (!should_encode(c)) {
      out += c;
      continue;
    }
    out += '%';
    out += hex_digits[byte_of(c) >> 4];
    out += hex_digits[byte_of(c) & 0x0F];
  }
  return out;
}

bool in_path_set(char c) {
  return is_c0_or_non_ascii(c) || std::string_view(" \"#<>?`{}").find(c) != std::string_view::npos;
}
bool in_query_set(char c, bool special) {
  return is_c0_or_non_ascii(c) || std::string_view(" \"#<>").find(c) != std::string_view::npos ||
         (special && c == '\'');
}
bool in_fragment_set(char c) {
  return is_c0_or_non_ascii(c) || std::string_view(" \"<>`").find(c) != std::string_view::npos;
}

bool is_forbidden_host_char(char c) {
  return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}

// Kept as written apart from case; the address is only compared, never dialled.
Result<std::string> parse_ipv6_text(std::string_view text) {
  const auto inner = text.substr(1, text.size() - 2);
  const bool valid = text.back() == ']' && inner.find(':') != std::string_view::npos &&
                     inner.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
  if (!valid) return fail("invalid IPv6 address \"" + std::string(text) + '"');
  return lower(text);
}

// One dotted part of an IPv4 host: decimal, 0x-hex or 0-octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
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
    const auto digit = hex_digits.find(static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c));
    if (digit == std::string_view::npos || digit >= radix) return std::nullopt;
    // Anything past 32 bits is refused later; saturating keeps that true.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 33);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// A host whose last label is a number is an IPv4 address to the browser, so it
// must be one to us as well.
bool ends_in_number(std::vector<std::string_view> parts) {
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::vector<std::string_view> parts, std::string_view host) {
  const auto invalid = [&] { return fail("invalid IPv4 address \"" + std::string(host) + '"'); };
  if (parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return invalid();
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return invalid();
    numbers.push_back(*number);
  }
  const auto leading = std::span(numbers).first(numbers.size() - 1);
  if (std::ranges::any_of(leading, [](std::uint64_t n) { return n > 255; })) return invalid();
  const auto last_bits = 8 * (5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << last_bits)) return invalid();
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i < leading.size(); ++i) address += leading[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

// Hosts of special schemes. Percent-encoded and non-ASCII names would need
// decoding and IDNA mapping to match what the browser sees; they are refused
// instead of being compared wrongly.
Result<std::string> parse_domain(std::string_view host) {
  if (host.starts_with('[')) return parse_ipv6_text(host);
  for (const char c : host) {
    if (byte_of(c) > 0x7F) return fail("non-ASCII host names are not supported");
    if (c == '%') return fail("percent-encoded host names are not supported");
    if (is_forbidden_host_char(c) || byte_of(c) < 0x20 || c == 0x7F)
      return fail("invalid character " + quoted(c) + " in host");
  }
  auto parts = split_dots(host);
  if (ends_in_number(parts)) return parse_ipv4(std::move(parts), host);
  return lower(host);
}

// Hosts of other schemes are opaque: case and percent-encoding stay as written.
Result<std::string> parse_opaque_host(std::string_view host) {
  if (host.starts_with('[')) return parse_ipv6_text(host);
  for (const char c : host)
    if (is_forbidden_host_char(c)) return fail("invalid character " + quoted(c) + " in host");
  return percent_encode(host, is_c0_or_non_ascii);
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view digits,
                                                const SpecialScheme* special) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return fail("invalid port \"" + std::string(digits) + "\"");
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return fail("port " + std::string(digits) + " is out of range");
  }
  const auto port = static_cast<std::uint16_t>(value);
  if (special && special->default_port == port) return std::nullopt;
  return port;
}

bool is_single_dot(std::string_view segment) { return segment == "." || lower(segment) == "%2e"; }
bool is_double_dot(std::string_view segment) {
  const auto text = lower(segment);
  return text == ".." || text == ".%2e" || text == "%2e." || text == "%2e%2e";
}

// A hierarchical path with dot segments resolved. Special schemes treat '\'
// like '/' and always have at least "/".
std::string parse_path(std::string_view text, bool special) {
  const auto is_separator = [special](char c) { return c == '/' || (special && c == '\\'); };
  if (!text.empty() && is_separator(text.front())) text.remove_prefix(1);
  std::vector<std::string> segments;
  for (;;) {
    const auto end = std::ranges::find_if(text, is_separator);
    const auto segment = std::string_view(text.begin(), end);
    const bool last = end == text.end();
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, in_path_set));
    }
    if (last) break;
    text = std::string_view(end + 1, text.end());
  }
  std::string path;
  for (const auto& segment : segments) path += '/' + segment;
  return path;
}

struct Authority {
  std::string_view host;
  std::string_view port;
};

Result<Authority> split_authority(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos)
    return fail("user name or password in an address is not supported");
  std::size_t colon = std::string_view::npos;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close != std::string_view::npos) colon = authority.find(':', close);
  } else {
    colon = authority.find(':');
  }
  if (colon == std::string_view::npos) return Authority{authority, {}};
  return Authority{authority.substr(0, colon), authority.substr(colon + 1)};
}

struct Hierarchy {
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
};

Result<Hierarchy> parse_file_hierarchy(std::string_view rest) {
  const auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  Hierarchy parsed;
  if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    const auto end = std::ranges::find_if(rest, is_slash);
    const auto host_text = std::string_view(rest.begin(), end);
    rest = std::string_view(end, rest.end());
    if (!host_text.empty()) {
      auto host = parse_domain(host_text);
      if (!host) return std::unexpected(host.error());
      if (*host != "localhost") parsed.host = std::move(*host);
    }
  }
  parsed.path = parse_path(rest, true);
  return parsed;
}

Result<Hierarchy> parse_special_hierarchy(std::string_view rest, const SpecialScheme& scheme) {
  const auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  // Browsers accept any number of slashes here, "http:host" included.
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  const auto end = std::ranges::find_if(rest, is_slash);
  auto authority = split_authority(std::string_view(rest.begin(), end));
  if (!authority) return std::unexpected(authority.error());
  if (authority->host.empty())
    return fail("missing host in " + std::string(scheme.name) + " address");
  Hierarchy parsed;
  auto host = parse_domain(authority->host);
  if (!host) return std::unexpected(host.error());
  auto port = parse_port(authority->port, &scheme);
  if (!port) return std::unexpected(port.error());
  parsed.host = std::move(*host);
  parsed.port = *port;
  parsed.path = parse_path(std::string_view(end, rest.end()), true);
  return parsed;
}

Result<Hierarchy> parse_other_hierarchy(std::string_view rest, std::string_view scheme) {
  Hierarchy parsed;
  if (!rest.starts_with("//")) {
    parsed.path =
        rest.starts_with('/') ? parse_path(rest, false) : percent_encode(rest, is_c0_or_non_ascii);
    return parsed;
  }
  rest.remove_prefix(2);
  const auto end = std::min(rest.find('/'), rest.size());
  auto authority = split_authority(rest.substr(0, end));
  if (!authority) return std::unexpected(authority.error());
  // Without a host, "scheme:///x" and "scheme:/x" would serialise alike.
  if (authority->host.empty())
    return fail("empty host is not supported for scheme \"" + std::string(scheme) + "\"");
  auto host = parse_opaque_host(authority->host);
  if (!host) return std::unexpected(host.error());
  auto port = parse_port(authority->port, nullptr);
  if (!port) return std::unexpected(port.error());
  parsed.host = std::move(*host);
  parsed.port = *port;
  if (end < rest.size()) parsed.path = parse_path(rest.substr(end), false);
  return parsed;
}

}  // namespace

Result<WebAddress> parse_web_address(std::string_view text) {
  const std::string input = clean_input(text);
  if (input.empty()) return fail("address is empty");
  const auto scheme_end = std::ranges::find_if_not(input, is_scheme_char);
  if (!is_alpha(input.front()) || scheme_end == input.end() || *scheme_end != ':')
    return fail("address does not start with a scheme such as \"https:\"");

  WebAddress address;
  address.scheme = lower(std::string_view(input.begin(), scheme_end));
  std::string_view rest(scheme_end + 1, input.end());
  const SpecialScheme* special = find_special(address.scheme);

  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    address.fragment = percent_encode(rest.substr(hash + 1), in_fragment_set);
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    const bool is_special = special != nullptr;
    address.query = percent_encode(rest.substr(question + 1),
                                   [is_special](char c) { return in_query_set(c, is_special); });
    rest = rest.substr(0, question);
  }

  auto hierarchy = !special                  ? parse_other_hierarchy(rest, address.scheme)
                   : special->name == "file" ? parse_file_hierarchy(rest)
                                             : parse_special_hierarchy(rest, *special);
  if (!hierarchy) return std::unexpected(hierarchy.error());
  address.host = std::move(hierarchy->host);
  address.port = hierarchy->port;
  address.path = std::move(hierarchy->path);
  return address;
}

std::string WebAddress::serialize() const {
  std::string out = scheme + ':';
  if (!host.empty() || find_special(scheme)) {
    out += "//" + host;
    if (port) out += ':' + std::to_string(*port);
  } else if (path.starts_with("//")) {
    // Keeps a path like "//x" from reading back as a host.
    out += "/.";
  }
  out += path;
  if (query) out += '?' + *query;
  if (fragment) out += '#' + *fragment;
  return out;
}

}  // namespace kiln
