/*
 * Registers the linked schema SQL as migration 1, kind up, under the upload-state database URL,
 * copying it by the distance between its start and end symbols.
 */
#include "config/migrations.hpp"

#include <string>

extern "C" const char zt_initial_schema_sql[];
extern "C" const char zt_initial_schema_sql_end[];

namespace zt {

kiln::MigrationSets upload_state_migrations() {
  std::string script(zt_initial_schema_sql, static_cast<std::size_t>(zt_initial_schema_sql_end - zt_initial_schema_sql));
  kiln::MigrationSets sets;
  sets.emplace(upload_state_database,
               std::vector<kiln::Migration>{{1, "initial version", std::move(script), kiln::Migration::Kind::up}});
  return sets;
}

}  // namespace zt
