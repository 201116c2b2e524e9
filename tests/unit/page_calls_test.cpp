// Calls as pages send them, through the real configuration's authority and
// the program's own command handler, without a display.
#include <gtest/gtest.h>

#include "commands.hpp"
#include "config/generated_context.hpp"
#include "support/runtime_fixture.hpp"

namespace {

using kiln::testing::RuntimeFixture;

// Every listed service is a RecordingService that notes the commands reaching it in reached_. Page
// commands go to the program's own invoke_handler, so the tests cover the real permission table
// and handler together.
class PageCalls : public ::testing::Test {
 protected:
  PageCalls() : fixture_(parts(), zt::generated_context()) {}

  kiln::BuilderParts parts() {
    kiln::BuilderParts p;
    for (const char* name : {"cli", "nosleep", "sql", "shell", "process", "updater", "deep-link"})
      p.services.push_back({name, std::make_unique<kiln::testing::RecordingService>(reached_, name)});
    p.invoke_handler = zt::invoke_handler;
    return p;
  }

  // Declared before fixture_, so it exists when parts() hands it to the services while fixture_ is
  // built.
  std::vector<std::string> reached_;
  RuntimeFixture fixture_;
};

TEST_F(PageCalls, AuthorityDecidesWhichServiceCommandsArrive) {
  struct Case {
    const char* command;
    RuntimeFixture::From from;
    bool allowed;
  };
  const RuntimeFixture::From main{};
  // Command names must match exactly in case and spacing. Only the main and splash windows at the
  // default origin get the granted commands; other windows, other label cases and outside origins
  // are refused.
  const Case cases[] = {
      {"plugin:nosleep|block", main, true},
      {"plugin:nosleep|unblock", main, false},
      {"plugin:cli|cli_matches", main, true},
      {"plugin:sql|load", main, true},
      {"plugin:sql|execute", main, true},
      {"plugin:window|show", main, false},
      {"plugin:window|set_size", main, false},
      {"plugin:image|size", main, false},
      {"plugin:webview|print", main, false},
      {"plugin:shell|execute", main, false},
      {"plugin:SQL|load", main, false},
      {"plugin:sql|load ", main, false},
      {"plugin:sql", main, false},
      {"plugin:nosleep|block", {.window = "splash"}, true},
      {"plugin:nosleep|block", {.window = "other"}, false},
      {"plugin:nosleep|block", {.window = "Main"}, false},
      {"plugin:nosleep|block", {.origin = "https://pages.example"}, false},
      {"plugin:nosleep|block", {.origin = "kiln://localhost.example"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.from.window + " at " + c.from.origin);
    // Cleared for each case, so a refused call can be shown to reach no service.
    reached_.clear();
    const auto answer = fixture_.call(c.command, {}, c.from);
    ASSERT_TRUE(answer.settled);
    if (c.allowed) {
      EXPECT_TRUE(answer.ok) << answer.text;
    } else {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, "Command " + std::string(c.command) + " not allowed by ACL");
      EXPECT_TRUE(reached_.empty());
    }
  }
}

TEST_F(PageCalls, GrantedCommandReachesItsServiceOnce) {
  EXPECT_TRUE(fixture_.call("plugin:cli|cli_matches").ok);
  // The service records the command without its "plugin:" prefix, and records it once.
  EXPECT_EQ(reached_, std::vector<std::string>{"cli|cli_matches"});
}

TEST_F(PageCalls, WindowQueriesAnswerForTheCallingWindow) {
  auto visible = fixture_.call("plugin:window|is_visible");
  EXPECT_TRUE(visible.ok);
  // Window commands are answered by the runtime itself, not by the recording services. Toggling
  // shows up as a step on the fake main window.
  EXPECT_EQ(visible.text, "true");
  EXPECT_TRUE(fixture_.call("plugin:window|internal_toggle_maximize").ok);
  EXPECT_EQ(fixture_.window("main").steps, std::vector<std::string>{"toggle_maximize"});
  EXPECT_EQ(fixture_.call("plugin:app|version").text, "\"2.5.1\"");
}

TEST_F(PageCalls, OwnCommandsAreNeverTestedAndUnknownNamesAreNotFound) {
  // The program's own commands skip the permission table, so login works even from an outside
  // origin. Near-miss names are answered as not found.
  EXPECT_TRUE(fixture_.call("login", {}, {.origin = "https://pages.example"}).ok);
  for (const char* name : {"nope", "Login", "login ", "loginx", "finalize", "LOGOUT"}) {
    SCOPED_TRACE(name);
    const auto answer = fixture_.call(name);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "Command " + std::string(name) + " not found");
  }
}

TEST_F(PageCalls, MalformedCallsAreAnsweredAndChangeNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "invalid call: the message is not a JSON object"},
      {"[1,2]", "invalid call: the message is not a JSON object"},
      {R"({"args":{}})", "invalid call: no command name"},
      {R"({"cmd":""})", "invalid call: no command name"},
      {R"({"cmd":"login","args":[1]})", "invalid call: arguments must be a JSON object"},
      {R"({"cmd":"plugin:event|listen","args":{"event":"x"}})", "invalid arguments for plugin:event|listen: missing field `handler`"},
      {R"({"cmd":"plugin:event|listen","args":{"event":"bad name!","handler":1}})", "invalid event name: bad name!"},
  };
  // Each body is sent raw, so the errors come from parsing the call before any command runs.
  for (const auto& [body, error] : cases) {
    SCOPED_TRACE(body);
    const auto answer = fixture_.send(body, {});
    ASSERT_TRUE(answer.settled);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, error);
  }
  // No malformed call may reach a service or touch the window.
  EXPECT_TRUE(reached_.empty());
  EXPECT_TRUE(fixture_.window("main").steps.empty());
}

}  // namespace
