// The SQL service as pages call it, through the program's command table, with
// the configuration folder in a temporary place.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "config/generated_context.hpp"
#include "config/migrations.hpp"
#include "sql/sql_service.hpp"
#include "support/runtime_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kiln::testing::Answer;

class SqlService : public ::testing::Test {
 protected:
  SqlService() {
    std::string pattern = (fs::temp_directory_path() / "zt-sql-service-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    fixture_.emplace(parts(), zt::generated_context());
  }
  ~SqlService() override {
    fixture_.reset();
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder_);
  }

  kiln::BuilderParts parts() {
    kiln::BuilderParts p;
    auto service = std::make_unique<kiln::SqlService>(zt::upload_state_migrations());
    service_ = service.get();
    p.services.push_back({"sql", std::move(service)});
    return p;
  }

  // Answers come from the databases' threads.
  std::future<Answer> send(const std::string& command, const json& args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    auto call = std::make_shared<kiln::PendingCall>([promise](bool ok, std::string text) {
      promise->set_value(Answer{true, ok, std::move(text)});
    });
    fixture_->runtime().call(kiln::platform::CallMessage{.webview_label = "main",
                                                         .window_label = "main",
                                                         .origin = "kiln://localhost",
                                                         .page_url = "kiln://localhost/",
                                                         .body = json{{"cmd", "plugin:sql|" + command}, {"args", args}}.dump(),
                                                         .call = std::move(call)});
    return future;
  }
  Answer call(const std::string& command, const json& args) {
    auto future = send(command, args);
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error("no answer");
    return future.get();
  }
  json ok(const std::string& command, const json& args) {
    const Answer answer = call(command, args);
    if (!answer.ok) throw std::runtime_error(command + ": " + answer.text);
    return json::parse(answer.text);
  }
  std::string error(const std::string& command, const json& args) {
    const Answer answer = call(command, args);
    EXPECT_FALSE(answer.ok) << answer.text;
    return answer.text;
  }
  fs::path database_file() const { return folder_ / "config" / "com.zelk.orvella" / "zumra_v1.db"; }

  // Reads the file with a connection of its own, as another program would.
  json outside(const std::string& query) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(database_file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    json rows = json::array();
    sqlite3_exec(
        db, query.c_str(),
        [](void* out, int n, char** values, char** names) {
          json row = json::object();
          for (int i = 0; i < n; ++i) row[names[i]] = values[i] ? json(values[i]) : json(nullptr);
          static_cast<json*>(out)->push_back(row);
          return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return rows;
  }

  fs::path folder_;
  kiln::SqlService* service_ = nullptr;
  std::optional<kiln::testing::RuntimeFixture> fixture_;
  const json db_ = {{"db", "sqlite:zumra_v1.db"}};
};

TEST_F(SqlService, LoadOpensTheFileInTheConfigurationFolderAndMigratesOnce) {
  EXPECT_EQ(ok("load", db_), "sqlite:zumra_v1.db");
  EXPECT_TRUE(fs::is_regular_file(database_file()));
  EXPECT_TRUE(service_->pending_migrations().empty());
  EXPECT_EQ(outside("SELECT version FROM _kiln_migrations"), json::parse(R"([{"version":"1"}])"));
  // A second load of the open database answers the same and runs nothing.
  EXPECT_EQ(ok("load", db_), "sqlite:zumra_v1.db");
  EXPECT_EQ(outside("SELECT count(*) AS n FROM _kiln_migrations"), json::parse(R"([{"n":"1"}])"));
}

TEST_F(SqlService, ExecuteAndSelectAnswerAsThePageReadsThem) {
  ok("load", db_);
  const json insert = {{"db", "sqlite:zumra_v1.db"},
                       {"query", "INSERT INTO state (user_id, global_progress) VALUES ($1, $2)"},
                       {"values", {"u1", 0.25}}};
  EXPECT_EQ(ok("execute", insert), json::parse(R"({"rowsAffected":1,"lastInsertId":1})"));
  EXPECT_EQ(ok("select", {{"db", "sqlite:zumra_v1.db"},
                          {"query", "SELECT global_progress, user_id FROM state WHERE user_id = $1"},
                          {"values", {"u1"}}}),
            json::parse(R"([{"global_progress":0.25,"user_id":"u1"}])"));
  // Values may be left out when the query has none.
  EXPECT_EQ(ok("select", {{"db", "sqlite:zumra_v1.db"}, {"query", "SELECT count(*) AS n FROM state"}}),
            json::parse(R"([{"n":1}])"));
  EXPECT_EQ(call("select", {{"db", "sqlite:zumra_v1.db"}, {"query", "SELECT 2 AS b, 1 AS a"}}).text,
            R"([{"b":2,"a":1}])");
}

TEST_F(SqlService, RefusalsAnswerWithAClearText) {
  EXPECT_EQ(error("load", {{"db", "postgres:zumra"}}),
            "invalid database URL \"postgres:zumra\": only sqlite: URLs are supported");
  EXPECT_EQ(error("load", {{"db", "sqlite:../escape.db"}}),
            "invalid database URL \"sqlite:../escape.db\": the file name must stay inside the configuration folder");
  EXPECT_FALSE(fs::exists(folder_ / "config" / "escape.db"));
  EXPECT_EQ(error("execute", {{"db", "sqlite:zumra_v1.db"}, {"query", "SELECT 1"}}),
            "database sqlite:zumra_v1.db is not loaded");
  EXPECT_EQ(error("load", json::object()), "invalid arguments for plugin:sql|load: missing field `db`");
  ok("load", db_);
  EXPECT_EQ(error("execute", {{"db", "sqlite:zumra_v1.db"}, {"query", "SELECT $1"}, {"values", "x"}}),
            "values must be an array");
  EXPECT_EQ(error("execute", {{"db", "sqlite:zumra_v1.db"},
                              {"query", "INSERT INTO upload (id, state_id, filename) VALUES ('a', 'nobody', 'f')"}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(error("close", {{"db", "sqlite:other.db"}}), "database sqlite:other.db is not loaded");
}

TEST_F(SqlService, CallsToOneDatabaseRunInTheOrderTheyCame) {
  ok("load", db_);
  std::vector<std::future<Answer>> answers;
  answers.push_back(send("execute", {{"db", "sqlite:zumra_v1.db"}, {"query", "BEGIN IMMEDIATE"}}));
  for (int i = 0; i < 200; ++i)
    answers.push_back(send("execute", {{"db", "sqlite:zumra_v1.db"},
                                       {"query", "INSERT INTO state (user_id, global_progress) VALUES ($1, $2)"},
                                       {"values", {"u" + std::to_string(i), i}}}));
  answers.push_back(send("execute", {{"db", "sqlite:zumra_v1.db"}, {"query", "COMMIT"}}));
  auto last = send("select", {{"db", "sqlite:zumra_v1.db"}, {"query", "SELECT max(global_progress) AS m, count(*) AS n FROM state"}});
  for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
  EXPECT_EQ(json::parse(last.get().text), json::parse(R"([{"m":199.0,"n":200}])"));
}

TEST_F(SqlService, AFailedLoadTakesTheMigrationsAndRegistersNothing) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "config") << "a file where the folder should be";
  EXPECT_EQ(error("load", db_), "Couldn't create app config dir");
  EXPECT_TRUE(service_->pending_migrations().empty());
  EXPECT_EQ(error("select", {{"db", "sqlite:zumra_v1.db"}, {"query", "SELECT 1"}}),
            "database sqlite:zumra_v1.db is not loaded");
}

TEST_F(SqlService, ACloseWithoutANameClosesEveryDatabase) {
  ok("load", db_);
  ok("load", {{"db", "sqlite:second.db"}});
  EXPECT_EQ(ok("close", {{"db", "sqlite:second.db"}}), nullptr);
  EXPECT_EQ(error("select", {{"db", "sqlite:second.db"}, {"query", "SELECT 1"}}), "database sqlite:second.db is not loaded");
  ok("select", {{"db", "sqlite:zumra_v1.db"}, {"query", "SELECT 1"}});
  EXPECT_EQ(ok("close", json::object()), nullptr);
  EXPECT_EQ(error("select", {{"db", "sqlite:zumra_v1.db"}, {"query", "SELECT 1"}}),
            "database sqlite:zumra_v1.db is not loaded");
  EXPECT_EQ(ok("close", json::object()), nullptr);
  // Loaded again later in the run: the migrations were taken the first time.
  EXPECT_EQ(ok("load", db_), "sqlite:zumra_v1.db");
}

TEST_F(SqlService, AtExitADatabaseClosesAndAnUnfinishedTransactionIsRolledBack) {
  ok("load", db_);
  ok("execute", {{"db", "sqlite:zumra_v1.db"}, {"query", "INSERT INTO state (user_id) VALUES ('kept')"}});
  ok("execute", {{"db", "sqlite:zumra_v1.db"}, {"query", "BEGIN IMMEDIATE"}});
  ok("execute", {{"db", "sqlite:zumra_v1.db"}, {"query", "DELETE FROM state"}});
  kiln::App app(fixture_->runtime());
  service_->on_exit(app, 0);
  EXPECT_EQ(outside("SELECT user_id FROM state"), json::parse(R"([{"user_id":"kept"}])"));
  EXPECT_FALSE(fs::exists(database_file().string() + "-journal"));
}

}  // namespace
