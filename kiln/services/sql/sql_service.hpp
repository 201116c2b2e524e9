#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kiln/service.hpp"

namespace kiln {

struct Migration {
  enum class Kind { up, down };
  std::int64_t version;
  std::string description;
  std::string sql;
  Kind kind = Kind::up;
};

// Database URL to the migrations that bring it up to date.
using MigrationSets = std::map<std::string, std::vector<Migration>, std::less<>>;

// SQLite databases for the pages; migrations are kept until a database is
// first loaded.
class SqlService final : public Service {
 public:
  explicit SqlService(MigrationSets migrations) : migrations_(std::move(migrations)) {}

  bool invoke(App&, std::string_view, Invocation&) override { return false; }

  const MigrationSets& pending_migrations() const { return migrations_; }

 private:
  MigrationSets migrations_;
};

}  // namespace kiln
