// The floor of the upload-state benchmark: the statements the interface's store
// and retrieve send, run through libsqlite3 directly, with the same rows.
//
//   sql_floor <folder> <uploads> <parts> <rounds>
// prints {"store": [ms...], "retrieve": [ms...]} as one JSON line.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "config/migrations.hpp"

namespace {

// As ui/src/uploads/uploadStateStore.ts writes them.
constexpr std::size_t values_per_statement = 1200;
// Numbered placeholders, bound by position in exec.
constexpr const char* state_insert = "INSERT OR REPLACE INTO state (user_id, global_progress) VALUES ($1, $2)";
// Ends at VALUES; batched appends one placeholder group per row.
constexpr const char* upload_insert =
    "INSERT OR REPLACE INTO upload (id, status, filename, state_id, metadata, progress) VALUES ";
constexpr const char* chunk_insert =
    "INSERT OR REPLACE INTO upload_chunks (chunk_index, upload_id, start_byte, end_byte, state, etag) VALUES ";
// The left joins return one row per chunk, ordered by upload insertion and then chunk index.
constexpr const char* retrieve =
    "SELECT upload.id AS id, upload.metadata AS metadata, upload.progress AS progress, upload.status AS status, "
    "upload.filename AS filename, upload_chunks.chunk_index AS chunk_index, upload_chunks.start_byte AS start_byte, "
    "upload_chunks.end_byte AS end_byte, upload_chunks.state AS chunk_state, upload_chunks.etag AS etag "
    "FROM state LEFT JOIN upload ON state.user_id = upload.state_id "
    "LEFT JOIN upload_chunks ON upload.id = upload_chunks.upload_id "
    "WHERE state.user_id = $1 ORDER BY upload.rowid, upload_chunks.chunk_index";

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

// Treats OK, DONE and ROW as success; anything else prints SQLite's message and exits 1, so
// callers never check a status.
void check(sqlite3* db, int status, const char* what) {
  if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Prepared once per text, as the service does: SQLite 3.40 prepares a long
// multi-row insert in a time that grows with the square of its rows.
std::map<std::string, sqlite3_stmt*> prepared;

// The first use of a text inserts a null entry, which is then prepared and cached; later calls
// with the same text reuse it.
void exec(sqlite3* db, const std::string& query, const std::vector<Value>& values) {
  sqlite3_stmt*& stmt = prepared[query];
  if (stmt == nullptr)
    check(db, sqlite3_prepare_v3(db, query.c_str(), static_cast<int>(query.size()), 0, &stmt, nullptr), "prepare");
  for (std::size_t i = 0; i < values.size(); ++i) {
    // "$k" appears first as the k-th placeholder, so its index is k: looking names
    // up (sqlite3_bind_parameter_index walks the list) would make binding quadratic.
    const int index = static_cast<int>(i + 1);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // Binds by the variant's alternative; text is bound SQLITE_STATIC, which holds only
          // because values outlives the step and the bindings are cleared before returning.
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            sqlite3_bind_null(stmt, index);
          else if constexpr (std::is_same_v<T, std::int64_t>)
            sqlite3_bind_int64(stmt, index, v);
          else if constexpr (std::is_same_v<T, double>)
            sqlite3_bind_double(stmt, index, v);
          else
            sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
        },
        values[i]);
  }
  // Steps past any result rows, discarding them, and checks only the final status.
  int status = SQLITE_ROW;
  while (status == SQLITE_ROW) status = sqlite3_step(stmt);
  // The first 40 characters of the statement serve as the error label.
  check(db, status, query.substr(0, 40).c_str());
  // Resets the cached statement and drops its bindings, so the next call starts clean and no
  // binding points into freed strings.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

// Numbers run on across rows so value i binds to $(i + 1), e.g. placeholders(2, 2) gives "($1,
// $2), ($3, $4)".
std::string placeholders(std::size_t columns, std::size_t rows) {
  std::string text;
  for (std::size_t r = 0; r < rows; ++r) {
    text += r == 0 ? "(" : ", (";
    for (std::size_t c = 1; c <= columns; ++c) text += (c > 1 ? ", $" : "$") + std::to_string(r * columns + c);
    text += ")";
  }
  return text;
}

// Six columns give 1200 / 6 = 200 rows per statement, e.g. 1050 rows run as five statements of 200
// sharing one text and one of 50 with another.
void batched(sqlite3* db, const std::string& insert, const std::vector<Row>& rows) {
  const std::size_t columns = rows.front().size();
  const std::size_t per = values_per_statement / columns;
  for (std::size_t first = 0; first < rows.size(); first += per) {
    const std::size_t n = std::min(per, rows.size() - first);
    std::vector<Value> values;
    for (std::size_t r = first; r < first + n; ++r) values.insert(values.end(), rows[r].begin(), rows[r].end());
    exec(db, insert + placeholders(columns, n), values);
  }
}

// Elapsed steady-clock time in milliseconds, as a double.
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: sql_floor <folder> <uploads> <parts> <rounds>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // atoi turns non-numeric text into 0.
  const int uploads = std::atoi(argv[2]);
  const int parts = std::atoi(argv[3]);
  const int rounds = std::atoi(argv[4]);
  std::filesystem::create_directories(folder);
  const auto file = folder / "floor.db";
  // Deletes any earlier database, so each run migrates and fills an empty file.
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  // NOMUTEX is enough since only this thread uses the connection.
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  check(db, sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), "foreign keys");
  // Runs the first migration listed for the upload-state database.
  const auto script = zt::upload_state_migrations().at(zt::upload_state_database).front().sql;
  check(db, sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), "migration");

  // The user id carries the sizes, e.g. "bench-100x8".
  const std::string user = "bench-" + std::to_string(uploads) + "x" + std::to_string(parts);
  std::vector<Row> upload_rows, chunk_rows;
  for (int u = 0; u < uploads; ++u) {
    char id[32];
    // Zero-padded ids, e.g. "upload-0007", keep the keys one length.
    std::snprintf(id, sizeof id, "upload-%04d", u);
    upload_rows.push_back({std::string(id), std::string("paused"), "capture-" + std::to_string(u) + ".e57", user,
                           R"({"projectId":"project-1","folderId":"folder-)" + std::to_string(u) + "\"}", 0.5});
    for (int p = 0; p < parts; ++p)
      chunk_rows.push_back({std::int64_t{p}, std::string(id), std::int64_t{p} * 8388608, std::int64_t{p + 1} * 8388608,
                            std::string(p % 2 == 0 ? "uploaded" : "staged"),
                            p % 2 == 0 ? Value("\"etag-" + std::to_string(u) + "-" + std::to_string(p) + "\"")
                                       : Value(nullptr)});
  }

  std::string out = "{\"store\": [";
  std::string back = "], \"retrieve\": [";
  // Each round stores every row in one transaction, replacing the same keys after the first round,
  // then times the retrieve on its own.
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    // IMMEDIATE takes the write lock when the transaction begins.
    exec(db, "BEGIN IMMEDIATE", {});
    exec(db, state_insert, {user, 0.5});
    batched(db, upload_insert, upload_rows);
    batched(db, chunk_insert, chunk_rows);
    exec(db, "COMMIT", {});
    // The first figure is written without a leading comma.
    out += (round ? ", " : "") + std::to_string(ms_since(start));

    start = std::chrono::steady_clock::now();
    sqlite3_stmt* stmt = nullptr;
    // The retrieve is prepared, bound and finalized inside each timed round; user outlives the
    // statement, so SQLITE_STATIC holds.
    sqlite3_prepare_v3(db, retrieve, -1, 0, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, user.c_str(), -1, SQLITE_STATIC);
    std::size_t rows = 0, bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++rows;
      // Reads all ten columns, counting text bytes and fetching every other value as an integer,
      // so each value is actually read.
      for (int c = 0; c < 10; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
        else sqlite3_column_int64(stmt, c);
      }
    }
    sqlite3_finalize(stmt);
    // Any count other than uploads × parts ends the run with status 1.
    if (rows != static_cast<std::size_t>(uploads) * static_cast<std::size_t>(parts)) {
      std::fprintf(stderr, "retrieved %zu rows\n", rows);
      return 1;
    }
    back += (round ? ", " : "") + std::to_string(ms_since(start));
  }
  // One JSON line, e.g. {"store": [12.345678, 11.902113], "retrieve": [4.101000, 3.987654]}.
  std::printf("%s%s]}\n", out.c_str(), back.c_str());
  // Finalizes every cached statement before closing the connection.
  for (auto& [text, stmt] : prepared) sqlite3_finalize(stmt);
  sqlite3_close(db);
  return 0;
}
