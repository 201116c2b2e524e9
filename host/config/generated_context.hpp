#pragma once

#include "kiln/config.hpp"

namespace zt {

// The values that differ between builds of the program.
struct BuildValues {
  const char* identifier;
  const char* update_host;
  const char* update_pubkey;
  const char* authors;
  const char* version;
};

// The values this build was configured with (cmake/Deployment.cmake).
BuildValues configured_build_values();

// The configuration value for the given build values.
kiln::AppContext context_for(const BuildValues& values);

// The program's one configuration value, from build-time constants only.
kiln::AppContext generated_context();

}  // namespace zt
