#pragma once

#include "cli/cli_definition.hpp"
#include "kiln/command.hpp"

namespace kiln {

// Lets pages read how the process was started, matched against the arguments
// declared in the "cli" service settings.
class CliService : public CommandService {
 public:
  CliService();
  Result<> setup(App& app) override;

 private:
  CliDefinition definition_;
};

}  // namespace kiln
