/*
 * Checks the command authority built by generated_context against the counts and shapes its
 * permission data resolves to. The context is built once and shared by both tests through a
 * function-local static. The first test walks the allowed-command table: each listed command has
 * at least one grant, each grant is local, limited to the main and splash windows and without
 * scope, and the commands per service add up to fixed counts. The second checks the manifest
 * names, permission totals and a few allow, deny and default-set entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "config/generated_context.hpp"
#include "config/permissions.hpp"

namespace {

// Built on first use and kept for the rest of the run, so the returned reference stays valid
// across tests.
const kiln::CommandAuthority& authority() {
  static const kiln::AppContext context = zt::generated_context();
  return context.authority;
}

TEST(CommandTable, GrantsExactlyTheResolvedCommands) {
  const auto& table = authority().allowed();
  // 88 names carry 89 grants; as no list is empty, the one extra grant is cli_matches' second.
  EXPECT_EQ(table.size(), 88u);
  const auto grants = std::accumulate(table.begin(), table.end(), std::size_t{0},
                                      [](std::size_t n, const auto& entry) { return n + entry.second.size(); });
  EXPECT_EQ(grants, 89u);
  EXPECT_EQ(table.at("plugin:cli|cli_matches").size(), 2u);
  for (const auto& [name, list] : table) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(list.empty());
    for (const auto& grant : list) {
      EXPECT_EQ(grant.context, kiln::CommandGrant::Context::local);
      ASSERT_EQ(grant.windows.size(), 2u);
      EXPECT_EQ(grant.windows[0].text(), "main");
      EXPECT_EQ(grant.windows[1].text(), "splash");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope.has_value());
    }
  }
  EXPECT_TRUE(authority().denied().empty());
  EXPECT_TRUE(authority().scopes().empty());
  EXPECT_TRUE(authority().global_scopes().empty());

  // Per service, the counts of granted commands.
  const std::pair<const char*, std::size_t> per_service[] = {
      {"app", 3},  {"cli", 1},     {"deep-link", 1}, {"event", 4}, {"menu", 22}, {"nosleep", 1},
      {"path", 8}, {"process", 2}, {"resources", 1}, {"shell", 1}, {"sql", 4},   {"tray", 11},
      {"updater", 4}, {"window", 25}, {"image", 0},  {"webview", 0}};
  // Counts names by the prefix plugin:<service>|; image and webview have manifests but no granted
  // commands.
  for (const auto& [service, count] : per_service) {
    const std::string prefix = "plugin:" + std::string(service) + "|";
    const auto n = std::ranges::count_if(table, [&](const auto& entry) { return entry.first.starts_with(prefix); });
    EXPECT_EQ(static_cast<std::size_t>(n), count) << service;
  }
  // Only allowed names are in the table, so a denied command such as nosleep's unblock is absent.
  EXPECT_TRUE(table.contains("plugin:app|kiln_version"));
  EXPECT_TRUE(table.contains("plugin:window|internal_toggle_maximize"));
  EXPECT_FALSE(table.contains("plugin:nosleep|unblock"));
  EXPECT_FALSE(table.contains("plugin:window|show"));
}

TEST(PermissionManifests, FollowTheAllowDenyPattern) {
  const auto& manifests = authority().manifests();
  std::vector<std::string> names;
  for (const auto& [name, manifest] : manifests) names.push_back(name);
  // The names come back sorted, so the manifest map iterates in name order.
  EXPECT_EQ(names, (std::vector<std::string>{"cli", "core", "core:app", "core:event", "core:image", "core:menu",
                                             "core:path", "core:resources", "core:tray", "core:webview",
                                             "core:window", "deep-link", "devtools", "nosleep", "process", "shell",
                                             "sql", "updater"}));
  std::size_t permissions = 0;
  for (const auto& [name, manifest] : manifests) permissions += manifest.permissions.size();
  EXPECT_EQ(permissions, 340u);
  EXPECT_EQ(manifests.at("core:window").permissions.size(), 146u);

  const auto& allow = manifests.at("core:window").permissions.at("allow-set-size");
  EXPECT_EQ(allow.commands_allowed, std::vector<std::string>{"set_size"});
  EXPECT_TRUE(allow.commands_denied.empty());
  EXPECT_EQ(allow.description, "Enables the set_size command without any pre-configured scope.");
  const auto& deny = manifests.at("nosleep").permissions.at("deny-unblock");
  EXPECT_EQ(deny.commands_denied, std::vector<std::string>{"unblock"});
  EXPECT_EQ(deny.description, "Denies the unblock command without any pre-configured scope.");
  // A plain deny entry carries no allowed scope, platform list or version.
  EXPECT_TRUE(deny.scope_allowed.empty() && !deny.platforms && !deny.version);

  // A manifest without a default set holds an empty optional, unlike core, whose set lists 9
  // permissions.
  EXPECT_FALSE(manifests.at("nosleep").default_set.has_value());
  EXPECT_FALSE(manifests.at("devtools").default_set.has_value());
  EXPECT_EQ(manifests.at("core").default_set->permissions.size(), 9u);
  EXPECT_EQ(manifests.at("core:app").default_set->permissions,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-kiln-version"}));
  EXPECT_EQ(manifests.at("sql").default_set->permissions,
            (std::vector<std::string>{"allow-close", "allow-load", "allow-select"}));
  ASSERT_TRUE(manifests.at("shell").global_scope_schema.has_value());
  EXPECT_EQ(manifests.at("shell").global_scope_schema->at("$schema"), "http://json-schema.org/draft-07/schema#");
  for (const auto& [name, manifest] : manifests) EXPECT_TRUE(manifest.permission_sets.empty()) << name;
}

}  // namespace
