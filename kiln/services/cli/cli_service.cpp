#include "cli/cli_service.hpp"

#include <array>

#include "cli/cli_matches.hpp"
#include "cli/cli_parser.hpp"
#include "kiln/app.hpp"
#include "kiln/log.hpp"

namespace kiln {
namespace {

std::string positional_name(std::size_t index) {
  constexpr std::array<const char*, 5> words{"first", "second", "third", "fourth", "fifth"};
  if (index >= 1 && index <= words.size()) return std::string("the ") + words[index - 1] + " argument";
  return "argument " + std::to_string(index);
}

}  // namespace

CliService::CliService() {
  // Small enough to answer right here on the main thread.
  commands().on("cli_matches", [this](Call& call, NoArgs) -> Answer {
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
  if (auto matches = parse_cli(definition_, app.args()); !matches)
    log_notice(refused_command_line(app.context().package.crate_name, definition_, matches.error().message));
  return {};
}

std::string refused_command_line(std::string_view program, const CliDefinition& definition,
                                 std::string_view reason) {
  std::string line = std::string(program) + ": " + std::string(reason);
  for (const CliArgument& arg : definition.args) {
    if (!arg.positional() || arg.possible_values.empty()) continue;
    line += "; " + positional_name(*arg.index) + " may be one of: ";
    for (std::size_t i = 0; i < arg.possible_values.size(); ++i)
      line += (i == 0 ? "" : ", ") + arg.possible_values[i];
  }
  return line;
}

}  // namespace kiln
