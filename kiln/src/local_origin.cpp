/*
 * Decides whether an address or origin belongs to the local origin by comparing its head with
 * platform::local_origin, ignoring ASCII case, and requiring the host to end right there.
 */
#include "local_origin.hpp"

#include "platform/platform.hpp"

namespace kiln {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters fold; every other byte must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> local_address_rest(std::string_view address) {
  constexpr std::string_view origin = platform::local_origin;
  // An address shorter than the origin yields a shorter head, which the size check in the
  // comparison rejects.
  const std::string_view head = address.substr(0, origin.size());
  if (!equal_ignoring_ascii_case(head, origin)) return std::nullopt;
  const std::string_view rest = address.substr(head.size());
  // "kiln://localhostx", "kiln://localhost:1", "kiln://localhost@evil": the host goes on.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  return rest;
}

bool is_local_origin(std::string_view origin) {
  const auto rest = local_address_rest(origin);
  return rest && rest->empty();
}

}  // namespace kiln
