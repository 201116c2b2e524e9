#include "second_instance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deep_link/deep_link_service.hpp"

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
