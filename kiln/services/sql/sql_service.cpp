/*
 * Routes the pages' "load", "execute", "select" and "close" commands to SQLite connections, with
 * one SerialWorker per database URL so SQLite runs off the main thread. The main thread alone
 * reads and changes databases_, which maps each URL to its worker and Session, and only posts
 * closures. Each closure holds the Session and Shutdown by shared_ptr, so it stays valid after a
 * close erases the entry. A URL must be loaded before it takes queries. Once exiting is set,
 * worker answers are parked in Shutdown::held and released on the main thread by close_all_now.
 */
#include "sql/sql_service.hpp"

#include <atomic>
#include <mutex>
#include <optional>

#include "kiln/app.hpp"
#include "kiln/worker.hpp"
#include "sql/sql_engine.hpp"

namespace kiln {

// Shared by the main thread's Open entry and every closure posted for that URL; connection stays
// empty until a load succeeds and is reset by close.
struct SqlService::Session {
  std::optional<sql::Connection> connection;  // touched only on the database's thread
};

// Once the loop has ended an answer must not be sent from a database thread:
// such answers are kept and dropped on the main thread.
struct SqlService::Shutdown {
  // Set only by close_all_now and read by worker threads without the mutex.
  std::atomic<bool> exiting = false;
  std::mutex mutex;
  std::vector<Responder> held;

  // When true, the caller has handed over the responder and must not answer it. Reading the flag
  // before taking the lock keeps the common path lock-free.
  bool hold_if_exiting(const Responder& responder) {
    if (!exiting.load()) return false;
    std::lock_guard lock(mutex);
    held.push_back(responder);
    return true;
  }
  void answer(const Responder& responder, const Result<nlohmann::json>& result) {
    if (!hold_if_exiting(responder)) responder.answer(result);
  }
};

namespace {

struct LoadArgs {
  std::string db;
};
KILN_ARGS(LoadArgs, db)

struct QueryArgs {
  std::string db;
  std::string query;
  nlohmann::json values;
};
KILN_ARGS(QueryArgs, db, query, values)

struct CloseArgs {
  std::optional<std::string> db;
};
KILN_ARGS(CloseArgs, db)

std::string not_loaded(std::string_view url) { return "database " + std::string(url) + " is not loaded"; }

}  // namespace

// The lookup runs on the main thread, so a URL that was never loaded, or was closed before this
// call arrived, is rejected at once. A URL whose open failed on its worker is rejected there
// instead, because its connection is still empty.
template <class Args, class Work>
void SqlService::on_open(Call& call, Args args, Work work) {
  const auto found = databases_.find(args.db);
  if (found == databases_.end()) return call.responder.reject(not_loaded(args.db));
  found->second.worker->post([session = found->second.session, shutdown = shutdown_, responder = call.responder,
                              args = std::move(args), work = std::move(work)] {
    // Checked first, so no SQLite work starts after exit has begun.
    if (shutdown->hold_if_exiting(responder)) return;
    if (!session->connection) return shutdown->answer(responder, fail(not_loaded(args.db)));
    work(*session->connection, args, responder, *shutdown);
  });
}

SqlService::SqlService(MigrationSets migrations)
    : migrations_(std::move(migrations)),
      shutdown_(std::make_shared<Shutdown>()),
      reaper_(std::make_unique<SerialWorker>("kiln-sql-reaper")) {
  commands()
      .on_deferred<LoadArgs>("load",
                             [this](Call& call, LoadArgs args) {
                               // The URL is checked on the main thread before anything is created,
                               // so a bad URL leaves no worker and no entry.
                               auto name = sql::database_file_name(args.db);
                               if (!name) return call.responder.reject(name.error().message);
                               // Taken out at the first load, whatever becomes of it.
                               std::optional<std::vector<Migration>> taken;
                               // Because the set is removed here, pending_migrations() stops
                               // listing the URL and a later load of it opens without migrating.
                               if (auto node = migrations_.extract(args.db)) taken = std::move(node.mapped());
                               Open& open = databases_[args.db];
                               // A repeated load reuses the worker and session; its task finds the
                               // connection already set and answers with the URL.
                               if (!open.worker) {
                                 open.worker = std::make_shared<SerialWorker>("kiln-sql");
                                 open.session = std::make_shared<Session>();
                               }
                               open.worker->post([session = open.session, shutdown = shutdown_,
                                                  responder = call.responder, url = std::move(args.db),
                                                  file = std::move(*name),
                                                  identifier = call.app.context().settings.identifier,
                                                  migrations = std::move(taken)] {
                                 if (shutdown->hold_if_exiting(responder)) return;
                                 // Any failure from the folder, the open or the migrations becomes
                                 // the rejection. The session gets the connection only after
                                 // migration succeeds, so a failed migration leaves the database
                                 // unusable for queries.
                                 const auto opened = [&]() -> Result<nlohmann::json> {
                                   if (session->connection) return url;
                                   auto folder = sql::app_config_dir(identifier);
                                   if (!folder) return std::unexpected(folder.error());
                                   auto connection = sql::Connection::open(*folder / file);
                                   if (!connection) return std::unexpected(connection.error());
                                   if (migrations) {
                                     if (auto migrated = connection->migrate(*migrations); !migrated)
                                       return std::unexpected(migrated.error());
                                   }
                                   session->connection = std::move(*connection);
                                   return url;
                                 }();
                                 shutdown->answer(responder, opened);
                               });
                             })
      .on_deferred<QueryArgs>("execute",
                              [this](Call& call, QueryArgs args) {
                                on_open(call, std::move(args),
                                        [](sql::Connection& db, const QueryArgs& query, const Responder& responder,
                                           Shutdown& shutdown) {
                                          // Success is answered as {"rowsAffected",
                                          // "lastInsertId"}.
                                          auto done = db.execute(query.query, query.values);
                                          if (!done) return shutdown.answer(responder, std::unexpected(done.error()));
                                          shutdown.answer(responder,
                                                          nlohmann::json{{"rowsAffected", done->rows_affected},
                                                                         {"lastInsertId", done->last_insert_id}});
                                        });
                              })
      .on_deferred<QueryArgs>("select",
                              [this](Call& call, QueryArgs args) {
                                on_open(call, std::move(args),
                                        [](sql::Connection& db, const QueryArgs& query, const Responder& responder,
                                           Shutdown& shutdown) {
                                          auto rows = db.select(query.query, query.values);
                                          if (!rows) return shutdown.answer(responder, std::unexpected(rows.error()));
                                          // The rows are already JSON text and are sent as such.
                                          // The exit check is repeated here because this path does
                                          // not go through Shutdown::answer.
                                          if (!shutdown.hold_if_exiting(responder))
                                            responder.resolve_json_text(std::move(*rows));
                                        });
                              })
      .on_deferred<CloseArgs>("close", [this](Call& call, CloseArgs args) {
        // Entries are removed before the closes are posted, so calls that arrive later are
        // rejected by on_open rather than queued behind the close.
        std::vector<Open> closing;
        if (args.db) {
          auto found = databases_.find(*args.db);
          if (found == databases_.end()) return call.responder.reject(not_loaded(*args.db));
          closing.push_back(std::move(found->second));
          databases_.erase(found);
        } else {
          for (auto& [url, open] : databases_) closing.push_back(std::move(open));
          databases_.clear();
        }
        // Only a close of everything can reach this point with nothing to close; it answers null
        // at once.
        if (closing.empty()) return call.responder.resolve(nullptr);
        // Answered once every named database has run what it was sent and closed.
        auto remaining = std::make_shared<std::atomic<std::size_t>>(closing.size());
        for (auto& open : closing) {
          open.worker->post([session = open.session, remaining, shutdown = shutdown_, responder = call.responder] {
            // Posted behind the calls already queued on this worker, so those run before the
            // connection goes.
            session->connection.reset();
            if (remaining->fetch_sub(1) == 1) shutdown->answer(responder, nlohmann::json(nullptr));
          });
          // Ownership moves into an empty task, so the worker is destroyed on the reaper thread
          // when that task ends, not on the main thread.
          reaper_->post([worker = std::move(open.worker)] {});
        }
      });
}

// The destructor and on_exit both land here; resetting reaper_ makes every call after the first
// return at once.
SqlService::~SqlService() { close_all_now(); }

void SqlService::on_exit(App&, int) { close_all_now(); }

// After the loop: waiting is allowed now. Calls still queued are not run, so
// an unfinished transaction is rolled back with its connection.
void SqlService::close_all_now() {
  if (!reaper_) return;
  // Set before anything else, so a worker task that begins from now on parks its responder instead
  // of answering from its own thread.
  shutdown_->exiting = true;
  for (auto& [url, open] : databases_)
    open.worker->post([session = open.session] { session->connection.reset(); });
  databases_.clear();
  reaper_.reset();
  std::vector<Responder> held;
  {
    std::lock_guard lock(shutdown_->mutex);
    // The responders are taken out under the lock and destroyed after it is released.
    held.swap(shutdown_->held);
  }
  held.clear();  // each is answered "ended without an answer", from this thread
}

}  // namespace kiln
