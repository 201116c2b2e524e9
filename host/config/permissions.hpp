#pragma once

#include "kiln/authority.hpp"
#include "kiln/permissions.hpp"

namespace zt {

// What every service offers, from one compact description per manifest.
kiln::PermissionManifests permission_manifests();

// The service commands pages may call, resolved from the program's one
// capability against the manifests. Fails only if a window pattern does not
// compile or the capability names a permission no manifest has.
kiln::Result<kiln::CommandTable> allowed_command_table(const kiln::PermissionManifests& manifests);

}  // namespace zt
