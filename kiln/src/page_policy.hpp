#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiln/assets.hpp"

namespace kiln {

// Pages write these where a nonce belongs, e.g.
// <script nonce="__KILN_SCRIPT_NONCE__">; each is filled anew per request.
inline constexpr std::string_view script_nonce_placeholder = "__KILN_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__KILN_STYLE_NONCE__";

struct SecuredPage {
  std::vector<std::byte> body;
  std::string policy;  // the Content-Security-Policy header value
};

// Fills the page's nonce placeholders and adds those nonces and the page's
// hashes to the configured policy, so the page's own inline code may run.
// Directives that gain nothing are written back unchanged.
SecuredPage secure_page(std::string_view configured, std::vector<std::byte> page, std::span<const CspHash> hashes);

}  // namespace kiln
