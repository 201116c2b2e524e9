#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

// What a service offers to be granted: permissions and sets of them. The
// command authority never reads these; they travel beside its table.
struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::string> description;
  std::vector<nlohmann::json> scope_allowed;
  std::vector<nlohmann::json> scope_denied;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::string> version;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // in their stored order
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  std::map<std::string, Permission> permissions;  // by identifier, byte order
  std::map<std::string, PermissionSet> permission_sets;
};

using PermissionManifests = std::map<std::string, PermissionManifest>;

}  // namespace kiln
