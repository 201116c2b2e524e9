#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kiln/result.hpp"

namespace kiln {

// An absolute web address split into the parts the framework needs, read the
// way browsers read it. Parsing lower-cases scheme and the hosts of http(s),
// ws(s), ftp and file, trims surrounding C0 controls and spaces, drops default
// ports and never decodes percent-escapes. Refused although browsers accept
// them: user names or passwords ("user:pass@"), percent-encoded or non-ASCII
// hosts of those schemes, and an empty host after "//" for other schemes.
// IPv6 literals are kept as written, without compression. `port` is empty
// when absent or the scheme's default.
struct WebAddress {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string serialize() const;
  friend bool operator==(const WebAddress&, const WebAddress&) = default;
};

Result<WebAddress> parse_web_address(std::string_view text);

}  // namespace kiln
