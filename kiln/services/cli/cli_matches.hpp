#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace kiln {

// Nothing given (monostate), a flag's presence, one value, or every value of a
// repeating argument.
using CliValue = std::variant<std::monostate, bool, std::string, std::vector<std::string>>;

struct CliArgMatch {
  CliValue value;
  std::size_t occurrences = 0;

  bool operator==(const CliArgMatch&) const = default;
};

// One entry per defined argument, given or not.
struct CliMatches {
  std::map<std::string, CliArgMatch, std::less<>> args;
};

// The shape pages receive: {"args": {name: {"value", "occurrences"}}, "subcommand": null}.
nlohmann::json to_json(const CliMatches& matches);

}  // namespace kiln
