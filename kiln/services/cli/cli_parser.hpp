#pragma once

#include <span>
#include <string>

#include "cli/cli_definition.hpp"
#include "cli/cli_matches.hpp"
#include "kiln/result.hpp"

namespace kiln {

// Matches a command line against `definition`; args[0], the program, is skipped.
// Errors carry the text shown to the user.
Result<CliMatches> parse_cli(const CliDefinition& definition, std::span<const std::string> args);

}  // namespace kiln
