#pragma once

#include <optional>
#include <string_view>

namespace kiln {

// The one rule for what belongs to the local origin, "kiln://localhost", for
// the origin a call comes from and the address a request asks for alike.
// Scheme and host are compared without regard to ASCII case: the engine
// lower-cases the host of location.origin but hands requests over with the
// host as written. A port, user name or any other host is another origin.

// The rest of `address` after the local origin (path, query, fragment; may be
// empty); nothing for an address of any other origin.
std::optional<std::string_view> local_address_rest(std::string_view address);

// `origin` (as the engine reports location.origin) is the local origin.
bool is_local_origin(std::string_view origin);

}  // namespace kiln
