// The policy a page is served with: the configured policy text, a NUL, then the page.
#include <algorithm>

#include "fuzz_support.hpp"
#include "kiln/csp.hpp"
#include "page_policy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [configured, page] = fuzz::split_once(fuzz::text(data, size));

  // What is written back reads back as itself.
  const std::string written = kiln::CspPolicy::parse(configured).to_string();
  fuzz::check(kiln::CspPolicy::parse(written).to_string() == written);

  const auto bytes = std::as_bytes(std::span(page));
  const kiln::CspHash hashes[] = {{kiln::CspHash::Kind::script, "'sha256-a'"},
                                  {kiln::CspHash::Kind::style, "'sha256-b'"}};
  const auto secured = kiln::secure_page(configured, {bytes.begin(), bytes.end()}, hashes);
  const auto policy = kiln::CspPolicy::parse(secured.policy);
  fuzz::check(policy.to_string() == secured.policy);
  // The page's own code is always allowed, and so are the page's own files.
  for (const char* directive : {"script-src", "style-src"}) {
    const auto* sources = policy.find(directive);
    fuzz::check(sources != nullptr && std::ranges::count(*sources, "'self'") >= 1);
  }
  const std::string_view body(reinterpret_cast<const char*>(secured.body.data()), secured.body.size());
  // Every placeholder is filled; a nonce is digits, so filling one never makes another.
  fuzz::check(body.find(kiln::script_nonce_placeholder) == std::string_view::npos);
  fuzz::check(body.find(kiln::style_nonce_placeholder) == std::string_view::npos);
  return 0;
}
