#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kiln/result.hpp"

namespace kiln {

struct CliArgument {
  std::string name;
  // 1-based; an argument with an index is positional and has no option form.
  std::optional<std::size_t> index;
  // Kept as configured; only options are reachable through it.
  std::optional<char> short_name;
  std::optional<std::string> long_name;
  bool takes_value = false;
  std::vector<std::string> possible_values;  // empty: any value
  bool multiple = false;

  bool positional() const { return index.has_value(); }
  bool flag() const { return !positional() && !takes_value; }
};

struct CliDefinition {
  std::vector<CliArgument> args;
};

// Reads the "cli" service settings; null reads as a definition without arguments.
Result<CliDefinition> read_cli_definition(const nlohmann::json& settings);

}  // namespace kiln
