/*
 * Tests kiln::parse_web_address and WebAddress::serialize: how addresses are split, normalised,
 * written and refused. Field tests go through parsed, which reports a failure yet returns a value
 * so later checks keep running. Table tests parse each input, compare the written form with the
 * browser result, then parse that form again and require equal WebAddress values, tying serialize
 * and the reader to one round trip. Error tests compare exact messages, so changing a message
 * means changing its case.
 */
#include "kiln/web_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;
using kiln::parse_web_address;
using kiln::WebAddress;

// On failure a default WebAddress is returned, so the field checks that follow fail too instead of
// reading an empty result.
WebAddress parsed(std::string_view text) {
  auto address = parse_web_address(text);
  EXPECT_TRUE(address) << text << ": " << address.error().message;
  return address ? *address : WebAddress{};
}

TEST(WebAddress, SplitsLocalDevelopmentAddress) {
  const auto address = parsed("http://localhost:3001/");
  EXPECT_EQ(address.scheme, "http");
  EXPECT_EQ(address.host, "localhost");
  EXPECT_EQ(address.port, 3001);
  EXPECT_EQ(address.path, "/");
  EXPECT_EQ(address.query, std::nullopt);
  EXPECT_EQ(address.fragment, std::nullopt);
}

TEST(WebAddress, LowerCasesSchemeAndHostAndDropsDefaultPort) {
  // 80 is http's default port, so it is dropped, and an empty path on a special scheme becomes /.
  const auto address = parsed("HTTP://LocalHost:80");
  EXPECT_EQ(address.scheme, "http");
  EXPECT_EQ(address.host, "localhost");
  EXPECT_EQ(address.port, std::nullopt);
  EXPECT_EQ(address.path, "/");
  EXPECT_EQ(address.serialize(), "http://localhost/");
}

TEST(WebAddress, SplitsLoginCallbackOfOwnScheme) {
  // A custom scheme is lowercased and, followed by //, still split into host, path and query.
  const auto address = parsed("ZELK-ZUMRA://auth/oidc/login-callback?code=1");
  EXPECT_EQ(address.scheme, "zelk-zumra");
  EXPECT_EQ(address.host, "auth");
  EXPECT_EQ(address.port, std::nullopt);
  EXPECT_EQ(address.path, "/oidc/login-callback");
  EXPECT_EQ(address.query, "code=1");
  EXPECT_EQ(address.fragment, std::nullopt);
  EXPECT_EQ(address.serialize(), "zelk-zumra://auth/oidc/login-callback?code=1");
}

TEST(WebAddress, TrimsControlsAndSpacesAround) {
  // Spaces and control characters around the text are removed, so the trailing newline never
  // reaches the path.
  const auto address = parsed(" \tzelk-zumra://a/b\n ");
  EXPECT_EQ(address.host, "a");
  EXPECT_EQ(address.path, "/b");
  EXPECT_EQ(address.serialize(), "zelk-zumra://a/b");
}

TEST(WebAddress, OpaqueAddressHasNoHost) {
  // Without // after the colon the rest is an opaque path and no host is set.
  const auto address = parsed("zelk-zumra:no-slashes");
  EXPECT_EQ(address.scheme, "zelk-zumra");
  EXPECT_EQ(address.host, std::nullopt);
  EXPECT_EQ(address.port, std::nullopt);
  EXPECT_EQ(address.path, "no-slashes");
  EXPECT_EQ(address.serialize(), "zelk-zumra:no-slashes");
}

TEST(WebAddress, KeepsQueryAndFragmentApartFromEmptyOnes) {
  // A ? or # with nothing after still gives a present but empty query or fragment; a ? after #
  // belongs to the fragment.
  const auto address = parsed("http://h/p?#");
  EXPECT_EQ(address.query, "");
  EXPECT_EQ(address.fragment, "");
  const auto fragment_only = parsed("http://h/p#a?b");
  EXPECT_EQ(fragment_only.query, std::nullopt);
  EXPECT_EQ(fragment_only.fragment, "a?b");
}

TEST(WebAddress, KeepsOpaqueHostCaseAndPortOfOtherSchemes) {
  // A non-special scheme keeps its host's case even though the scheme is lowercased.
  const auto address = parsed("Foo://MyHost:80/A");
  EXPECT_EQ(address.scheme, "foo");
  EXPECT_EQ(address.host, "MyHost");
  EXPECT_EQ(address.port, 80);  // only special schemes have default ports
  EXPECT_EQ(address.path, "/A");
}

TEST(WebAddress, FileAddressesHaveNoHostForLocalFiles) {
  const auto address = parsed("file://localhost/etc/hosts");
  EXPECT_EQ(address.scheme, "file");
  EXPECT_EQ(address.host, "");
  EXPECT_EQ(address.path, "/etc/hosts");
}

TEST(WebAddress, WritesIpv6InCanonicalForm) {
  // The host keeps its brackets in canonical form: leading zeros go, the longest zero run becomes
  // :: and hex digits are lower case.
  const auto address = parsed("http://[0:0::1]:8080/");
  EXPECT_EQ(address.host, "[::1]");
  EXPECT_EQ(address.port, 8080);
  EXPECT_EQ(parsed("http://[::FFFF]/").host, "[::ffff]");
  // The first of two equally long zero runs is the one compressed.
  EXPECT_EQ(parsed("http://[1:0:0:2:0:0:3:4]/").host, "[1::2:0:0:3:4]");
  // Seven trailing zero pieces compress to a trailing ::.
  EXPECT_EQ(parsed("http://[1:0:0:0:0:0:0:0]/").host, "[1::]");
  EXPECT_EQ(parsed("http://[1:2:3:4:5:6:7:8]/").host, "[1:2:3:4:5:6:7:8]");
  EXPECT_EQ(parsed("http://[::1.2.3.4]/").host, "[::102:304]");
}

struct SerialisedCase {
  std::string_view input;
  std::string_view href;  // what the WHATWG URL parser gives
};

TEST(WebAddress, SerialisesAsBrowsersDo) {
  // The NUL case is a string_view literal because a plain string literal would end at the NUL; the
  // controls and space around are trimmed, while the inner space and 0x7F (not a C0 control) are
  // encoded. Tabs and newlines are removed anywhere. In IPv4 hosts 0x7f reads as 127, 010 as octal
  // 8, and 127.1 fills the missing bytes with zeros.
  const SerialisedCase cases[] = {
      {"http://localhost:3001/", "http://localhost:3001/"},
      {"HTTP://LocalHost:80", "http://localhost/"},
      {"ZELK-ZUMRA://auth/oidc/login-callback?code=1",
       "zelk-zumra://auth/oidc/login-callback?code=1"},
      {" \tzelk-zumra://a/b\n ", "zelk-zumra://a/b"},
      {"\x00\x1F http://h/ \x7F"sv, "http://h/%20%7F"},
      {"http://h\t\n/pa\rth", "http://h/path"},
      {"zelk-zumra:no-slashes", "zelk-zumra:no-slashes"},
      {"ZELK-ZUMRA:X", "zelk-zumra:X"},
      {"a+b-c.d://x", "a+b-c.d://x"},
      {"kiln://localhost/index.html", "kiln://localhost/index.html"},
      {"ipc://localhost/plugin%3Asql%7Cload", "ipc://localhost/plugin%3Asql%7Cload"},
      // Special schemes: slashes are optional and backslashes count as slashes.
      {"http:example.com", "http://example.com/"},
      {"http:///example.com", "http://example.com/"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"https://EXAMPLE.com/A/B?Q=1#F", "https://example.com/A/B?Q=1#F"},
      {"http://example.com./", "http://example.com./"},
      {"http://a..b/", "http://a..b/"},
      {"http://-a-.b/", "http://-a-.b/"},
      // Ports.
      {"http://h:/", "http://h/"},
      {"http://h:/?x", "http://h/?x"},
      {"http://h:0080/x", "http://h/x"},
      {"http://h:65535", "http://h:65535/"},
      {"ws://h:80/", "ws://h/"},
      {"wss://h:443", "wss://h/"},
      {"ftp://h:21/", "ftp://h/"},
      {"https://h:443/", "https://h/"},
      {"https://h:80/", "https://h:80/"},
      {"foo://h:/x", "foo://h/x"},
      {"foo://h:0/x", "foo://h:0/x"},
      {"foo://h:99/p", "foo://h:99/p"},
      // Numeric hosts are IPv4 addresses in every notation browsers accept.
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://01.02.03.010/", "http://1.2.3.8/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://[0:0::1]/", "http://[::1]/"},
      {"http://[::FFFF]/", "http://[::ffff]/"},
      {"foo://[::1]/", "foo://[::1]/"},
      // Dot segments.
      {"http://h/a/./b/../c", "http://h/a/c"},
      {"http://h/a/%2e%2E/c", "http://h/c"},
      {"http://h/%2e/a", "http://h/a"},
      {"http://h/a/..", "http://h/"},
      {"http://h/a/.", "http://h/a/"},
      {"file:///a/../../b", "file:///b"},
      {"foo://H/A/../B", "foo://H/B"},
      // Encoding: raw characters are encoded, encoded ones stay as written.
      {"http://h/%2F%zz", "http://h/%2F%zz"},
      {"http://h/a b?c d#e f", "http://h/a%20b?c%20d#e%20f"},
      {"http://h/a^b`{}|?'\"<>`#`<>\"", "http://h/a%5Eb%60%7B%7D|?%27%22%3C%3E`#%60%3C%3E%22"},
      {"http://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://h/%C3%A9?%C3%A9#%C3%A9"},
      {"http://h/a\x01"
       "b",
       "http://h/a%01b"},
      {"http://h/?a'b", "http://h/?a%27b"},
      {"foo://h/?a'b", "foo://h/?a'b"},
      {"foo://h/a\\b", "foo://h/a\\b"},
      {"foo://h\xC3\xA9/", "foo://h%C3%A9/"},
      {"foo://h%41/", "foo://h%41/"},
      // Query and fragment.
      {"http://h?", "http://h/?"},
      {"http://h#", "http://h/#"},
      {"http://h?#", "http://h/?#"},
      {"http://h/#a#b", "http://h/#a#b"},
      {"http://h/?a?b", "http://h/?a?b"},
      // Other schemes: paths without a host, opaque paths.
      {"foo://h", "foo://h"},
      {"foo:/x", "foo:/x"},
      {"foo:/.//x", "foo:/.//x"},
      {"foo:a b", "foo:a b"},
      {"foo:a b?q q#f f", "foo:a b?q%20q#f%20f"},
      {"foo:\xC3\xA9", "foo:%C3%A9"},
      {"foo:", "foo:"},
      // Files.
      {"file:///home/x", "file:///home/x"},
      {"file://localhost/x", "file:///x"},
      {"file://Host/x", "file://host/x"},
      {"file:x", "file:///x"},
      {"file:", "file:///"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const auto address = parse_web_address(c.input);
    ASSERT_TRUE(address) << address.error().message;
    EXPECT_EQ(address->serialize(), c.href);
    // What we write must read back as the same address.
    const auto again = parse_web_address(address->serialize());
    ASSERT_TRUE(again) << again.error().message;
    // Whole-value equality is required, not only equal text, so no field may change between the
    // two reads.
    EXPECT_EQ(*again, *address);
  }
}

struct RejectedCase {
  std::string_view input;
  std::string_view message;
};

TEST(WebAddress, RejectsWhatBrowsersReject) {
  // Several cases sit next to accepted ones: 4294967295 is the largest 32-bit value and 4294967296
  // one past it; 65535 is the highest port. A last label that is a number, as in a.b.1 or foo.09,
  // makes the host an IPv4 address that then fails. A port on a file host is reported as an
  // invalid ':' character.
  const RejectedCase cases[] = {
      {"", "address is empty"},
      {"  \t ", "address is empty"},
      {"not a url", "address does not start with a scheme such as \"https:\""},
      {"1abc://x", "address does not start with a scheme such as \"https:\""},
      {":foo", "address does not start with a scheme such as \"https:\""},
      {"http", "address does not start with a scheme such as \"https:\""},
      {"ht tp://x", "address does not start with a scheme such as \"https:\""},
      {"/relative/path", "address does not start with a scheme such as \"https:\""},
      {"http://", "missing host in http address"},
      {"https:///", "missing host in https address"},
      {"http://:80/", "missing host in http address"},
      {"http://h:99999/", "port 99999 is out of range"},
      {"http://h:65536", "port 65536 is out of range"},
      {"http://h:1a/", "invalid port \"1a\""},
      {"foo://h:abc/", "invalid port \"abc\""},
      {"http://h:-1/", "invalid port \"-1\""},
      {"http://1.2.3.4.5/", "invalid IPv4 address \"1.2.3.4.5\""},
      {"http://1.2.3.256/", "invalid IPv4 address \"1.2.3.256\""},
      {"http://4294967296/", "invalid IPv4 address \"4294967296\""},
      {"http://a.b.1/", "invalid IPv4 address \"a.b.1\""},
      {"http://a.0x/", "invalid IPv4 address \"a.0x\""},
      {"http://foo.09/", "invalid IPv4 address \"foo.09\""},
      {"http://[1:2", "invalid IPv6 address \"[1:2\""},
      {"http://[zz]/", "invalid IPv6 address \"[zz]\""},
      {"http://[::1]x/", "invalid IPv6 address \"[::1]x\""},
      {"http://h \xC3\xA9/", "invalid character ' ' in host"},
      {"http://h<x/", "invalid character '<' in host"},
      {"http://h^/", "invalid character '^' in host"},
      {"http://h\x01/", "invalid character 0x01 in host"},
      {"file://h:80/", "invalid character ':' in host"},
      {"foo://h\\x/y", "invalid character '\\' in host"},
      {"foo://h|/", "invalid character '|' in host"},
      {"foo://a b/", "invalid character ' ' in host"},
      {"foo://:80/x", "missing host before port"},
      {"foo://user@/x", "missing host after user name or password"},
      {"http://[::1]:1:2/", "invalid port \"1:2\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const auto address = parse_web_address(c.input);
    // address->serialize() runs only when the check fails, that is when address holds a value.
    ASSERT_FALSE(address) << address->serialize();
    EXPECT_EQ(address.error().message, c.message);
  }
}

TEST(WebAddress, ReadsUserInfoPercentEncodedHostsAndEmptyHosts) {
  // The first colon splits user name from password; the space and the later colon are
  // percent-encoded.
  const auto address = parsed("http://us er:p:w@h/");
  EXPECT_EQ(address.username, "us%20er");
  EXPECT_EQ(address.password, "p%3Aw");
  EXPECT_EQ(address.serialize(), "http://us%20er:p%3Aw@h/");
  // The "@" nearest the host ends the user info.
  EXPECT_EQ(parsed("http://a@b@h/").serialize(), "http://a%40b@h/");
  EXPECT_EQ(parsed("http://ex%41mple.com/").host, "example.com");
  // Three slashes on a non-special scheme give an empty host rather than none, and the written
  // form keeps all three.
  EXPECT_EQ(parsed("foo:///x").host, "");
  EXPECT_EQ(parsed("foo:///x").serialize(), "foo:///x");
}

// Browsers accept these, but reading them needs IDNA mapping tables.
TEST(WebAddress, RefusesHostsThatNeedIdnaMapping) {
  // Raw or percent-encoded non-ASCII bytes and xn-- labels in any letter case are all refused in
  // special-scheme hosts.
  const RejectedCase cases[] = {
      {"http://h\xC3\xA9/", "international host names are not supported"},
      {"http://h%C3%A9/", "international host names are not supported"},
      {"https://xn--nxasmq6b.example/", "international host names are not supported"},
      {"https://a.XN--p1ai/", "international host names are not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const auto address = parse_web_address(c.input);
    ASSERT_FALSE(address) << address->serialize();
    EXPECT_EQ(address.error().message, c.message);
  }
  // Opaque hosts of other schemes are kept, encoded, as they are.
  EXPECT_EQ(parsed("foo://xn--nxasmq6b/").host, "xn--nxasmq6b");
}

TEST(WebAddress, SerialisesHandMadeAddresses) {
  // Every field is set by hand; 1430 is not http's default port, so it is written out.
  WebAddress address;
  address.scheme = "http";
  address.host = "127.0.0.1";
  address.port = 1430;
  address.path = "/app";
  address.query = "a=1";
  address.fragment = "top";
  EXPECT_EQ(address.serialize(), "http://127.0.0.1:1430/app?a=1#top");

  // A host-less path starting with "//" must not read back as a host.
  WebAddress hostless;
  hostless.scheme = "foo";
  hostless.path = "//x";
  EXPECT_EQ(hostless.serialize(), "foo:/.//x");
  // Reading /.//x back drops the /. segment, leaving path //x and no host again.
  EXPECT_EQ(parsed(hostless.serialize()), hostless);
}

}  // namespace
