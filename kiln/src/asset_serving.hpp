#pragma once

#include <string_view>

#include "kiln/assets.hpp"
#include "platform/platform.hpp"

namespace kiln {

struct ServingPolicy {
  std::string_view csp;  // empty: pages go out without a policy header
  // Off: the policy is sent as configured and nonce placeholders stay.
  bool modify = true;
};

// Answers a request of the local origin from the embedded files: the file
// asked for, else the page of that name, the folder's page, or the app's
// entry page (client-side routes); 404 only when even that is missing.
platform::AssetResponse serve_asset(const AssetProvider* assets, const ServingPolicy& policy, std::string_view url);

}  // namespace kiln
