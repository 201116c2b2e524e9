#include "second_instance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/generated_context.hpp"
#include "deep_link/deep_link_service.hpp"
#include "support/runtime_fixture.hpp"

namespace {

using namespace std::string_literals;

TEST(ArgumentListForm, QuotesEachArgumentWithEveryEscape) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, "[]"},
      {{"/usr/bin/zelk-trelvo"}, R"(["/usr/bin/zelk-trelvo"])"},
      {{"a", "", "b"}, R"(["a", "", "b"])"},
      {{R"(back\slash)", R"(say "hi")"}, R"(["back\\slash", "say \"hi\""])"},
      {{"t\tr\rn\nz\0."s}, R"(["t\tr\rn\nz\0."])"},
      {{"\x01\x1F\x7F"}, R"(["\u{1}\u{1f}\u{7f}"])"},
      // C1 controls, a soft hyphen, a right-to-left override, a byte-order mark.
      {{"\xC2\x85\xC2\xAD\xE2\x80\xAE\xEF\xBB\xBF"}, R"(["\u{85}\u{ad}\u{202e}\u{feff}"])"},
      {{"caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80 |'"}, "[\"caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80 |'\"]"},
      {{"bad \xFF"}, "[\"bad \xEF\xBF\xBD\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(zt::argument_list_form(c.args), c.line);
  }
}

TEST(DeepLinkTest, TakesOnlyTheProgramAndOneUrlOfAConfiguredScheme) {
  const std::optional<std::vector<std::string>> schemes = std::vector<std::string>{"zelk-zumra"};
  const std::string link = "zelk-zumra://auth/oidc/login-callback?code=1";
  // A link is taken only when the arguments are exactly the program and one URL whose scheme
  // equals a configured one, case-insensitively. It is returned in parsed, serialised form: spaces
  // trimmed, dot segments removed, the inner space percent-encoded. No deep-link settings, or an
  // empty scheme list, gives no link.
  const struct {
    const char* what;
    std::optional<std::vector<std::string>> schemes;
    std::vector<std::string> args;
    std::optional<std::string> found;
  } cases[] = {
      {"two arguments", schemes, {"prog", link}, link},
      {"scheme in capitals", schemes, {"prog", "ZELK-ZUMRA://auth/oidc/login-callback?code=1"}, link},
      {"serialised form", schemes, {"prog", " zelk-zumra://auth/a/../b c "}, "zelk-zumra://auth/b%20c"},
      {"three arguments", schemes, {"prog", link, "more"}, std::nullopt},
      {"the program alone", schemes, {"prog"}, std::nullopt},
      {"no arguments", schemes, {}, std::nullopt},
      {"not a URL", schemes, {"prog", "not a url"}, std::nullopt},
      {"another scheme", schemes, {"prog", "https://auth/oidc/login-callback?code=1"}, std::nullopt},
      {"a scheme that only starts alike", schemes, {"prog", "zelk-zumra2://auth"}, std::nullopt},
      {"no deep-link settings", std::nullopt, {"prog", link}, std::nullopt},
      {"no schemes", std::vector<std::string>{}, {"prog", link}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kiln::deep_link_in(c.schemes, c.args), c.found);
  }
}

}  // namespace

namespace {

using kiln::testing::RuntimeFixture;

kiln::BuilderParts deep_link_parts() {
  kiln::BuilderParts parts;
  parts.services.push_back({"deep-link", std::make_unique<kiln::DeepLinkService>()});
  return parts;
}

class SecondInstance : public ::testing::Test {
 protected:
  SecondInstance() : fixture_(deep_link_parts(), zt::generated_context()) {
    // Listening first is what lets an emitted deep-link event reach the main window's recorded
    // events.
    EXPECT_TRUE(fixture_.call("plugin:event|listen", {{"event", "deep-link://new-url"}, {"handler", 9}}).ok);
  }

  std::string handle(const std::vector<std::string>& args, const std::string& cwd) {
    ::testing::internal::CaptureStdout();
    zt::handle_second_instance(fixture_.runtime().app(), args, cwd);
    // Runs the work handle_second_instance queued, so events and window steps exist before the
    // captured output is returned.
    fixture_.platform().run_deferred();
    return ::testing::internal::GetCapturedStdout();
  }

  kiln::testing::RecordingWindow& window() { return fixture_.window("main"); }
  RuntimeFixture fixture_;
};

TEST_F(SecondInstance, ReportsTheLinkWritesTheLineAndBringsTheWindowForward) {
  EXPECT_EQ(fixture_.call("plugin:deep-link|get_current").text, "null");
  const std::string link = "zelk-zumra://auth/oidc/login-callback?code=1";
  // The printed line keeps the arguments exactly as given, while the reported link comes back
  // lower-cased by URL parsing.
  EXPECT_EQ(handle({"/opt/zt/zelk-trelvo", "ZELK-ZUMRA://auth/oidc/login-callback?code=1"}, "/home/u"),
            "Zelk Trelvo, [\"/opt/zt/zelk-trelvo\", \"ZELK-ZUMRA://auth/oidc/login-callback?code=1\"], /home/u\n");
  ASSERT_EQ(window().events.size(), 1u);
  const auto envelope = nlohmann::json::parse(window().events.front());
  EXPECT_EQ(envelope["event"], "deep-link://new-url");
  EXPECT_EQ(envelope["payload"], nlohmann::json::array({link}));
  EXPECT_EQ(window().steps, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  EXPECT_EQ(fixture_.call("plugin:deep-link|get_current").text, nlohmann::json::array({link}).dump());
}

TEST_F(SecondInstance, WithoutALinkStillWritesTheLineAndTriesEveryWindowStep) {
  // A failing unminimize does not stop the later steps. Three arguments give no link, so there is
  // no event and no current link.
  window().fail_step = "unminimize";
  EXPECT_EQ(handle({"prog", "zelk-zumra://a", "more"}, ""), "Zelk Trelvo, [\"prog\", \"zelk-zumra://a\", \"more\"], \n");
  EXPECT_TRUE(window().events.empty());
  EXPECT_EQ(window().steps, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  EXPECT_EQ(fixture_.call("plugin:deep-link|get_current").text, "null");
}

}  // namespace
