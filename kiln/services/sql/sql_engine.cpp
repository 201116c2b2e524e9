/*
 * Gives the app one SQLite database in its configuration folder and a JSON-facing way to query it.
 * app_config_dir and database_file_name turn an identifier and a sqlite: URL into a file.
 * Connection::open opens that file with foreign keys on, and migrate applies numbered up scripts,
 * each in its own transaction, recording them in _kiln_migrations. execute and select take one
 * statement from a small cache of prepared statements and bind a JSON array to $1..$n through
 * bind_all. They then report change counts or render every row as JSON text, and Rewind returns
 * the cached statement to a clean state after each call.
 */
#include "sql/sql_engine.hpp"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "kiln/siphash.hpp"

namespace kiln::sql {
namespace {

constexpr std::string_view scheme = "sqlite";

// Uses the message of the most recent failure on this handle.
Error engine_error(sqlite3* db) { return Error{sqlite3_errmsg(db)}; }

struct Finalize {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

bool blank(std::string_view text) {
  // Only these five whitespace characters count as blank; a trailing comment is not blank and goes
  // to the second prepare.
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; });
}

// Exactly one statement: a second one in the same text could only come from
// text a caller pieced together, and would also blur what rowsAffected means.
Result<Statement> prepare_one(sqlite3* db, std::string_view query) {
  // The prepare call takes the length as an int.
  if (query.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("the query is too long");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // The length is passed, so the query needs no terminating zero; `tail` points just past the
  // first statement.
  if (sqlite3_prepare_v3(db, query.data(), static_cast<int>(query.size()), 0, &raw, &tail) != SQLITE_OK)
    return std::unexpected(engine_error(db));
  Statement stmt(raw);
  // A text of only whitespace or comments prepares to no statement.
  if (!stmt) return fail("the query holds no statement");
  const std::string_view rest(tail, static_cast<std::size_t>(query.data() + query.size() - tail));
  if (!blank(rest)) {
    // Only comments may follow; anything the engine would run is refused.
    sqlite3_stmt* next = nullptr;
    const int status = sqlite3_prepare_v3(db, rest.data(), static_cast<int>(rest.size()), 0, &next, nullptr);
    Statement second(next);
    // "SELECT 1; -- end" passes, but "SELECT 1; SELECT 2" is refused, and so is a trailing part
    // that fails to prepare.
    if (status != SQLITE_OK || second) return fail("the query holds more than one statement; send one per call");
  }
  return stmt;
}

// "$1" -> 1; anything else (":x", "?", "?2", "$01", "$1x") -> 0.
std::size_t placeholder_number(const char* name) {
  // "$0" and "$01" fail this first-digit test.
  if (name == nullptr || name[0] != '$' || name[1] < '1' || name[1] > '9') return 0;
  std::size_t number = 0;
  const std::string_view digits(name + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars must use every digit and fit in size_t: "$1x" leaves the x unread, and an
  // overflowing number reports an error; both give 0.
  return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

const char* kind_of(const nlohmann::json& value) {
  // Reached only for the kinds that bind_value has no case for.
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  if (value.is_binary()) return "binary data";
  return "not a JSON value";
}

// Strings are bound without a copy: `value` outlives the statement's run.
Result<> bind_value(sqlite3* db, sqlite3_stmt* stmt, int index, std::size_t number, const nlohmann::json& value) {
  int status = SQLITE_OK;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      status = sqlite3_bind_null(stmt, index);
      break;
    case nlohmann::json::value_t::boolean:
      // Booleans are stored as the integers 1 and 0.
      status = sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
      break;
    case nlohmann::json::value_t::number_integer:
      status = sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      // Unsigned JSON numbers above the int64 maximum, such as 2^63, are refused instead of
      // wrapping.
      if (!std::in_range<sqlite3_int64>(n))
        return fail("value $" + std::to_string(number) + " is an integer beyond the 64-bit range");
      status = sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(n));
      break;
    }
    case nlohmann::json::value_t::number_float:
      status = sqlite3_bind_double(stmt, index, value.get<double>());
      break;
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      // SQLITE_STATIC makes the engine keep a pointer to the caller's string; Rewind clears the
      // binding before the call returns.
      status = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    default:
      return fail("value $" + std::to_string(number) + " is " + kind_of(value) +
                  "; only null, booleans, numbers and strings can be bound");
  }
  if (status != SQLITE_OK) return std::unexpected(engine_error(db));
  return {};
}

// Bytes of 0x80 and above count as name characters, so UTF-8 names are read whole.
bool identifier_char(unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '$' || c >= 0x80; }

// The statement's parameter names in the order the engine numbers them (by
// first appearance). The engine can only name them one index at a time, each
// lookup a walk over the list: for thousands of values that is quadratic.
// Nothing is returned for text this scan may not read as the engine does.
std::optional<std::vector<std::string_view>> scan_parameters(std::string_view sql) {
  std::vector<std::string_view> names;
  std::set<std::string_view> seen;
  const std::size_t n = sql.size();
  std::size_t i = 0;
  const auto skip_quoted = [&](char close) {
    std::size_t j = i + 1;
    while (j < n) {
      if (sql[j] == close) {
        // Inside quotes, a doubled closing character stands for itself ('it''s' is one string);
        // brackets have no such escape.
        if (close != ']' && j + 1 < n && sql[j + 1] == close) {
          j += 2;
          continue;
        }
        break;
      }
      ++j;
    }
    // An unterminated quote leaves j at n, so i ends up past the text and the scan stops.
    i = j + 1;
  };
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      skip_quoted(c);
    } else if (c == '[') {
      skip_quoted(']');
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      // A line comment runs to the next newline, or to the end of the text.
      const auto end = sql.find('\n', i);
      i = end == std::string_view::npos ? n : end + 1;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const auto end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (c == '$' || c == ':' || c == '@' || c == '?' || c == '#') {
      // A parameter with ':', '@', '?' or '#' ends the scan without a result, and bind_all then
      // asks the engine instead.
      if (c != '$') return std::nullopt;
      std::size_t j = i + 1;
      while (j < n && identifier_char(static_cast<unsigned char>(sql[j])) && sql[j] != '$') ++j;
      // A bare "$", or a name followed by ':' or '(', is left to the engine.
      if (j == i + 1 || (j < n && (sql[j] == ':' || sql[j] == '('))) return std::nullopt;
      const std::string_view name = sql.substr(i, j - i);
      // A repeated name is listed once, because the engine gives it a single index: "$2 + $1 + $2"
      // yields {"$2", "$1"}.
      if (seen.insert(name).second) names.push_back(name);
      i = j;
    } else if (identifier_char(static_cast<unsigned char>(c))) {
      while (i < n && identifier_char(static_cast<unsigned char>(sql[i]))) ++i;
    } else {
      ++i;
    }
  }
  return names;
}

// Every parameter must be one of $1..$n and every value must be used: a
// missing or extra value is the caller's mistake, not something to guess at.
Result<> bind_all(sqlite3* db, sqlite3_stmt* stmt, const nlohmann::json& values) {
  static const nlohmann::json none = nlohmann::json::array();
  // A null `values` is read as an empty array, so a query without parameters needs no values.
  const nlohmann::json& given = values.is_null() ? none : values;
  if (!given.is_array()) return fail("values must be an array");
  const int count = sqlite3_bind_parameter_count(stmt);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  auto scanned = scan_parameters(sqlite3_sql(stmt));
  // The engine's own word decides when the scan is in doubt.
  const auto same = [&](int index, std::string_view name) {
    const char* engine = sqlite3_bind_parameter_name(stmt, index);
    return engine != nullptr && name == engine;
  };
  // The scan is trusted only when its count matches the engine's and its first and last names
  // match too; otherwise each index is looked up by name.
  if (scanned && scanned->size() == static_cast<std::size_t>(count) &&
      (count == 0 || (same(1, scanned->front()) && same(count, scanned->back())))) {
    for (const auto name : *scanned) names.emplace_back(name);
  } else {
    for (int index = 1; index <= count; ++index) {
      const char* name = sqlite3_bind_parameter_name(stmt, index);
      // A nameless "?" gets the name "?" and is then refused below as not numbered.
      names.emplace_back(name != nullptr ? name : "?");
    }
  }
  std::vector<bool> used(given.size(), false);
  std::size_t distinct = 0;
  for (int index = 1; index <= count; ++index) {
    const std::string& name = names[static_cast<std::size_t>(index - 1)];
    const std::size_t number = placeholder_number(name.c_str());
    if (number == 0) return fail("parameter " + name + " is not numbered: write $1, $2, ... for the values");
    // For example, "$4" with three values is refused here.
    if (number > given.size())
      return fail("the query uses $" + std::to_string(number) + " but " + std::to_string(given.size()) +
                  (given.size() == 1 ? " value was" : " values were") + " given");
    if (!used[number - 1]) ++distinct;
    used[number - 1] = true;
    if (auto bound = bind_value(db, stmt, index, number, given[number - 1]); !bound) return bound;
  }
  // With values [a,b,c], the query "$1 + $3" uses two distinct values and fails with "uses 2 of
  // the 3 values given". "$1 + $1" with [a] passes.
  if (distinct != given.size())
    return fail("the query uses " + std::to_string(distinct) + " of the " + std::to_string(given.size()) +
                " values given");
  return {};
}

// A cached statement is left reset and without values, which may point into
// the call's arguments.
struct Rewind {
  // The statement belongs to the cache; Rewind only cleans it.
  sqlite3_stmt* stmt;
  ~Rewind() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

// When the cache is full it is emptied as a whole, so the 65th distinct query starts a fresh
// cache.
constexpr std::size_t max_cached_statements = 64;

Result<> run_to_end(sqlite3* db, sqlite3_stmt* stmt) {
  int status = SQLITE_ROW;
  while (status == SQLITE_ROW) status = sqlite3_step(stmt);
  // Rows are stepped through and dropped; any status other than SQLITE_DONE is an error.
  if (status != SQLITE_DONE) return std::unexpected(engine_error(db));
  return {};
}

void append_number(std::string& out, auto value) {
  std::array<char, 32> buffer;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  // When to_chars fails, nothing is appended.
  out.append(buffer.data(), error == std::errc() ? end : buffer.data());
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t point = 0;
  // C0, C1 and F5 to FF, and the continuation bytes 80 to BF, cannot start a valid sequence and
  // give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    // E2 82 AC builds the code point 0x20AC, length 3.
    point = (point << 6) | (byte(at + i) & 0x3Fu);
  }
  // An overlong form such as E0 80 80 decodes below 0x800 and gives 0. Two-byte overlongs are
  // already excluded by starting the lead range at C2.
  const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  // ED A0 80 (0xD800, a surrogate) and F4 90 80 80 (0x110000) are both refused.
  if (overlong || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

std::string checksum(std::string_view script) {
  const auto hash =
      siphash_128<2, 4>(0, 0, std::as_bytes(std::span(script.data(), script.size())));
  std::string hex;
  for (const std::uint64_t word : {hash.low, hash.high}) {
    std::array<char, 17> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + 16, word, 16);
    // Each word is zero-padded to 16 lowercase hex digits, low word first. So 0xab becomes
    // 00000000000000ab, and every checksum is 32 characters long.
    hex.append(16 - static_cast<std::size_t>(end - digits.data()), '0');
    hex.append(digits.data(), end);
  }
  return hex;
}

// One row per applied version. installed_on is filled by SQLite with the UTC time, including
// milliseconds.
constexpr const char* record_table = R"(CREATE TABLE IF NOT EXISTS _kiln_migrations (
  version INTEGER PRIMARY KEY,
  description TEXT NOT NULL,
  installed_on TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  checksum TEXT NOT NULL
))";

}  // namespace

// HOME=/home/u with identifier app gives /home/u/.config/app; XDG_CONFIG_HOME=/c gives /c/app.
Result<std::filesystem::path> app_config_dir(std::string_view identifier) {
  // Relative values are to be ignored, as the XDG rules say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
    return std::filesystem::path(config) / identifier;
  std::string home;
  if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') {
    home = value;
  } else {
    // Without an absolute HOME, the home folder comes from the user's password entry; the buffer
    // holds that entry's strings.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  // An empty identifier is refused even when a home folder was found.
  if (home.empty() || identifier.empty()) return fail("No App config path was found!");
  return std::filesystem::path(home) / ".config" / identifier;
}

// "sqlite:data/app.db" gives "data/app.db". "postgres:x", "SQLITE:x", "sqlite:" and "sqlite:/x"
// are all refused.
Result<std::string> database_file_name(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(0, colon) != scheme)
    return fail("invalid database URL \"" + std::string(url) + "\": only sqlite: URLs are supported");
  const std::string_view name = url.substr(colon + 1);
  const auto refuse = [&](const char* why) {
    return fail("invalid database URL \"" + std::string(url) + "\": " + why);
  };
  if (name.empty()) return refuse("it names no file");
  if (name.find('\0') != std::string_view::npos) return refuse("the file name holds a NUL character");
  const std::filesystem::path path(name);
  if (path.is_absolute() || name.front() == '/') return refuse("the file name must be relative to the configuration folder");
  // Every component is checked, so "a/../../x" is refused even though it starts inside the folder.
  for (const auto& part : path)
    if (part == "..") return refuse("the file name must stay inside the configuration folder");
  return std::string(name);
}

void Connection::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<Connection> Connection::open(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return fail("Couldn't create app config dir");
  sqlite3* raw = nullptr;
  // With NOMUTEX, SQLite does no locking of its own on this handle, so a Connection must be used
  // from one thread at a time.
  const int status = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                     nullptr);
  // The handle is wrapped before the status check, so a handle returned alongside a failure is
  // still closed.
  Connection connection(raw);
  if (status != SQLITE_OK) {
    Error failed = raw != nullptr ? engine_error(raw) : Error{sqlite3_errstr(status)};
    return std::unexpected(std::move(failed));
  }
  sqlite3_extended_result_codes(raw, 1);
  // Another program reading the file (a backup, the sqlite3 tool) holds its
  // lock only briefly; waiting here keeps a save from failing for it.
  sqlite3_busy_timeout(raw, 5000);
  // The cascades of the schemas rest on this, and SQLite starts with it off.
  if (auto on = connection.exec_script("PRAGMA foreign_keys = ON"); !on) return std::unexpected(on.error());
  return connection;
}

Result<> Connection::exec_script(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // sqlite3_exec allocates its own message; it is copied into the Error and then freed.
    Error failed{message != nullptr ? message : sqlite3_errmsg(db_.get())};
    sqlite3_free(message);
    return std::unexpected(std::move(failed));
  }
  return {};
}

Result<> Connection::migrate(std::span<const Migration> migrations) {
  // The record table is made first, outside any migration's transaction.
  if (auto made = exec_script(record_table); !made) return made;
  std::set<std::int64_t> applied;
  {
    auto stmt = prepare_one(db_.get(), "SELECT version FROM _kiln_migrations");
    if (!stmt) return std::unexpected(stmt.error());
    while (sqlite3_step(stmt->get()) == SQLITE_ROW) applied.insert(sqlite3_column_int64(stmt->get(), 0));
  }
  std::vector<const Migration*> order;
  for (const auto& migration : migrations)
    if (migration.kind == Migration::Kind::up) order.push_back(&migration);
  // The sort is stable, so migrations of equal version keep their listed order. After the first
  // commits, the second is skipped as already applied.
  std::ranges::stable_sort(order, {}, &Migration::version);
  for (const Migration* migration : order) {
    if (applied.contains(migration->version)) continue;
    // On any failure the open transaction is rolled back and migrate stops; migrations committed
    // earlier stay.
    const auto failed = [&](const Error& error) {
      (void)exec_script("ROLLBACK");
      return fail("migration " + std::to_string(migration->version) + " (" + migration->description +
                  ") failed: " + error.message);
    };
    // BEGIN IMMEDIATE takes the write lock at once, so a migration and its record land together or
    // not at all.
    if (auto begun = exec_script("BEGIN IMMEDIATE"); !begun) return failed(begun.error());
    if (auto ran = exec_script(migration->sql.c_str()); !ran) return failed(ran.error());
    // Bound through execute as $1 version, $2 description and $3 checksum, so the insert runs
    // inside the migration's own transaction.
    const nlohmann::json record{migration->version, migration->description, checksum(migration->sql)};
    if (auto noted = execute("INSERT INTO _kiln_migrations (version, description, checksum) VALUES ($1, $2, $3)",
                             record);
        !noted)
      return failed(noted.error());
    if (auto done = exec_script("COMMIT"); !done) return failed(done.error());
    applied.insert(migration->version);
  }
  return {};
}

Result<sqlite3_stmt*> Connection::statement(std::string_view query) {
  std::string text(query);
  // The cache is keyed by exact text, so "SELECT 1" and "SELECT  1" are separate entries.
  if (auto found = statements_.find(text); found != statements_.end()) return found->second.get();
  auto prepared = prepare_one(db_.get(), query);
  if (!prepared) return std::unexpected(prepared.error());
  if (statements_.size() >= max_cached_statements) statements_.clear();
  auto [entry, added] =
      statements_.emplace(std::move(text), std::shared_ptr<sqlite3_stmt>(prepared->release(), sqlite3_finalize));
  return entry->second.get();
}

Result<Executed> Connection::execute(std::string_view query, const nlohmann::json& values) {
  auto stmt = statement(query);
  if (!stmt) return std::unexpected(stmt.error());
  // Declared before binding, so every return below, error or not, leaves the statement reset and
  // without values.
  const Rewind rewind{*stmt};
  if (auto bound = bind_all(db_.get(), *stmt, values); !bound) return std::unexpected(bound.error());
  const auto before = sqlite3_total_changes64(db_.get());
  if (auto ran = run_to_end(db_.get(), *stmt); !ran) return std::unexpected(ran.error());
  // sqlite3_changes64 keeps the count of the last writing statement, so a
  // statement that wrote nothing (BEGIN, CREATE) would report that one's.
  const bool wrote = sqlite3_total_changes64(db_.get()) != before;
  // After an UPDATE of 5 rows, a following CREATE TABLE leaves the total unchanged and reports 0,
  // not 5. last_insert_id is the connection's latest row id and is left as it was by a statement
  // that inserted nothing.
  return Executed{.rows_affected = wrote ? static_cast<std::uint64_t>(sqlite3_changes64(db_.get())) : 0,
                  .last_insert_id = sqlite3_last_insert_rowid(db_.get())};
}

// Columns id and name with rows (1,'a') and (2,NULL) give
// [{"id":1,"name":"a"},{"id":2,"name":null}]; no rows give [].
Result<std::string> Connection::select(std::string_view query, const nlohmann::json& values) {
  auto prepared = statement(query);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;
  const Rewind rewind{stmt};
  if (auto bound = bind_all(db_.get(), stmt, values); !bound) return std::unexpected(bound.error());
  const int columns = sqlite3_column_count(stmt);
  std::vector<std::string> keys;  // `,"name":` written once
  for (int i = 0; i < columns; ++i) {
    // Each key carries the separator in front of it, and the first column's key also opens the
    // object with "{".
    std::string key = i == 0 ? "{" : ",";
    append_json_string(key, sqlite3_column_name(stmt, i));
    key.push_back(':');
    keys.push_back(std::move(key));
  }
  std::string out = "[";
  int status = SQLITE_OK;
  while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
    // A size above 1 means at least one row follows the "[", so a comma separates the rows.
    if (out.size() > 1) out.push_back(',');
    // With no columns there are no keys to open the object, so each row is written as {}.
    if (columns == 0) out.push_back('{');
    for (int i = 0; i < columns; ++i) {
      out += keys[static_cast<std::size_t>(i)];
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
          append_number(out, static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
          break;
        case SQLITE_FLOAT: {
          const double value = sqlite3_column_double(stmt, i);
          if (std::isfinite(value))
            append_number(out, value);
          else
            out += "null";  // JSON has no infinities
          break;
        }
        case SQLITE_TEXT: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          append_json_string(out, std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
          break;
        }
        case SQLITE_BLOB: {
          const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
          const int size = sqlite3_column_bytes(stmt, i);
          out.push_back('[');
          for (int b = 0; b < size; ++b) {
            if (b > 0) out.push_back(',');
            // A BLOB becomes an array of byte values: X'0AFF' gives [10,255].
            append_number(out, static_cast<unsigned>(bytes[b]));
          }
          out.push_back(']');
          break;
        }
        default:
          // NULL gives null.
          out += "null";
      }
    }
    out.push_back('}');
  }
  // A failure after some rows discards them all and returns only the error.
  if (status != SQLITE_DONE) return std::unexpected(engine_error(db_.get()));
  out.push_back(']');
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = utf8_length(text, at);
      // Each byte that does not start a valid sequence becomes one U+FFFD, so C3 28 gives U+FFFD
      // followed by "(".
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++at;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++at;
  }
  out.push_back('"');
}

}  // namespace kiln::sql
