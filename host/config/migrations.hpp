#pragma once

#include "sql/sql_service.hpp"

namespace zt {

inline constexpr const char* upload_state_database = "sqlite:zumra_v1.db";

// The schema of the saved upload state, registered under its database URL.
kiln::MigrationSets upload_state_migrations();

}  // namespace zt
