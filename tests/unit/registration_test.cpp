/*
 * Checks the builder that the startup code produces. It tests the exact order of the registered
 * service names, and that the last service, the SQL one, carries one migration set for one
 * database holding a single up migration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>

#include "config/migrations.hpp"
#include "sql/sql_service.hpp"
#include "startup.hpp"

namespace {

TEST(Registration, RegistersTheEightServicesInOrder) {
  const kiln::Builder builder = zt::make_builder();
  std::vector<std::string> names;
  for (const auto& registration : builder.services()) names.push_back(registration.name);
  EXPECT_EQ(names, (std::vector<std::string>{"single-instance", "shell", "cli", "deep-link", "nosleep", "process",
                                             "updater", "sql"}));
}

TEST(Registration, GivesTheSqlServiceItsOneMigration) {
  const kiln::Builder builder = zt::make_builder();
  // A dynamic_cast on a reference throws std::bad_cast when the last service is not a SqlService,
  // which fails the test.
  const auto& sql = dynamic_cast<const kiln::SqlService&>(*builder.services().back().service);
  const auto& sets = sql.pending_migrations();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets.begin()->first, "sqlite:zumra_v1.db");
  ASSERT_EQ(sets.begin()->second.size(), 1u);
  const auto& migration = sets.begin()->second.front();
  EXPECT_EQ(migration.version, 1);
  EXPECT_EQ(migration.description, "initial version");
  EXPECT_EQ(migration.kind, kiln::Migration::Kind::up);
  EXPECT_TRUE(migration.sql.starts_with("-- Create the upload_chunks table\n"));
}

}  // namespace
