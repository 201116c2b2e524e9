/*
 * Sends a call like RuntimeFixture::call but collects the answer through a promise, so a service
 * that answers from another thread is awaited for up to 10 seconds before the helper throws.
 */
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "runtime_fixture.hpp"

namespace kiln::testing {

// Sends a call from the window "main" and waits for its answer, which a
// service may give from a thread of its own.
inline Answer call_and_wait(RuntimeFixture& fixture, const std::string& command,
                            const nlohmann::json& args = nlohmann::json::object()) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answered = promise->get_future();
  // The promise is shared with the completion so it outlives this function if the answer is late;
  // a second completion would make set_value throw.
  auto call = std::make_shared<PendingCall>([promise](bool ok, std::string text) {
    promise->set_value(Answer{.settled = true, .ok = ok, .text = std::move(text)});
  });
  fixture.runtime().call(platform::CallMessage{.webview_label = "main",
                                               .window_label = "main",
                                               .origin = "kiln://localhost",
                                               .page_url = "kiln://localhost/splash",
                                               .body = nlohmann::json{{"cmd", command}, {"args", args}}.dump(),
                                               .call = std::move(call)});
  // Runs one turn first so answers given from deferred jobs arrive before the wait.
  fixture.platform().run_deferred();
  if (answered.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    throw std::runtime_error("no answer to " + command + " within 10 s");
  return answered.get();
}

}  // namespace kiln::testing
