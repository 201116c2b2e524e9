// The WHATWG URL reader against the web-platform-tests URL table: every case
// without a base address.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "kiln/web_address.hpp"

namespace {

using nlohmann::json;

// Accepted by browsers, refused here on purpose, with the reason.
const std::map<std::string, std::string>& refused_by_design() {
  // Reason printed when one of the listed hosts unexpectedly parses.
  static const std::string idna = "the host needs IDNA mapping, whose Unicode tables the framework does not carry";
  static const std::string relative = "a fragment-only reference needs a base address; the reader reads absolute ones";
  // Inputs that must fail here even where the table gives a result; this list is checked before
  // the table's failure flag.
  static const std::map<std::string, std::string> cases = {
      {"https://fa\u00DF.ExAmPlE/", idna},
      {"ftp://%e2%98%83", idna},
      {"https://%e2%98%83", idna},
      {"file://a\u00ADb/p", idna},
      {"file://a%C2%ADb/p", idna},
      {"file://loC\U0001D400\U0001D40B\U0001D407\U0001D428\U0001D42C\U0001D42D/usr/bin", idna},
      {"https://a%C2%ADb/", idna},
      {"#x", relative},
      {"#x:y", relative},
  };
  return cases;
}

// Returns JSON null when the file cannot be opened, so the array check reports the path instead of
// parse throwing on empty text.
json load_cases() {
  std::ifstream file(ZT_URL_TEST_DATA);
  if (!file) return nullptr;
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(text.str());
}

// Rebuilds the table's host field: host name, plus :port when a port is kept, and empty when there
// is no host.
std::string host_of(const kiln::WebAddress& url) {
  if (!url.host) return "";
  return url.port ? *url.host + ":" + std::to_string(*url.port) : *url.host;
}

TEST(UrlConformance, EveryCaseWithoutBase) {
  const json cases = load_cases();
  ASSERT_TRUE(cases.is_array()) << "cannot read " << ZT_URL_TEST_DATA << " (set ZT_CONFORMANCE_DIR)";
  int ran = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // comments
    // Runs only cases with no base, a null base or about:blank; cases resolved against another
    // base are skipped.
    if (c.contains("base") && !c["base"].is_null() && c["base"] != "about:blank") continue;
    const std::string input = c["input"];
    SCOPED_TRACE("input: " + json(input).dump());
    ++ran;
    const auto url = kiln::parse_web_address(input);
    if (const auto refused = refused_by_design().find(input); refused != refused_by_design().end()) {
      // googletest streams the message only when the check fails, so url->serialize() runs only
      // when url holds an address.
      EXPECT_FALSE(url) << "listed as refused (" << refused->second << ") but read as " << url->serialize();
      continue;
    }
    if (c.value("failure", false)) {
      EXPECT_FALSE(url) << "read as " << url->serialize();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "refused: " << url.error().message;
      continue;
    }
    EXPECT_EQ(url->serialize(), c["href"].get<std::string>());
    EXPECT_EQ(url->scheme + ":", c["protocol"].get<std::string>());
    EXPECT_EQ(url->username, c["username"].get<std::string>());
    EXPECT_EQ(url->password, c["password"].get<std::string>());
    EXPECT_EQ(url->host.value_or(""), c["hostname"].get<std::string>());
    EXPECT_EQ(host_of(*url), c["host"].get<std::string>());
    EXPECT_EQ(url->port ? std::to_string(*url->port) : "", c["port"].get<std::string>());
    EXPECT_EQ(url->path, c["pathname"].get<std::string>());
    // An empty query and an absent one both give an empty search field, as the table does.
    EXPECT_EQ(url->query && !url->query->empty() ? "?" + *url->query : "", c["search"].get<std::string>());
    EXPECT_EQ(url->fragment && !url->fragment->empty() ? "#" + *url->fragment : "", c["hash"].get<std::string>());
    // What we write reads back as the same address.
    const auto again = kiln::parse_web_address(url->serialize());
    EXPECT_TRUE(again && *again == *url) << "read back differently: " << url->serialize();
  }
  // The count pins both the table and the filter above, so a change to either shows up here.
  EXPECT_EQ(ran, 543);
}

}  // namespace
