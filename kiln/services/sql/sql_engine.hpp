#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kiln/result.hpp"
#include "sql/sql_service.hpp"

struct sqlite3;
struct sqlite3_stmt;

// The SQLite side of the SQL service: plain C++ over libsqlite3, one
// connection used by one thread at a time.
namespace kiln::sql {

// The user's configuration folder joined with the application identifier:
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
Result<std::filesystem::path> app_config_dir(std::string_view identifier);

// The file name a database URL names ("sqlite:<name>"). Names that would
// leave the configuration folder are refused.
Result<std::string> database_file_name(std::string_view url);

struct Executed {
  std::uint64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

class Connection {
 public:
  // Creates the file's folder and the file when missing; foreign keys on.
  static Result<Connection> open(const std::filesystem::path& file);

  // Applies, in ascending version order, each forward migration the
  // database has not recorded, each in a transaction with its record.
  Result<> migrate(std::span<const Migration> migrations);

  // One statement; values bind to $1, $2, ... by name.
  Result<Executed> execute(std::string_view query, const nlohmann::json& values);
  // The rows as a JSON array of objects keyed by column name, in column order.
  Result<std::string> select(std::string_view query, const nlohmann::json& values);

  sqlite3* handle() const { return db_.get(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  explicit Connection(sqlite3* db) : db_(db) {}
  Result<> exec_script(const char* sql);
  // Prepared once per text: a page sends the same statements again and again,
  // and a long multi-row insert costs the engine more to prepare than to run.
  Result<sqlite3_stmt*> statement(std::string_view query);

  std::unique_ptr<sqlite3, Close> db_;
  std::unordered_map<std::string, std::shared_ptr<sqlite3_stmt>> statements_;
};

// Appends `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kiln::sql
