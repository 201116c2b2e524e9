#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kiln/result.hpp"

namespace kiln {

// An absolute URL read by the WHATWG URL rules (no base address): scheme and
// the hosts of special schemes lower-cased, surrounding C0 controls and spaces
// trimmed, tabs and newlines dropped, dot segments resolved, default ports
// dropped, IPv4 and IPv6 hosts in their canonical form, characters outside the
// allowed sets percent-encoded and existing escapes kept. The text is read as
// UTF-8; invalid sequences count as U+FFFD.
//
// Refused although browsers accept them: hosts of special schemes that need
// IDNA mapping (non-ASCII after percent-decoding, or a label starting with
// "xn--"); the framework does not carry the Unicode mapping tables.
struct WebAddress {
  std::string scheme;
  std::string username;
  std::string password;
  // Serialised (IPv6 in brackets); absent for host-less addresses such as
  // "mailto:x", empty for "file:///x".
  std::optional<std::string> host;
  // Empty when absent or the scheme's default.
  std::optional<std::uint16_t> port;
  // Serialised: "/"-led segments, or the opaque text of "scheme:text".
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string serialize() const;
  friend bool operator==(const WebAddress&, const WebAddress&) = default;
};

// Takes any bytes; never throws on what it is given.
Result<WebAddress> parse_web_address(std::string_view text);

}  // namespace kiln
