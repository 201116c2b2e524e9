/*
 * Exercises the command-line reader end to end: JSON settings go through read_cli_definition into
 * a CliDefinition, parse_cli matches a command line against it, and to_json turns the matches into
 * the object pages receive. Helpers put a program name in front of each test's words and then
 * check either selected entries of the resulting args or the exact refusal text. The product's
 * single positional endpoint is tested first, then a wider definition with flags, valued options
 * and repeating positionals, and last the reader's checks on malformed settings.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_definition.hpp"
#include "cli/cli_matches.hpp"
#include "cli/cli_parser.hpp"

namespace kiln {
namespace {

using nlohmann::json;

// The settings the product ships with.
constexpr const char* kProductSettings =
    R"({"afterHelp":"","args":[{"index":1,"name":"endpoint","possibleValues":["prod","uat","stg","qa"],"short":"e","takesValue":true}],"beforeHelp":"","description":"","longDescription":""})";

// Every refused endpoint value ends with this suffix, listing the choices in the order
// possibleValues gives them.
constexpr const char* kEndpointChoices = "[possible values: prod, uat, stg, qa]";

// Records a test failure without stopping the test when the settings are refused, then falls back
// to an empty definition so the caller still gets a value.
CliDefinition definition_from(const json& settings) {
  auto definition = read_cli_definition(settings);
  EXPECT_TRUE(definition.has_value()) << definition.error().message;
  return definition.value_or(CliDefinition{});
}

CliDefinition product_definition() { return definition_from(json::parse(kProductSettings)); }

// The first word stands for the program name and is never matched, as the empty line accepted with
// no arguments shows, so tests list only the words after it.
std::vector<std::string> command_line(const std::vector<std::string>& words) {
  std::vector<std::string> args{"zelk-trelvo"};
  args.insert(args.end(), words.begin(), words.end());
  return args;
}

// Brackets keep empty words visible in the trace, e.g. {""} shows as [] and no words at all as
// (nothing).
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += "[" + word + "]";
  return text.empty() ? "(nothing)" : text;
}

struct AcceptedLine {
  std::vector<std::string> words;
  json expected;  // name -> {"value", "occurrences"}, only the arguments worth checking
};

struct RefusedLine {
  std::vector<std::string> words;
  std::string error;
};

// Each line must parse; each expected name is then looked up in the args object of to_json, with a
// missing name reading as null so it fails the comparison rather than throwing.
void expect_accepted(const CliDefinition& definition, const std::vector<AcceptedLine>& lines) {
  for (const AcceptedLine& line : lines) {
    SCOPED_TRACE(joined(line.words));
    const auto matches = parse_cli(definition, command_line(line.words));
    ASSERT_TRUE(matches.has_value()) << matches.error().message;
    const json args = to_json(*matches)["args"];
    for (const auto& [name, expected] : line.expected.items()) {
      EXPECT_EQ(args.value(name, json()), expected) << name;
    }
  }
}

// A line that parses ends the whole helper, since ASSERT returns from it, so error() is never read
// from a success.
void expect_refused(const CliDefinition& definition, const std::vector<RefusedLine>& lines) {
  for (const RefusedLine& line : lines) {
    SCOPED_TRACE(joined(line.words));
    const auto matches = parse_cli(definition, command_line(line.words));
    ASSERT_FALSE(matches.has_value());
    EXPECT_EQ(matches.error().message, line.error);
  }
}

// Gives the product argument's expected entry, e.g. endpoint("prod", 1) is
// {"endpoint":{"value":"prod","occurrences":1}}.
json endpoint(const json& value, int occurrences) {
  return {{"endpoint", {{"value", value}, {"occurrences", occurrences}}}};
}

// The value is quoted as given, so an empty word yields invalid value '' for '<endpoint>' followed
// by the choices.
std::string invalid_endpoint(const std::string& value) {
  return "invalid value '" + value + "' for '<endpoint>' " + kEndpointChoices;
}

// Leaving the endpoint out still lists it in args, with a null value and zero occurrences; a
// leading -- only marks what follows as positional.
TEST(CliProductLine, AcceptsOneKnownEndpointOrNone) {
  expect_accepted(product_definition(), {
                                            {{}, endpoint(nullptr, 0)},
                                            {{"prod"}, endpoint("prod", 1)},
                                            {{"uat"}, endpoint("uat", 1)},
                                            {{"stg"}, endpoint("stg", 1)},
                                            {{"qa"}, endpoint("qa", 1)},
                                            {{"--", "prod"}, endpoint("prod", 1)},
                                        });
}

// Every option form, short or long, joined or separate, is refused by naming only its option part,
// e.g. -eprod reports '-e' and --endpoint=prod reports '--endpoint'.
TEST(CliProductLine, RefusesOptionFormsOfThePositionalEndpoint) {
  // "short": "e" is configured, but an indexed argument has no option form.
  expect_refused(product_definition(),
                 {
                     {{"-e", "prod"}, "unexpected argument '-e' found"},
                     {{"-e"}, "unexpected argument '-e' found"},
                     {{"-eprod"}, "unexpected argument '-e' found"},
                     {{"--endpoint", "prod"}, "unexpected argument '--endpoint' found"},
                     {{"--endpoint=prod"}, "unexpected argument '--endpoint' found"},
                 });
}

// Values match exactly and case-sensitively; after -- even a dash-led word is taken as the value
// and checked against the choices, and a second positional or a second -- has no slot left and is
// unexpected.
TEST(CliProductLine, RefusesUnknownValuesAndExtraWords) {
  expect_refused(product_definition(), {
                                           {{"PROD"}, invalid_endpoint("PROD")},
                                           {{"dev"}, invalid_endpoint("dev")},
                                           {{""}, invalid_endpoint("")},
                                           {{"-"}, invalid_endpoint("-")},
                                           {{"--", "-e"}, invalid_endpoint("-e")},
                                           {{"prod", "uat"}, "unexpected argument 'uat' found"},
                                           {{"--", "prod", "--"}, "unexpected argument '--' found"},
                                       });
}

// No built-in help or version switches exist, so these are refused like any unknown option.
TEST(CliProductLine, HasNoHelpOrVersionFlags) {
  expect_refused(product_definition(), {
                                           {{"--help"}, "unexpected argument '--help' found"},
                                           {{"-h"}, "unexpected argument '-h' found"},
                                           {{"--version"}, "unexpected argument '--version' found"},
                                           {{"-V"}, "unexpected argument '-V' found"},
                                       });
}

// Pages get args keyed by argument name plus a subcommand field, null in both lines here.
TEST(CliMatchesJson, HasTheShapePagesReceive) {
  const CliDefinition definition = product_definition();
  const auto given = parse_cli(definition, command_line({"prod"}));
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(
      to_json(*given),
      json::parse(R"({"args":{"endpoint":{"value":"prod","occurrences":1}},"subcommand":null})"));

  const auto absent = parse_cli(definition, command_line({}));
  ASSERT_TRUE(absent.has_value());
  EXPECT_EQ(
      to_json(*absent),
      json::parse(R"({"args":{"endpoint":{"value":null,"occurrences":0}},"subcommand":null})"));
}

// A default definition gives an empty args object rather than none, and the first user word has no
// slot to fill.
TEST(CliMatchesJson, EmptyDefinitionGivesNoArgsAndRefusesEveryWord) {
  const CliDefinition definition;
  const auto matches = parse_cli(definition, command_line({}));
  ASSERT_TRUE(matches.has_value());
  EXPECT_EQ(to_json(*matches), json::parse(R"({"args":{},"subcommand":null})"));
  expect_refused(definition, {{{"prod"}, "unexpected argument 'prod' found"}});
}

// Options and repeating arguments, which the product does not use but the
// definition allows.
CliDefinition options_definition() {
  // Arguments are listed out of index order, rest before source, yet source takes the first
  // positional word, so matching goes by index and not by list order; rest is the last positional,
  // which is what lets it be multiple.
  return definition_from(json::parse(R"({"args":[
    {"name":"rest","index":2,"takesValue":true,"multiple":true},
    {"name":"verbose","short":"v","long":"verbose","multiple":true},
    {"name":"quiet","short":"q"},
    {"name":"mode","short":"m","long":"mode","takesValue":true,"possibleValues":["fast","slow"]},
    {"name":"tag","long":"tag","takesValue":true,"multiple":true},
    {"name":"source","index":1,"takesValue":true}
  ]})"));
}

// Unlike endpoint(), gives one argument's entry without its name, for building expectations that
// cover several arguments.
json match(const json& value, int occurrences) {
  return {{"value", value}, {"occurrences", occurrences}};
}

// Flags give false or true and count repeats, e.g. -vv plus --verbose is 3; valued options take
// --mode=v, --mode v, -mv and -m=v; in -qm the last letter takes the next word; multiple arguments
// collect arrays; options may sit between positionals; after -- a dash word fills rest and verbose
// stays unset.
TEST(CliOptions, MatchFlagsValuesAndPositionalsInIndexOrder) {
  expect_accepted(options_definition(),
                  {
                      {{},
                       {{"verbose", match(false, 0)},
                        {"quiet", match(false, 0)},
                        {"mode", match(nullptr, 0)},
                        {"tag", match(nullptr, 0)},
                        {"source", match(nullptr, 0)},
                        {"rest", match(nullptr, 0)}}},
                      {{"-vv", "--verbose"}, {{"verbose", match(true, 3)}}},
                      {{"--mode=fast"}, {{"mode", match("fast", 1)}}},
                      {{"--mode", "slow"}, {{"mode", match("slow", 1)}}},
                      {{"-mslow"}, {{"mode", match("slow", 1)}}},
                      {{"-m=fast"}, {{"mode", match("fast", 1)}}},
                      {{"-qm", "fast"}, {{"quiet", match(true, 1)}, {"mode", match("fast", 1)}}},
                      {{"--tag", "a", "--tag=b"}, {{"tag", match(json::array({"a", "b"}), 2)}}},
                      {{"--tag="}, {{"tag", match(json::array({""}), 1)}}},
                      {{"a", "b", "c"},
                       {{"source", match("a", 1)}, {"rest", match(json::array({"b", "c"}), 2)}}},
                      {{"a", "-q", "b"},
                       {{"source", match("a", 1)},
                        {"quiet", match(true, 1)},
                        {"rest", match(json::array({"b"}), 1)}}},
                      {{"-", "--", "-v"},
                       {{"source", match("-", 1)},
                        {"rest", match(json::array({"-v"}), 1)},
                        {"verbose", match(false, 0)}}},
                  });
}

// A valued option does not take a following option as its value; a non-multiple argument given
// twice is refused even in different forms; a flag given =value is refused; in a cluster only the
// unknown letter is reported, as -x.
TEST(CliOptions, RefuseMissingWrongOrRepeatedValues) {
  expect_refused(
      options_definition(),
      {
          {{"--mode"}, "a value is required for '--mode <mode>' but none was supplied"},
          {{"-m", "-v"}, "a value is required for '--mode <mode>' but none was supplied"},
          {{"--mode", "medium"},
           "invalid value 'medium' for '--mode <mode>' [possible values: fast, slow]"},
          {{"-q", "-q"}, "the argument '-q' cannot be used multiple times"},
          {{"--mode=fast", "-mslow"}, "the argument '--mode <mode>' cannot be used multiple times"},
          {{"--verbose=yes"},
           "unexpected value 'yes' for '--verbose' found; no more were expected"},
          {{"-vx"}, "unexpected argument '-x' found"},
          {{"--nope"}, "unexpected argument '--nope' found"},
      });
}

// The short letter is read and kept even though an indexed argument never matches it; an absent
// long name stays nullopt and multiple reads as false.
TEST(CliDefinitionReading, KeepsTheProductArgumentAsConfigured) {
  const CliDefinition definition = product_definition();
  ASSERT_EQ(definition.args.size(), 1u);
  const CliArgument& arg = definition.args.front();
  EXPECT_EQ(arg.name, "endpoint");
  EXPECT_EQ(arg.index, 1u);
  EXPECT_EQ(arg.short_name, 'e');
  EXPECT_EQ(arg.long_name, std::nullopt);
  EXPECT_TRUE(arg.takes_value);
  EXPECT_EQ(arg.possible_values, (std::vector<std::string>{"prod", "uat", "stg", "qa"}));
  EXPECT_FALSE(arg.multiple);
}

// null, an empty object, a null args and an empty args all read as no arguments, and unknown keys
// at either level are skipped rather than refused.
TEST(CliDefinitionReading, IgnoresUnknownKeysAndReadsNothingAsNoArguments) {
  for (const char* settings : {"null", "{}", R"({"args":null})", R"({"args":[],"colour":"red"})"}) {
    SCOPED_TRACE(settings);
    EXPECT_TRUE(definition_from(json::parse(settings)).args.empty());
  }
  const CliDefinition definition =
      definition_from(json::parse(R"({"args":[{"name":"x","index":1,"colour":"red"}]})"));
  ASSERT_EQ(definition.args.size(), 1u);
  EXPECT_EQ(definition.args.front().name, "x");
}

// Field errors name the argument, while errors found before a name is known name its position as
// args[i]; clashes of name, index, long or short name both arguments in list order.
TEST(CliDefinitionReading, RefusesMalformedSettingsWithTheirReason) {
  struct Malformed {
    const char* settings;
    std::string error;
  };
  const std::vector<Malformed> cases = {
      {R"({"args":[{"name":"endpoint","index":1,"possibleValues":"prod"}]})",
       R"(cli argument 'endpoint': "possibleValues" must be a list of strings)"},
      {R"({"args":[{"name":"endpoint","index":1,"possibleValues":["prod",1]}]})",
       R"(cli argument 'endpoint': "possibleValues" must be a list of strings)"},
      {R"({"args":[{"name":"e","index":"1"}]})",
       R"(cli argument 'e': "index" must be a whole number from 1 up)"},
      {R"({"args":[{"name":"e","index":0}]})",
       R"(cli argument 'e': "index" must be a whole number from 1 up)"},
      {R"({"args":[{"name":"e","index":1.5}]})",
       R"(cli argument 'e': "index" must be a whole number from 1 up)"},
      {R"({"args":[{"name":"e","index":1,"short":"ee"}]})",
       R"(cli argument 'e': "short" must be a single letter or digit)"},
      {R"({"args":[{"name":"e","short":5}]})",
       R"(cli argument 'e': "short" must be a single letter or digit)"},
      {R"({"args":[{"name":"e","long":"--e"}]})",
       R"(cli argument 'e': "long" must be a non-empty name without leading '-' or '=')"},
      {R"({"args":[{"name":"e","index":1,"takesValue":"yes"}]})",
       R"(cli argument 'e': "takesValue" must be true or false)"},
      {R"({"args":[{"name":"e","index":1,"multiple":1}]})",
       R"(cli argument 'e': "multiple" must be true or false)"},
      {R"({"args":[{"index":1}]})", R"(cli settings: args[0]: "name" must be a non-empty string)"},
      {R"({"args":[{"name":""}]})", R"(cli settings: args[0]: "name" must be a non-empty string)"},
      {R"({"args":["endpoint"]})", "cli settings: args[0] must be an object"},
      {R"({"args":{"name":"endpoint"}})", R"(cli settings: "args" must be a list)"},
      {R"([])", "cli settings must be an object"},
      {R"({"args":[{"name":"e","index":1},{"name":"e","index":2}]})",
       "cli settings: argument 'e' is defined twice"},
      {R"({"args":[{"name":"a","index":1},{"name":"b","index":1}]})",
       "cli settings: arguments 'a' and 'b' both use index 1"},
      {R"({"args":[{"name":"a","long":"x"},{"name":"b","long":"x"}]})",
       "cli settings: arguments 'a' and 'b' both use --x"},
      {R"({"args":[{"name":"a","short":"x"},{"name":"b","short":"x"}]})",
       "cli settings: arguments 'a' and 'b' both use -x"},
      {R"({"args":[{"name":"a"}]})",
       R"(cli argument 'a': an option needs "long" or "short" (or an "index" to be positional))"},
      {R"({"args":[{"name":"a","long":"a","possibleValues":["x"]}]})",
       R"(cli argument 'a': "possibleValues" needs "takesValue")"},
      {R"({"args":[{"name":"a","index":1,"multiple":true},{"name":"b","index":2}]})",
       R"(cli argument 'a': only the last positional argument may be "multiple")"},
  };
  // read_cli_definition is called directly, since definition_from would record an extra failure
  // for each refused case.
  for (const Malformed& malformed : cases) {
    SCOPED_TRACE(malformed.settings);
    const auto definition = read_cli_definition(json::parse(malformed.settings));
    ASSERT_FALSE(definition.has_value());
    EXPECT_EQ(definition.error().message, malformed.error);
  }
}

// The line is accepted with -e going to the flag extra and prod to endpoint, so the reader's check
// for shared short letters leaves positionals out.
TEST(CliDefinitionReading, PositionalShortLetterDoesNotClaimTheOptionLetter) {
  // The positional's "e" has no effect, so an option may use it.
  const CliDefinition definition = definition_from(json::parse(R"({"args":[
    {"name":"endpoint","index":1,"short":"e","takesValue":true},
    {"name":"extra","short":"e"}]})"));
  expect_accepted(definition,
                  {{{"-e", "prod"}, {{"extra", match(true, 1)}, {"endpoint", match("prod", 1)}}}});
}

}  // namespace
}  // namespace kiln
