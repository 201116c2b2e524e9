/*
 * Builds a Runtime over a RecordingPlatform and lets a test send one IPC call and read its answer
 * synchronously. The constructor builds the runtime and signals the loop ready, throwing on a
 * build error. send wraps the body in a CallMessage whose completion fills a shared Answer, runs
 * one deferred turn and returns a copy.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "recording_platform.hpp"
#include "runtime.hpp"

namespace kiln::testing {

// A service that records each command it is asked to run and answers null.
class RecordingService final : public Service {
 public:
  // The log is held by reference, so the vector must outlive the service; each command adds
  // "name|command".
  explicit RecordingService(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  bool invoke(App&, std::string_view command, Invocation& call) override {
    log_.push_back(name_ + "|" + std::string(command));
    call.responder.resolve(nullptr);
    return true;
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

struct Answer {
  bool settled = false;
  bool ok = false;
  std::string text;  // JSON on success, the error text otherwise
};

// Where a test call claims to come from.
struct CallFrom {
  std::string window = "main";
  std::string origin = "kiln://localhost";
};

// A runtime over the recording backend with its windows created.
class RuntimeFixture {
 public:
  RuntimeFixture(BuilderParts parts, AppContext context) {
    auto backend = std::make_unique<RecordingPlatform>();
    // The raw pointer is taken before ownership moves into the runtime and stays valid as long as
    // runtime_ does.
    platform_ = backend.get();
    runtime_ = std::make_unique<Runtime>(std::move(parts), std::move(context), std::move(backend),
                                         std::vector<std::string>{"zelk-trelvo"});
    if (auto built = runtime_->build(); !built) throw std::runtime_error(built.error().message);
    runtime_->loop_ready();
  }

  Runtime& runtime() { return *runtime_; }
  RecordingWindow& window(const std::string& label) { return *platform_->windows.at(label); }
  RecordingPlatform& platform() { return *platform_; }

  using From = CallFrom;

  Answer send(const std::string& body, const From& from) {
    auto answer = std::make_shared<Answer>();
    // The answer is shared so the completion can still write to it if it runs after send returns;
    // the copy returned then shows settled as false.
    auto call = std::make_shared<PendingCall>([answer](bool ok, std::string text) {
      answer->settled = true;
      answer->ok = ok;
      answer->text = std::move(text);
    });
    runtime_->call(platform::CallMessage{.webview_label = from.window,
                                         .window_label = from.window,
                                         .origin = from.origin,
                                         .page_url = from.origin + "/splash",
                                         .body = body,
                                         .call = std::move(call)});
    // Only one turn runs, so answers that need further turns come back unsettled.
    platform_->run_deferred();
    return *answer;
  }

  Answer call(const std::string& command, const nlohmann::json& args = nlohmann::json::object(),
              const From& from = CallFrom{}) {
    // For command "ping" with default arguments the body is {"args":{},"cmd":"ping"}, since
    // nlohmann::json orders object keys.
    return send(nlohmann::json{{"cmd", command}, {"args", args}}.dump(), from);
  }

 private:
  RecordingPlatform* platform_ = nullptr;
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace kiln::testing
