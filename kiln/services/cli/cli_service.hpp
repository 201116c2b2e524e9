#pragma once

#include <string_view>

#include "cli/cli_definition.hpp"
#include "kiln/service.hpp"

namespace kiln {

// Lets pages read how the process was started, matched against the arguments
// declared in the "cli" service settings.
class CliService : public Service {
 public:
  Result<> setup(App& app) override;
  bool invoke(App& app, std::string_view command, Invocation& call) override;

 private:
  CliDefinition definition_;
};

}  // namespace kiln
