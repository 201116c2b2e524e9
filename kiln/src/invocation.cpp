#include "kiln/invocation.hpp"

#include "kiln/utf8.hpp"

namespace kiln {

PendingCall::~PendingCall() {
  if (!settled_.load()) deliver_(false, "the command ended without an answer");
}

void PendingCall::settle(bool ok, std::string json_or_message) {
  if (settled_.exchange(true)) return;
  // An error text may quote what the page or the command line gave, raw; the
  // engine takes only valid UTF-8 and would leave the call unanswered.
  deliver_(ok, ok ? std::move(json_or_message) : repair_utf8(json_or_message));
}

void Responder::resolve(const nlohmann::json& value) const {
  // Most commands answer nothing; the writer costs more than the answer.
  if (value.is_null()) return call_->settle(true, "null");
  call_->settle(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Responder::resolve_json_text(std::string json) const { call_->settle(true, std::move(json)); }

void Responder::reject(std::string message) const { call_->settle(false, std::move(message)); }

void Responder::answer(const Result<nlohmann::json>& result) const {
  if (result)
    resolve(*result);
  else
    reject(result.error().message);
}

}  // namespace kiln
