#include "call_decoder.hpp"

#include <optional>
#include <utility>

#include "kiln/utf8.hpp"

namespace kiln {

int json_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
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
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

namespace {

// The bridge writes every call as {"cmd":"<name>","args":<object>}. Read in
// that shape, only the arguments go through the JSON parser: a third of the
// host's work per call before. Anything else takes the general path.
std::optional<DecodedCall> decode_as_written(std::string_view body) {
  constexpr std::string_view head = R"({"cmd":")";
  constexpr std::string_view between = R"(","args":)";
  if (!body.starts_with(head) || !body.ends_with('}')) return std::nullopt;
  const std::size_t end = body.find('"', head.size());
  if (end == std::string_view::npos || end == head.size()) return std::nullopt;
  const std::string_view command = body.substr(head.size(), end - head.size());
  // Escapes and control characters need the parser's reading.
  for (const char c : command)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  if (repair_utf8(command) != command) return std::nullopt;
  if (body.substr(end).substr(0, between.size()) != between) return std::nullopt;
  const std::string_view args = body.substr(end + between.size(), body.size() - end - between.size() - 1);
  if (!args.starts_with('{')) return std::nullopt;
  auto parsed = nlohmann::json::parse(args, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return DecodedCall{std::string(command), std::move(parsed)};
}

}  // namespace

Result<DecodedCall> decode_call(std::string_view body) {
  if (body.size() > max_call_bytes)
    return fail("invalid call: the message is larger than " + std::to_string(max_call_bytes >> 20) + " MiB");
  if (json_depth(body, max_call_depth) > max_call_depth)
    return fail("invalid call: the message nests deeper than " + std::to_string(max_call_depth) + " levels");
  if (auto call = decode_as_written(body)) return std::move(*call);
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return fail("invalid call: the message is not a JSON object");
  auto command = parsed.find("cmd");
  if (command == parsed.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
    return fail("invalid call: no command name");
  DecodedCall call{std::move(command->get_ref<std::string&>()), nullptr};
  if (auto args = parsed.find("args"); args != parsed.end()) {
    if (!args->is_object() && !args->is_null()) return fail("invalid call: arguments must be a JSON object");
    call.args = std::move(*args);
  }
  return call;
}

}  // namespace kiln
