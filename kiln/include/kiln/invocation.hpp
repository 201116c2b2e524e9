#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "kiln/authority.hpp"
#include "kiln/result.hpp"

namespace kiln {

// One page call waiting for its answer. `deliver` may be called from any
// thread; it carries the answer to the main thread itself. A call dropped
// unanswered is rejected rather than left pending in the page.
class PendingCall {
 public:
  using Deliver = std::function<void(bool ok, std::string json_or_message)>;

  explicit PendingCall(Deliver deliver) : deliver_(std::move(deliver)) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
  ~PendingCall();

  // Only the first settlement counts.
  void settle(bool ok, std::string json_or_message);

 private:
  Deliver deliver_;
  std::atomic<bool> settled_{false};
};

// Answers one call; copies share it.
class Responder {
 public:
  explicit Responder(std::shared_ptr<PendingCall> call) : call_(std::move(call)) {}

  void resolve(const nlohmann::json& value) const;
  void reject(std::string message) const;
  // Resolves with the value or rejects with the error's text.
  void answer(const Result<nlohmann::json>& result) const;

 private:
  std::shared_ptr<PendingCall> call_;
};

struct Invocation {
  std::string command;  // the full name as sent
  nlohmann::json args;  // as sent; null when none
  std::string window_label;
  std::string webview_label;
  bool local = false;    // the calling page was served from the embedded files
  std::string page_url;  // address of the calling page
  Responder responder;

  CallOrigin origin() const { return {window_label, webview_label, local, page_url}; }
};

}  // namespace kiln
