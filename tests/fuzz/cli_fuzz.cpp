// The command-line parser: the words of a command line, separated by NULs,
// against the program's definition and one with every kind of argument.
#include <nlohmann/json.hpp>

#include "cli/cli_definition.hpp"
#include "cli/cli_matches.hpp"
#include "cli/cli_parser.hpp"
#include "fuzz_support.hpp"

namespace {

kiln::CliDefinition definition(const char* settings) {
  auto read = kiln::read_cli_definition(nlohmann::json::parse(settings));
  fuzz::check(read.has_value());
  return *read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kiln::CliDefinition definitions[] = {
      definition(R"({"args":[{"index":1,"name":"endpoint","possibleValues":["prod","uat","stg","qa"],
                     "short":"e","takesValue":true}]})"),
      definition(R"({"args":[
        {"name":"rest","index":2,"takesValue":true,"multiple":true},
        {"name":"verbose","short":"v","long":"verbose","multiple":true},
        {"name":"quiet","short":"q"},
        {"name":"mode","short":"m","long":"mode","takesValue":true,"possibleValues":["fast","slow"]},
        {"name":"tag","long":"tag","takesValue":true,"multiple":true},
        {"name":"source","index":1,"takesValue":true}]})"),
  };
  std::vector<std::string> args{"zelk-trelvo"};
  std::string_view rest = fuzz::text(data, size);
  while (!rest.empty()) {
    const auto [word, after] = fuzz::split_once(rest);
    args.emplace_back(word);
    if (word.size() == rest.size()) break;
    rest = after;
  }
  for (const auto& defined : definitions) {
    const auto matches = kiln::parse_cli(defined, args);
    if (!matches) {
      fuzz::check(!matches.error().message.empty());
      continue;
    }
    // Every defined argument has an entry, given or not, and the page's form can be written.
    fuzz::check(matches->args.size() == defined.args.size());
    (void)to_json(*matches).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return 0;
}
