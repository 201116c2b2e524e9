#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/core_services.hpp"
#include "runtime.hpp"

namespace kiln::core {
namespace {

// Event names stay within a small alphabet so they can never be mistaken for
// anything but a name.
bool valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Result<std::string> event_name(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
    return fail("invalid args: missing event name");
  auto name = args["event"].get<std::string>();
  if (!valid_event_name(name)) return fail("invalid event name: " + name);
  return name;
}

Result<std::uint64_t> number(const nlohmann::json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_number_unsigned()) return fail(std::string("invalid args: missing ") + key);
  return args[key].get<std::uint64_t>();
}

class EventService final : public Service {
 public:
  explicit EventService(Runtime& runtime) : runtime_(runtime) {}

  bool invoke(App&, std::string_view command, Invocation& call) override {
    if (command == "listen") return answer(call, listen(call));
    if (command == "unlisten") return answer(call, unlisten(call));
    if (command == "emit") return answer(call, emit(call, std::nullopt));
    if (command == "emit_to") {
      if (!call.args.is_object() || !call.args.contains("target") || !call.args["target"].is_string())
        return answer(call, fail("invalid args: missing target"));
      return answer(call, emit(call, call.args["target"].get<std::string>()));
    }
    return false;
  }

 private:
  static bool answer(Invocation& call, Result<nlohmann::json> result) {
    if (result)
      call.responder.resolve(*result);
    else
      call.responder.reject(result.error().message);
    return true;
  }

  Result<nlohmann::json> listen(Invocation& call) {
    auto name = event_name(call.args);
    if (!name) return std::unexpected(name.error());
    auto handler = number(call.args, "handler");
    if (!handler) return std::unexpected(handler.error());
    return runtime_.add_listener(std::move(*name), call.webview_label, *handler);
  }

  Result<nlohmann::json> unlisten(Invocation& call) {
    auto name = event_name(call.args);
    if (!name) return std::unexpected(name.error());
    auto id = number(call.args, "eventId");
    if (!id) return std::unexpected(id.error());
    runtime_.remove_listener(call.webview_label, *id);
    return nullptr;
  }

  Result<nlohmann::json> emit(Invocation& call, std::optional<std::string> target) {
    auto name = event_name(call.args);
    if (!name) return std::unexpected(name.error());
    const nlohmann::json payload = call.args.value("payload", nlohmann::json());
    auto sent = target ? runtime_.emit_to(*target, *name, payload) : runtime_.emit(*name, payload);
    if (!sent) return std::unexpected(sent.error());
    return nullptr;
  }

  Runtime& runtime_;
};

}  // namespace

std::unique_ptr<Service> make_event_service(Runtime& runtime) { return std::make_unique<EventService>(runtime); }

}  // namespace kiln::core
