#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kiln/command.hpp"

namespace kiln {

class SerialWorker;

struct Migration {
  enum class Kind { up, down };
  std::int64_t version;
  std::string description;
  std::string sql;
  Kind kind = Kind::up;
};

// Database URL to the migrations that bring it up to date.
using MigrationSets = std::map<std::string, std::vector<Migration>, std::less<>>;

// SQLite databases for the pages, "sqlite:<file>" in the application's
// configuration folder. Each open database has a thread of its own that runs
// its calls in the order they came; the main thread never waits for SQLite.
// A URL's migrations are kept until it is first loaded.
class SqlService final : public CommandService {
 public:
  explicit SqlService(MigrationSets migrations);
  ~SqlService() override;

  const MigrationSets& pending_migrations() const { return migrations_; }

  void on_exit(App&, int status) override;

 private:
  struct Session;
  struct Shutdown;
  struct Open {
    std::shared_ptr<SerialWorker> worker;
    std::shared_ptr<Session> session;
  };

  // Runs `work` on the named database's thread once it is open there.
  template <class Args, class Work>
  void on_open(Call& call, Args args, Work work);
  void close_all_now();

  MigrationSets migrations_;
  std::map<std::string, Open, std::less<>> databases_;
  std::shared_ptr<Shutdown> shutdown_;
  // Closed databases' threads are joined here, off the main thread.
  std::unique_ptr<SerialWorker> reaper_;
};

}  // namespace kiln
