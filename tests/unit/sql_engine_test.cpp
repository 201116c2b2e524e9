// The SQL engine on real database files in a temporary folder, with the
// program's own upload-state migration.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/migrations.hpp"
#include "sql/sql_engine.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kiln::sql::Connection;

std::vector<kiln::Migration> upload_state() { return zt::upload_state_migrations().at(zt::upload_state_database); }

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zt-sql-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class SqlEngine : public ::testing::Test {
 protected:
  Connection open() {
    auto connection = Connection::open(file_);
    if (!connection) throw std::runtime_error(connection.error().message);
    return std::move(*connection);
  }
  Connection migrated() {
    auto connection = open();
    auto done = connection.migrate(upload_state());
    if (!done) throw std::runtime_error(done.error().message);
    return connection;
  }
  static json rows(Connection& db, const std::string& query, const json& values = json::array()) {
    auto text = db.select(query, values);
    if (!text) throw std::runtime_error(text.error().message);
    return json::parse(*text);
  }
  static std::int64_t count(Connection& db, const std::string& table) {
    return rows(db, "SELECT count(*) AS n FROM " + table)[0]["n"].get<std::int64_t>();
  }
  static void run(Connection& db, const std::string& query, const json& values = json::array()) {
    auto done = db.execute(query, values);
    if (!done) throw std::runtime_error(query + ": " + done.error().message);
  }
  // A user with `uploads` uploads of three chunks each.
  static void add_user(Connection& db, const std::string& user, int uploads) {
    run(db, "INSERT INTO state (user_id, global_progress) VALUES ($1, $2)", {user, 0.5});
    for (int u = 0; u < uploads; ++u) {
      const std::string id = user + "-upload-" + std::to_string(u);
      run(db, "INSERT INTO upload (id, state_id, filename) VALUES ($1, $2, $3)", {id, user, id + ".e57"});
      for (int c = 0; c < 3; ++c)
        run(db, "INSERT INTO upload_chunks (chunk_index, upload_id, start_byte, state) VALUES ($1, $2, $3, 'staged')",
            {c, id, c * 100});
    }
  }
  static std::int64_t rows_of(Connection& db, const std::string& user) {
    return rows(db,
                "SELECT (SELECT count(*) FROM upload WHERE state_id = $1) + (SELECT count(*) FROM upload_chunks "
                "WHERE upload_id IN (SELECT id FROM upload WHERE state_id = $1)) AS n",
                {user})[0]["n"]
        .get<std::int64_t>();
  }

  TempFolder folder_;
  fs::path file_ = folder_.path() / "config" / "zumra_v1.db";
};

TEST_F(SqlEngine, FirstRunCreatesTheFileWithThreeEmptyTablesAndTwoIndexes) {
  auto db = migrated();
  EXPECT_TRUE(fs::is_regular_file(file_));
  EXPECT_EQ(rows(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE '%kiln%' AND name NOT LIKE "
                     "'sqlite_autoindex%' ORDER BY type, name"),
            json::parse(R"([{"type":"index","name":"upload_chunks_upload_id_index"},
                            {"type":"index","name":"upload_state_id_index"},
                            {"type":"table","name":"state"},{"type":"table","name":"upload"},
                            {"type":"table","name":"upload_chunks"}])"));
  for (const char* table : {"state", "upload", "upload_chunks"}) EXPECT_EQ(count(db, table), 0) << table;
  const json record = rows(db, "SELECT version, description FROM _kiln_migrations");
  EXPECT_EQ(record, json::parse(R"([{"version":1,"description":"initial version"}])"));
  EXPECT_EQ(rows(db, "PRAGMA foreign_keys"), json::parse(R"([{"foreign_keys":1}])"));
}

TEST_F(SqlEngine, SecondRunRunsNoStatementOfTheScriptAndKeepsTheRows) {
  {
    auto db = migrated();
    add_user(db, "u1", 1);
    // Were the script to run again, IF NOT EXISTS would bring this back.
    run(db, "DROP INDEX upload_state_id_index");
  }
  auto db = migrated();
  EXPECT_EQ(count(db, "state"), 1);
  EXPECT_EQ(count(db, "upload_chunks"), 3);
  EXPECT_EQ(count(db, "sqlite_master WHERE name = 'upload_state_id_index'"), 0);
  EXPECT_EQ(count(db, "_kiln_migrations"), 1);
}

TEST_F(SqlEngine, UploadColumnsLeftOutTakeTheirDefaults) {
  auto db = migrated();
  run(db, "INSERT INTO state (user_id) VALUES ('u1')");
  run(db, "INSERT INTO upload (id, state_id, filename) VALUES ('a', 'u1', 'scan.e57')");
  EXPECT_EQ(rows(db, "SELECT metadata, progress, typeof(progress) AS kind, status FROM upload"),
            json::parse(R"([{"metadata":"{}","progress":0,"kind":"real","status":"idle"}])"));
  EXPECT_EQ(rows(db, "SELECT global_progress FROM state"), json::parse(R"([{"global_progress":0}])"));
}

TEST_F(SqlEngine, ConstraintsOfTheSchema) {
  auto db = migrated();
  add_user(db, "u1", 1);
  struct Case {
    const char* query;
    bool accepted;
  };
  const Case cases[] = {
      {"INSERT INTO upload (id, state_id, filename, status) VALUES ('s1', 'u1', 'f', 'failed')", false},
      {"INSERT INTO upload (id, state_id, filename, status) VALUES ('s2', 'u1', 'f', NULL)", true},
      {"INSERT INTO upload (id, state_id, filename, status) VALUES ('s3', 'u1', 'f', 'complete')", true},
      {"INSERT INTO upload (id, state_id, filename) VALUES ('s4', 'nobody', 'f')", false},
      {"INSERT INTO upload (id, state_id, filename) VALUES ('s5', 'u1', NULL)", false},
      {"INSERT INTO upload_chunks (chunk_index, upload_id, start_byte, state) VALUES (7, 's2', 0, NULL)", false},
      {"INSERT INTO upload_chunks (chunk_index, upload_id, start_byte, state) VALUES (7, 's2', 0, 'uploading')", false},
      {"INSERT INTO upload_chunks (chunk_index, upload_id, start_byte, end_byte, state) VALUES (7, 's2', 0, NULL, "
       "'staged')",
       true},
      {"INSERT INTO upload_chunks (chunk_index, upload_id, start_byte, state) VALUES (8, 'nothing', 0, 'staged')",
       false},
      // Byte positions of files beyond 4 GiB.
      {"INSERT INTO upload_chunks (chunk_index, upload_id, start_byte, end_byte, etag, state) VALUES (9, 's2', "
       "6000000000, 6100000000, 'e', 'uploaded')",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(db.execute(c.query, json::array()).has_value(), c.accepted);
  }
  EXPECT_EQ(rows(db, "SELECT end_byte FROM upload_chunks WHERE chunk_index = 9"),
            json::parse(R"([{"end_byte":6100000000}])"));
}

TEST_F(SqlEngine, RemovingAStateRowRemovesExactlyThatUsersUploadsAndChunks) {
  const char* removals[] = {"DELETE FROM state WHERE user_id = 'u1'",
                            "INSERT OR REPLACE INTO state (user_id, global_progress) VALUES ('u1', 0.5)"};
  for (const char* removal : removals) {
    SCOPED_TRACE(removal);
    fs::remove_all(file_.parent_path());
    auto db = migrated();
    add_user(db, "u1", 2);
    add_user(db, "u2", 2);
    EXPECT_EQ(rows_of(db, "u1"), 8);
    run(db, removal);
    EXPECT_EQ(rows_of(db, "u1"), 0);
    EXPECT_EQ(rows_of(db, "u2"), 8);
    EXPECT_EQ(count(db, "upload_chunks"), 6);
  }
}

TEST_F(SqlEngine, AFailingScriptLeavesNothingAppliedAndNothingRecorded) {
  auto db = open();
  const std::vector<kiln::Migration> broken{
      {1, "initial version", "CREATE TABLE made (x);\nCREATE INDEX broken ON missing (x);", kiln::Migration::Kind::up}};
  auto failed = db.migrate(broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "migration 1 (initial version) failed: no such table: main.missing");
  EXPECT_EQ(count(db, "sqlite_master WHERE name = 'made'"), 0);
  EXPECT_EQ(count(db, "_kiln_migrations"), 0);
  // The next run tries again.
  ASSERT_TRUE(db.migrate(upload_state()));
  EXPECT_EQ(count(db, "_kiln_migrations"), 1);
}

TEST_F(SqlEngine, MigrationsRunInAscendingVersionOrderSkippingDownScripts) {
  auto db = open();
  const std::vector<kiln::Migration> set{
      {3, "third", "INSERT INTO t VALUES (3);", kiln::Migration::Kind::up},
      {2, "undo", "DROP TABLE t;", kiln::Migration::Kind::down},
      {1, "first", "CREATE TABLE t (x);", kiln::Migration::Kind::up},
  };
  ASSERT_TRUE(db.migrate(set));
  EXPECT_EQ(rows(db, "SELECT x FROM t"), json::parse(R"([{"x":3}])"));
  EXPECT_EQ(rows(db, "SELECT version FROM _kiln_migrations ORDER BY version"),
            json::parse(R"([{"version":1},{"version":3}])"));
}

TEST_F(SqlEngine, BoundValuesThatLookLikeSqlAreStoredAsText) {
  auto db = migrated();
  using namespace std::string_literals;
  const std::string tricky[] = {"x'); DROP TABLE upload; --", "' OR '1'='1", "$1", "\"idle\"", "a\0b"s};
  run(db, "INSERT INTO state (user_id) VALUES ($1)", {"u1"});
  int n = 0;
  for (const auto& text : tricky)
    run(db, "INSERT INTO upload (id, state_id, filename, metadata) VALUES ($1, $2, $3, $3)",
        {"id" + std::to_string(n++), "u1", text});
  EXPECT_EQ(count(db, "upload"), 5);
  for (const auto& text : tricky)
    EXPECT_EQ(rows(db, "SELECT filename FROM upload WHERE filename = $1", {text}), json::array({{{"filename", text}}}));
  EXPECT_EQ(rows(db, "SELECT id FROM upload WHERE id = $1", {"' OR '1'='1"}), json::array());
}

TEST_F(SqlEngine, PlaceholdersBindByNameWhateverTheirOrder) {
  auto db = open();
  EXPECT_EQ(rows(db, "SELECT $2 AS second, $1 AS first, $2 AS again", {"one", "two"}),
            json::parse(R"([{"second":"two","first":"one","again":"two"}])"));
}

TEST_F(SqlEngine, RowsKeepColumnOrderAndExactValues) {
  auto db = open();
  const auto text = db.select(
      "SELECT 9223372036854775807 AS z, -9223372036854775807 - 1 AS a, 0.1 AS real, 1e300 * 1e300 AS inf, "
      "'quote \" back \\ line\n tab\t bell\x07 é 𝄞' AS text, NULL AS absent, CAST(x'ff41' AS TEXT) AS broken, "
      "x'00ff' AS bytes",
      json::array());
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text,
            "[{\"z\":9223372036854775807,\"a\":-9223372036854775808,\"real\":0.1,\"inf\":null,"
            "\"text\":\"quote \\\" back \\\\ line\\n tab\\t bell\\u0007 é 𝄞\",\"absent\":null,"
            "\"broken\":\"\xEF\xBF\xBD" "A\",\"bytes\":[0,255]}]");
}

TEST_F(SqlEngine, ValuesAndPlaceholdersThatDoNotMatchAreRefused) {
  auto db = open();
  run(db, "CREATE TABLE t (x)");
  struct Case {
    const char* query;
    json values;
    const char* error;
  };
  const Case cases[] = {
      {"INSERT INTO t VALUES ($1)", json::array(), "the query uses $1 but 0 values were given"},
      {"INSERT INTO t VALUES ($1)", {1, 2}, "the query uses 1 of the 2 values given"},
      {"INSERT INTO t VALUES ($1), ($3)", {1, 2, 3}, "the query uses 2 of the 3 values given"},
      {"INSERT INTO t VALUES ($2)", {1}, "the query uses $2 but 1 value was given"},
      {"INSERT INTO t VALUES (?)", {1}, "parameter ? is not numbered: write $1, $2, ... for the values"},
      {"INSERT INTO t VALUES (?1)", {1}, "parameter ?1 is not numbered: write $1, $2, ... for the values"},
      {"INSERT INTO t VALUES (:x)", {1}, "parameter :x is not numbered: write $1, $2, ... for the values"},
      {"INSERT INTO t VALUES ($01)", {1}, "parameter $01 is not numbered: write $1, $2, ... for the values"},
      {"INSERT INTO t VALUES ($1)", json::array({json::array({1})}),
       "value $1 is an array; only null, booleans, numbers and strings can be bound"},
      {"INSERT INTO t VALUES ($1)", json::array({json::object()}),
       "value $1 is an object; only null, booleans, numbers and strings can be bound"},
      {"INSERT INTO t VALUES ($1)", json::array({18446744073709551615u}),
       "value $1 is an integer beyond the 64-bit range"},
      {"INSERT INTO t VALUES ($1)", json::object(), "values must be an array"},
      {"INSERT INTO t VALUES (1); DELETE FROM t", json::array(),
       "the query holds more than one statement; send one per call"},
      {"INSERT INTO t VALUES (1); garbage", json::array(),
       "the query holds more than one statement; send one per call"},
      {"  -- nothing\n", json::array(), "the query holds no statement"},
      {"INSERT INTO nowhere VALUES (1)", json::array(), "no such table: nowhere"},
      {"INSERT INTO t VALUES (1), (2), (1 +)", json::array(), "near \")\": syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto done = db.execute(c.query, c.values);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, c.error);
  }
  EXPECT_EQ(count(db, "t"), 0);
  // A trailing comment is no second statement; booleans bind as 0 and 1.
  auto done = db.execute("INSERT INTO t VALUES ($1), ($2) -- two rows", {true, false});
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->rows_affected, 2u);
  EXPECT_EQ(done->last_insert_id, 2);
  EXPECT_EQ(rows(db, "SELECT x FROM t"), json::parse(R"([{"x":1},{"x":0}])"));
}

TEST_F(SqlEngine, AStatementThatFailsPartWayChangesNothing) {
  auto db = migrated();
  run(db, "INSERT INTO state (user_id) VALUES ('u1')");
  auto failed = db.execute("INSERT INTO upload (id, state_id, filename, status) VALUES ($1, 'u1', 'f', 'idle'), "
                           "($2, 'u1', 'f', 'idle'), ($3, 'u1', 'f', 'failed')",
                           {"a", "b", "c"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "CHECK constraint failed: status IN ('paused', 'idle', 'uploading', 'error', 'complete')");
  EXPECT_EQ(count(db, "upload"), 0);
}

TEST_F(SqlEngine, RowsAffectedCountsOnlyWhatTheStatementWrote) {
  auto db = migrated();
  run(db, "INSERT INTO state (user_id) VALUES ('u1'), ('u2')");
  auto begun = db.execute("BEGIN", json::array());
  ASSERT_TRUE(begun);
  EXPECT_EQ(begun->rows_affected, 0u);
  auto updated = db.execute("UPDATE state SET global_progress = 1", json::array());
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->rows_affected, 2u);
  ASSERT_TRUE(db.execute("COMMIT", json::array()));
}

// The linked library's bound on values per statement: a caller with more rows
// must split them. Named placeholders cost the engine a walk over the names
// seen so far each, so the bound is lowered here to keep the test quick.
TEST_F(SqlEngine, AStatementBeyondTheVariableLimitIsRefusedWithTheEngineText) {
  auto db = open();
  run(db, "CREATE TABLE t (x)");
  EXPECT_GE(sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1), 32766);
  const int limit = 2000;
  sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, limit);
  const auto insert = [](int n) {
    std::string query = "INSERT INTO t VALUES ";
    json values = json::array();
    for (int i = 1; i <= n; ++i) {
      query += (i > 1 ? ",($" : "($") + std::to_string(i) + ")";
      values.push_back(i);
    }
    return std::pair(query, values);
  };
  const auto [over, over_values] = insert(limit + 1);
  auto refused = db.execute(over, over_values);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "too many SQL variables");
  EXPECT_EQ(count(db, "t"), 0);
  const auto [at, at_values] = insert(limit);
  auto done = db.execute(at, at_values);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->rows_affected, static_cast<std::uint64_t>(limit));
}

TEST_F(SqlEngine, OpeningFailsWithTheTextsOfItsCause) {
  std::ofstream(folder_.path() / "plain-file") << "x";
  auto blocked = Connection::open(folder_.path() / "plain-file" / "app" / "zumra_v1.db");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, "Couldn't create app config dir");
  fs::create_directories(folder_.path() / "a-folder");
  auto folder = Connection::open(folder_.path() / "a-folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "unable to open database file");
}

TEST(SqlDatabaseName, OnlySqliteUrlsNamingAFileInsideTheFolder) {
  using namespace std::string_literals;
  struct Case {
    std::string url;
    std::string name_or_error;
  };
  const Case cases[] = {
      {"sqlite:zumra_v1.db", "zumra_v1.db"},
      {"sqlite:sub/state.db", "sub/state.db"},
      {"sqlite:a:b.db", "a:b.db"},
      {"mysql://host/db", "invalid database URL \"mysql://host/db\": only sqlite: URLs are supported"},
      {"SQLITE:zumra_v1.db", "invalid database URL \"SQLITE:zumra_v1.db\": only sqlite: URLs are supported"},
      {"zumra_v1.db", "invalid database URL \"zumra_v1.db\": only sqlite: URLs are supported"},
      {"sqlite:", "invalid database URL \"sqlite:\": it names no file"},
      {"sqlite:/etc/passwd",
       "invalid database URL \"sqlite:/etc/passwd\": the file name must be relative to the configuration folder"},
      {"sqlite:../zumra_v1.db",
       "invalid database URL \"sqlite:../zumra_v1.db\": the file name must stay inside the configuration folder"},
      {"sqlite:sub/../../x.db",
       "invalid database URL \"sqlite:sub/../../x.db\": the file name must stay inside the configuration folder"},
      {"sqlite:a\0b.db"s, "invalid database URL \"sqlite:a\0b.db\": the file name holds a NUL character"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto name = kiln::sql::database_file_name(c.url);
    EXPECT_EQ(name ? *name : name.error().message, c.name_or_error);
  }
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SqlConfigFolder, XdgConfigHomeWhenAbsoluteElseDotConfigInHome) {
  ScopedEnv home("HOME", "/home/ada");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/tmp/conf");
    EXPECT_EQ(kiln::sql::app_config_dir("com.zelk.orvella").value(), fs::path("/tmp/conf/com.zelk.orvella"));
  }
  for (const char* ignored : {"relative/conf", ""}) {
    ScopedEnv config("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(kiln::sql::app_config_dir("com.zelk.orvella").value(), fs::path("/home/ada/.config/com.zelk.orvella"));
  }
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(kiln::sql::app_config_dir("com.zelk.orvella").value(), fs::path("/home/ada/.config/com.zelk.orvella"));
  EXPECT_EQ(kiln::sql::app_config_dir("").error().message, "No App config path was found!");
}

}  // namespace
