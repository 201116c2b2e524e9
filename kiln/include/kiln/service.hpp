#pragma once

#include <string_view>

#include "kiln/invocation.hpp"
#include "kiln/result.hpp"

namespace kiln {

class App;

// A host service: set up in registration order when the application is built,
// asked to react when the application exits. Its commands are reached by pages
// as "plugin:" + registration name + "|" + command.
class Service {
 public:
  virtual ~Service() = default;

  virtual Result<> setup(App&) { return {}; }

  // Runs one command on the main thread. Returns false, without answering, if
  // the service has no such command. Long work moves to a thread of its own
  // and answers through the call's responder.
  virtual bool invoke(App& app, std::string_view command, Invocation& call) = 0;

  virtual void on_exit(App&, int /*status*/) {}
};

}  // namespace kiln
