#pragma once

#include "cli/cli_definition.hpp"
#include "kiln/command.hpp"

namespace kiln {

// Lets pages read how the process was started, matched against the arguments
// declared in the "cli" service settings.
class CliService : public CommandService {
 public:
  CliService();
  // Reads the definition and checks the process's own command line against
  // it: a line it refuses is told on standard error, and the program starts
  // all the same (what follows is the interface's choice).
  Result<> setup(App& app) override;

 private:
  CliDefinition definition_;
};

// What a refused command line is answered with on standard error:
// "<program>: <reason>; the first argument may be one of: a, b".
std::string refused_command_line(std::string_view program, const CliDefinition& definition,
                                 std::string_view reason);

}  // namespace kiln
