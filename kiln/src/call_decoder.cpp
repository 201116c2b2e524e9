/*
 * Checks and parses one call message from a page. The size is checked first, then the nesting
 * depth is counted by a flat scan, and only then does the JSON parse run, so oversized or deeply
 * nested input is refused before any recursive code sees it.
 */
#include "call_decoder.hpp"

#include <utility>

namespace kiln {

int json_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash inside a string skips the next character, so an escaped quote does not end the
      // string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Returning as soon as the limit is passed keeps the scan short; with limit 64, the 65th
      // open bracket returns 65 at once.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

Result<DecodedCall> decode_call(std::string_view body) {
  if (body.size() > max_call_bytes)
    return fail("invalid call: the message is larger than " + std::to_string(max_call_bytes >> 20) + " MiB");
  if (json_depth(body, max_call_depth) > max_call_depth)
    return fail("invalid call: the message nests deeper than " + std::to_string(max_call_depth) + " levels");
  // This parse does not throw; bad text comes back marked as discarded.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return fail("invalid call: the message is not a JSON object");
  auto command = parsed.find("cmd");
  if (command == parsed.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
    return fail("invalid call: no command name");
  DecodedCall call{command->get<std::string>(), nullptr};
  // Missing args and an explicit null both leave args null, so handlers see the same value either
  // way.
  if (auto args = parsed.find("args"); args != parsed.end()) {
    if (!args->is_object() && !args->is_null()) return fail("invalid call: arguments must be a JSON object");
    call.args = std::move(*args);
  }
  return call;
}

}  // namespace kiln
