#include "cli/cli_service.hpp"

#include "cli/cli_matches.hpp"
#include "cli/cli_parser.hpp"
#include "kiln/app.hpp"

namespace kiln {

Result<> CliService::setup(App& app) {
  const ServiceSettings& services = app.context().settings.services;
  const auto settings = services.find("cli");
  if (settings == services.end()) return {};  // no arguments declared
  auto definition = read_cli_definition(settings->second);
  if (!definition) return std::unexpected(definition.error());
  definition_ = std::move(*definition);
  return {};
}

bool CliService::invoke(App& app, std::string_view command, Invocation& call) {
  if (command != "cli_matches") return false;
  // Small enough to answer right here on the main thread.
  auto matches = parse_cli(definition_, app.args());
  if (matches) {
    call.responder.resolve(to_json(*matches));
  } else {
    call.responder.reject(matches.error().message);
  }
  return true;
}

}  // namespace kiln
