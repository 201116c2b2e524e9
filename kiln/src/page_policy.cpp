#include "page_policy.hpp"

#include <algorithm>
#include <cstdint>
#include <random>

#include "kiln/csp.hpp"

namespace kiln {
namespace {

// Straight from the system's entropy source: a nonce that could be predicted
// would let an injected script run.
std::uint64_t fresh_nonce() {
  thread_local std::random_device source;
  std::uniform_int_distribution<std::uint64_t> any;
  return any(source);
}

// Replaces every placeholder by a nonce of its own; returns the sources that
// allow them, in page order.
std::vector<std::string> fill_nonces(std::vector<std::byte>& page, std::string_view placeholder) {
  const auto pattern = std::as_bytes(std::span(placeholder));
  std::vector<std::string> sources;
  std::vector<std::byte> filled;
  filled.reserve(page.size());
  for (auto from = page.cbegin();;) {
    const auto found = std::search(from, page.cend(), pattern.begin(), pattern.end());
    filled.insert(filled.end(), from, found);
    if (found == page.cend()) break;
    const std::string nonce = std::to_string(fresh_nonce());
    const auto nonce_bytes = std::as_bytes(std::span(nonce));
    filled.insert(filled.end(), nonce_bytes.begin(), nonce_bytes.end());
    sources.push_back("'nonce-" + nonce + "'");
    from = found + static_cast<std::ptrdiff_t>(pattern.size());
  }
  page = std::move(filled);
  return sources;
}

std::vector<std::string_view> hashes_of_kind(std::span<const CspHash> hashes, CspHash::Kind kind) {
  std::vector<std::string_view> sources;
  for (const auto& hash : hashes)
    if (hash.kind == kind) sources.push_back(hash.source);
  return sources;
}

void allow(CspPolicy& policy, std::string_view directive, const std::vector<std::string>& nonces,
           const std::vector<std::string_view>& hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto& sources = policy.get_or_create(directive);
  // A directive made only of nonces and hashes would block the page's own
  // script and style files.
  if (std::ranges::find(sources, "'self'") == sources.end()) sources.emplace_back("'self'");
  sources.insert(sources.end(), nonces.begin(), nonces.end());
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

SecuredPage secure_page(std::string_view configured, std::vector<std::byte> page, std::span<const CspHash> hashes) {
  auto policy = CspPolicy::parse(configured);
  const auto script_nonces = fill_nonces(page, script_nonce_placeholder);
  const auto style_nonces = fill_nonces(page, style_nonce_placeholder);
  allow(policy, "script-src", script_nonces, hashes_of_kind(hashes, CspHash::Kind::script));
  allow(policy, "style-src", style_nonces, hashes_of_kind(hashes, CspHash::Kind::style));
  return {.body = std::move(page), .policy = policy.to_string()};
}

}  // namespace kiln
