/*
 * Converts parse results into the JSON pages receive, turning each value variant into JSON through
 * ValueToJson.
 */
#include "cli/cli_matches.hpp"

namespace kiln {
namespace {

struct ValueToJson {
  // An argument that was never given becomes null; a flag never given was stored as false, not
  // monostate.
  nlohmann::json operator()(std::monostate) const { return nullptr; }
  nlohmann::json operator()(bool present) const { return present; }
  nlohmann::json operator()(const std::string& value) const { return value; }
  nlohmann::json operator()(const std::vector<std::string>& values) const { return values; }
};

}  // namespace

nlohmann::json to_json(const CliMatches& matches) {
  nlohmann::json args = nlohmann::json::object();
  for (const auto& [name, match] : matches.args) {
    args[name] = {{"value", std::visit(ValueToJson{}, match.value)},
                  {"occurrences", match.occurrences}};
  }
  // Subcommands are not definable, so none is ever matched.
  return {{"args", std::move(args)}, {"subcommand", nullptr}};
}

}  // namespace kiln
