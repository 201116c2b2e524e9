/*
 * Exposes the command line to pages through the "cli_matches" command, using the definition that
 * setup reads from the settings.
 */
#include "cli/cli_service.hpp"

#include "cli/cli_matches.hpp"
#include "cli/cli_parser.hpp"
#include "kiln/app.hpp"

namespace kiln {

CliService::CliService() {
  // Small enough to answer right here on the main thread.
  commands().on("cli_matches", [this](Call& call, NoArgs) -> Answer {
    // The arguments are parsed again on each call, and a parse error becomes the command's error.
    auto matches = parse_cli(definition_, call.app.args());
    if (!matches) return std::unexpected(matches.error());
    return to_json(*matches);
  });
}

Result<> CliService::setup(App& app) {
  const ServiceSettings& services = app.context().settings.services;
  const auto settings = services.find("cli");
  if (settings == services.end()) return {};  // no arguments declared
  auto definition = read_cli_definition(settings->second);
  if (!definition) return std::unexpected(definition.error());
  definition_ = std::move(*definition);
  return {};
}

}  // namespace kiln
