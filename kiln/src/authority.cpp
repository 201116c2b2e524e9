/*
 * Decides whether a page may call a command. A command in the deny table is refused outright;
 * otherwise the allow table must list it, and of its grants only those whose context (local, or
 * remote with a URL pattern) and window or webview label patterns match the call's origin are
 * kept. The caller receives pointers to the matching grants. Every failed check yields the same
 * ACL refusal, so a refusal never tells which check failed.
 */
#include "kiln/authority.hpp"

#include <algorithm>

namespace kiln {
namespace {

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(
      patterns, [label](const LabelPattern& pattern) { return pattern.matches(label); });
}

bool context_matches(const CommandGrant& grant, const CallOrigin& origin) {
  // A local grant admits only local origins; past this point a remote grant admits only remote
  // origins whose page URL matches.
  if (grant.context == CommandGrant::Context::local) return origin.local;
  if (origin.local) return false;
  // A pattern that does not compile admits nobody.
  const auto url_pattern = LabelPattern::compile(grant.remote_url_pattern);
  return url_pattern && url_pattern->matches(origin.page_url);
}

}  // namespace

CommandAuthority::CommandAuthority(CommandTable allowed, CommandTable denied)
    : allowed_(std::move(allowed)), denied_(std::move(denied)) {}

CommandAuthority::CommandAuthority(PermissionManifests manifests, CommandTable allowed, CommandTable denied,
                                   CommandScopes scopes, GlobalScopes global_scopes)
    : manifests_(std::move(manifests)),
      allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      scopes_(std::move(scopes)),
      global_scopes_(std::move(global_scopes)) {}

Result<std::vector<const CommandGrant*>> CommandAuthority::test(std::string_view full_name,
                                                                const CallOrigin& origin) const {
  const auto refused = [full_name] {
    return fail("Command " + std::string(full_name) + " not allowed by ACL");
  };
  // Deny is checked before allow, so a command listed in both tables is refused.
  if (denied_.contains(full_name)) return refused();
  const auto allowed = allowed_.find(full_name);
  if (allowed == allowed_.end()) return refused();

  std::vector<const CommandGrant*> selected;
  for (const auto& grant : allowed->second) {
    const bool from_window = any_matches(grant.windows, origin.window_label);
    const bool from_webview = any_matches(grant.webviews, origin.webview_label);
    // A grant needs the context match and at least one of the two label matches. The pointers
    // point into allowed_, so they stay valid only as long as this authority and its tables.
    if (context_matches(grant, origin) && (from_window || from_webview)) selected.push_back(&grant);
  }
  if (selected.empty()) return refused();
  return selected;
}

}  // namespace kiln
