// The page-call decoder: the JSON text a page's call arrives as from the channel.
#include "call_decoder.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::text(data, size);
  const auto call = kiln::decode_call(body);
  if (!call) {
    fuzz::check(call.error().message.starts_with("invalid call: "));
    return 0;
  }
  fuzz::check(!call->command.empty() && (call->args.is_object() || call->args.is_null()));
  fuzz::check(kiln::json_depth(body, kiln::max_call_depth) <= kiln::max_call_depth);
  // What was read, written again, reads back the same; the writer never meets a nesting it cannot take.
  const std::string again =
      nlohmann::json{{"cmd", call->command}, {"args", call->args}}.dump(-1, ' ', false,
                                                                       nlohmann::json::error_handler_t::replace);
  const auto reread = kiln::decode_call(again);
  fuzz::check(reread && reread->command == call->command);
  return 0;
}
