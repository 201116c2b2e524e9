/*
 * Checks the window commands "login", "logout" and "finalize_login" end to end through a
 * RuntimeFixture whose RecordingWindow "main" records each window step and each emitted event. The
 * WindowFlow fixture listens to both page events under handler 7 before every test. Tests clear
 * the recordings between commands and check four things: the order of steps, the single event
 * envelope, that a failing step ends the command before anything is emitted, and that repeating a
 * command emits again.
 */
#include <gtest/gtest.h>

#include "commands.hpp"
#include "config/generated_context.hpp"
#include "support/runtime_fixture.hpp"
#include "window_flow.hpp"

namespace {

using kiln::testing::RuntimeFixture;

// Only the invoke handler is wired in; the fixture routes each call() through it.
kiln::BuilderParts host_parts() {
  kiln::BuilderParts parts;
  parts.invoke_handler = zt::invoke_handler;
  return parts;
}

class WindowFlow : public ::testing::Test {
 protected:
  // Registers the listeners first, so every emit in the tests has a listener, and every envelope
  // should carry handler 7.
  WindowFlow() : fixture_(host_parts(), zt::generated_context()) {
    for (const char* event : {"zumra://replace", "zumra://authorized"})
      EXPECT_TRUE(fixture_.call("plugin:event|listen", {{"event", event}, {"handler", 7}}).ok);
  }

  kiln::testing::RecordingWindow& window() { return fixture_.window("main"); }

  RuntimeFixture fixture_;
};

// The route payload is compact JSON with no spaces, so pages and tests can compare it as plain
// text.
TEST(RoutePayload, IsWrittenWithoutWhitespace) {
  EXPECT_EQ(zt::to_json_text({"/login"}), R"({"route":"/login"})");
  EXPECT_EQ(zt::to_json_text({"/logout"}), R"({"route":"/logout"})");
}

TEST_F(WindowFlow, EachCommandChangesTheWindowThenTellsThePages) {
  struct Case {
    const char* command;
    std::vector<std::string> steps;
    const char* event;
    const char* payload;
  };
  // Sizes appear as floating-point text with six decimals, so 1200 by 700 is recorded as
  // "1200.000000x700.000000".
  const Case cases[] = {
      {"login", {"set_inner_size 1200.000000x700.000000", "center", "set_resizable on"}, "zumra://replace",
       R"({"route":"/login"})"},
      {"logout", {"set_inner_size 1200.000000x700.000000", "center", "set_resizable off"}, "zumra://replace",
       R"({"route":"/logout"})"},
      {"finalize_login", {"center", "set_resizable on", "set_decorations on"}, "zumra://authorized", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The window lives across all cases in one test, so each case clears what the previous command
    // recorded.
    window().steps.clear();
    window().events.clear();
    // Unrelated arguments are passed to show that they do not change the steps or the result.
    const auto answer = fixture_.call(c.command, {{"ignored", "arguments"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(window().steps, c.steps);
    ASSERT_EQ(window().events.size(), 1u);
    const auto envelope = nlohmann::json::parse(window().events.front());
    EXPECT_EQ(envelope["event"], c.event);
    EXPECT_EQ(envelope["handler"], 7);
    // The payload is compared as re-dumped JSON; finalize_login sends JSON null instead of a
    // route.
    EXPECT_EQ(envelope["payload"].dump(), c.payload);
  }
}

// finalize_login turns decorations on and logout leaves them on, while logout does switch resizing
// off.
TEST_F(WindowFlow, LogoutAfterFinalizeKeepsDecorationsAndStopsResizing) {
  EXPECT_TRUE(fixture_.call("finalize_login").ok);
  EXPECT_TRUE(fixture_.call("logout").ok);
  EXPECT_TRUE(*window().is_decorated());
  EXPECT_FALSE(*window().is_resizable());
}

// The failing step is still recorded, later steps are not, the step's error text becomes the
// answer and no event goes out.
TEST_F(WindowFlow, FirstFailingStepEndsTheCommandWithItsError) {
  window().fail_step = "center";
  const auto answer = fixture_.call("login");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "center failed");
  EXPECT_EQ(window().steps, (std::vector<std::string>{"set_inner_size 1200.000000x700.000000", "center"}));
  EXPECT_TRUE(window().events.empty());
  // The size set before the failure stays.
  EXPECT_EQ(window().inner_size()->height, 700);
}

// A repeated command is not merged with the earlier one; each call emits its own event.
TEST_F(WindowFlow, LoginTwiceEmitsTwice) {
  EXPECT_TRUE(fixture_.call("login").ok);
  EXPECT_TRUE(fixture_.call("login").ok);
  EXPECT_EQ(window().events.size(), 2u);
}

}  // namespace
