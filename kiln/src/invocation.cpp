/*
 * A pending call is answered once: settle delivers only the first answer, even across threads, and
 * a call destroyed unanswered delivers a failure. Responders dump values as compact JSON,
 * replacing invalid UTF-8 rather than throwing.
 */
#include "kiln/invocation.hpp"

namespace kiln {

PendingCall::~PendingCall() {
  if (!settled_.load()) deliver_(false, "the command ended without an answer");
}

void PendingCall::settle(bool ok, std::string json_or_message) {
  if (settled_.exchange(true)) return;
  deliver_(ok, std::move(json_or_message));
}

void Responder::resolve(const nlohmann::json& value) const { call_->settle(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); }

void Responder::reject(std::string message) const { call_->settle(false, std::move(message)); }

void Responder::answer(const Result<nlohmann::json>& result) const {
  if (result)
    resolve(*result);
  else
    reject(result.error().message);
}

}  // namespace kiln
