// One rule for what is of the local origin: for the origin of a calling page
// (which the engine reports with the host in lower case) and for the address a
// request asks for (which the engine hands over with the host as written).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "local_origin.hpp"

namespace {

struct AddressCase {
  std::string address;
  std::optional<std::string> rest;  // nothing: another origin
};

TEST(LocalOrigin, TellsTheRestOfALocalAddressAndNothingForAnyOther) {
  const AddressCase cases[] = {
      {"kiln://localhost", ""},
      {"kiln://localhost/", "/"},
      {"kiln://localhost/splash?x=1#y", "/splash?x=1#y"},
      {"kiln://localhost?x", "?x"},
      {"kiln://localhost#y", "#y"},
      {"kiln://LOCALHOST/splash", "/splash"},
      {"Kiln://LocalHost", ""},
      {"kiln://evil/splash", std::nullopt},
      {"kiln://localhost.evil/", std::nullopt},
      {"kiln://localhostx", std::nullopt},
      {"kiln://localhost:1/", std::nullopt},
      {"kiln://localhost@evil/", std::nullopt},
      {"kiln://user@localhost/", std::nullopt},
      {"kiln://local%68ost/", std::nullopt},
      {"kiln:///localhost", std::nullopt},
      {"kilnx://localhost/", std::nullopt},
      {"https://localhost/", std::nullopt},
      {"kiln://localhos", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto rest = kiln::local_address_rest(c.address);
    ASSERT_EQ(rest.has_value(), c.rest.has_value());
    if (rest) {
      EXPECT_EQ(*rest, *c.rest);
    }
  }
}

TEST(LocalOrigin, AnOriginIsLocalOnlyWithoutPathOrAnotherHost) {
  for (const char* origin : {"kiln://localhost", "kiln://LOCALHOST"}) EXPECT_TRUE(kiln::is_local_origin(origin)) << origin;
  for (const char* origin : {"kiln://localhost/", "kiln://evil", "kiln://localhost:1", "null", "https://localhost",
                             "kiln://localhost.example", ""})
    EXPECT_FALSE(kiln::is_local_origin(origin)) << origin;
}

}  // namespace
