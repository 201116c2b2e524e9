/*
 * Runs registered command handlers and delivers channel messages back to pages on a posted job.
 */
#include "kiln/command.hpp"

#include "kiln/app.hpp"

namespace kiln {

bool Commands::dispatch(App& app, std::string_view name, Invocation& invocation) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) return false;
  Call call{app, invocation, invocation.responder};
  try {
    found->second(call);
  } catch (const ArgumentError& error) {
    call.responder.reject("invalid arguments for " + invocation.command + ": " + error.message);
  }
  // true means only that the name was found, whatever the handler's outcome.
  return true;
}

Channel Call::channel(std::uint64_t handler) const { return Channel(app, invocation.webview_label, handler); }

void Channel::send(nlohmann::json message) const {
  // The app pointer, label, handler and message are captured by value, so the posted job does not
  // depend on this Channel still existing.
  app_->post([app = app_, label = webview_label_, handler = handler_, message = std::move(message)] {
    app->call_back(label, handler, message);
  });
}

}  // namespace kiln
