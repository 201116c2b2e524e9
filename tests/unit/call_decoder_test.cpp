// Calls as the bridge writes them and in every other shape read the same.
#include <gtest/gtest.h>

#include <string>

#include "call_decoder.hpp"

namespace {

// Each row pairs a raw message body with what decode_call must give back; args is compared as
// re-serialised compact JSON text, so a body holding { } is expected as {}.
struct DecodeCase {
  std::string body;
  std::string command;  // empty: refused with `error`
  std::string args;     // as JSON text
  std::string error;
};

// Rows cover reordered keys, spacing, missing or null args and escaped names, all decoding alike;
// absent or null args comes back as JSON null, while an array or a string holding JSON text is
// refused.
TEST(CallDecoder, ReadsTheBridgesShapeAndEveryOtherAlike) {
  const DecodeCase cases[] = {
      {R"({"cmd":"plugin:bench|ping","args":{"i":1}})", "plugin:bench|ping", R"({"i":1})", ""},
      {R"({"cmd":"own","args":{}})", "own", "{}", ""},
      {R"({"args":{"i":1},"cmd":"own"})", "own", R"({"i":1})", ""},
      {R"({ "cmd" : "own" , "args" : { } })", "own", "{}", ""},
      {R"({"cmd":"own"})", "own", "null", ""},
      {R"({"cmd":"own","args":null})", "own", "null", ""},
      {R"({"cmd":"a\u0000b","args":{}})", std::string("a\0b", 3), "{}", ""},
      {R"({"cmd":"a\"b","args":{}})", "a\"b", "{}", ""},
      {R"({"cmd":"caf\u00e9","args":{}})", "caf\xC3\xA9", "{}", ""},
      // The last key wins, as with the parser; trailing text is refused.
      {R"({"cmd":"a","args":{"x":1},"cmd":"b"})", "b", R"({"x":1})", ""},
      {R"({"cmd":"a","args":{}}})", "", "", "invalid call: the message is not a JSON object"},
      {R"({"cmd":"a","args":{"x":}})", "", "", "invalid call: the message is not a JSON object"},
      {"{\"cmd\":\"a\xFF\",\"args\":{}}", "", "", "invalid call: the message is not a JSON object"},
      {R"({"cmd":"","args":{}})", "", "", "invalid call: no command name"},
      {R"({"cmd":"a","args":[]})", "", "", "invalid call: arguments must be a JSON object"},
      {R"({"cmd":"a","args":"{}"})", "", "", "invalid call: arguments must be a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto decoded = kiln::decode_call(c.body);
    // An empty expected command marks a refusal row, which works because an empty cmd is itself
    // one of the refused bodies.
    if (c.command.empty()) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message, c.error);
    } else {
      // The streamed message is only built when the assertion fails, so error() is read only from
      // a failed decode.
      ASSERT_TRUE(decoded) << decoded.error().message;
      EXPECT_EQ(decoded->command, c.command);
      EXPECT_EQ(decoded->args.dump(), c.args);
    }
  }
}

}  // namespace
