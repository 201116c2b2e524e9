/*
 * Turns the "cli" service settings, a JSON object with an "args" list, into a CliDefinition, or
 * into an error that names the bad entry. read_cli_definition reads each entry with read_argument,
 * which pulls one field at a time through the small read_* helpers. All of them go through field,
 * so an explicit null counts as absent. Two checks then run over the whole list: check_unambiguous
 * for clashing names, indexes and option spellings, and check_repeating_positional_is_last. The
 * first failure in reading order is the one reported, and no partial definition is returned.
 */
#include "cli/cli_definition.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>

namespace kiln {
namespace {

using nlohmann::json;

// An explicit null counts as not given: generated settings often write them out.
const json* field(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string key_error(const std::string& at, const char* key, const char* expected) {
  return at + ": \"" + key + "\" must be " + expected;
}

// A missing or null key reads as false; any other non-boolean, such as 0 or "true", is refused
// rather than converted.
Result<bool> read_bool(const json& object, const char* key, const std::string& at) {
  const json* value = field(object, key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) return fail(key_error(at, key, "true or false"));
  return value->get<bool>();
}

Result<std::optional<std::size_t>> read_index(const json& object, const std::string& at) {
  const json* value = field(object, "index");
  if (value == nullptr) return std::nullopt;
  // Only JSON integers of 1 or more pass: 2 reads as 2, while 0, -1 and 2.0 are refused.
  if (!value->is_number_integer() || value->get<std::int64_t>() < 1) {
    return fail(key_error(at, "index", "a whole number from 1 up"));
  }
  return static_cast<std::size_t>(value->get<std::int64_t>());
}

Result<std::optional<char>> read_short(const json& object, const std::string& at) {
  const json* value = field(object, "short");
  if (value == nullptr) return std::nullopt;
  const char* expected = "a single letter or digit";
  if (!value->is_string()) return fail(key_error(at, "short", expected));
  const auto& text = value->get_ref<const std::string&>();
  // The cast keeps bytes above 0x7F from reaching isalnum as negative values; "ab", "" and "-" are
  // all refused.
  if (text.size() != 1 || std::isalnum(static_cast<unsigned char>(text.front())) == 0) {
    return fail(key_error(at, "short", expected));
  }
  return text.front();
}

Result<std::optional<std::string>> read_long(const json& object, const std::string& at) {
  const json* value = field(object, "long");
  if (value == nullptr) return std::nullopt;
  const char* expected = "a non-empty name without leading '-' or '='";
  if (!value->is_string()) return fail(key_error(at, "long", expected));
  const auto& text = value->get_ref<const std::string&>();
  // '=' is refused because the parser cuts "--name=value" at the first '=', so a long name holding
  // one could never be matched.
  if (text.empty() || text.front() == '-' || text.find('=') != std::string::npos) {
    return fail(key_error(at, "long", expected));
  }
  return text;
}

Result<std::vector<std::string>> read_possible_values(const json& object, const std::string& at) {
  const json* value = field(object, "possibleValues");
  if (value == nullptr) return std::vector<std::string>{};
  const auto is_string = [](const json& item) { return item.is_string(); };
  // all_of is true for an empty array, so [] is accepted and, like leaving the key out, allows any
  // value.
  if (!value->is_array() || !std::ranges::all_of(*value, is_string)) {
    return fail(key_error(at, "possibleValues", "a list of strings"));
  }
  return value->get<std::vector<std::string>>();
}

Result<CliArgument> read_argument(const json& entry, std::size_t position) {
  // Until the name is known, errors point at the entry's 0-based place in the list, e.g. "cli
  // settings: args[2]"; after that they name the argument.
  const std::string slot = "cli settings: args[" + std::to_string(position) + "]";
  if (!entry.is_object()) return fail(slot + " must be an object");
  const json* name = field(entry, "name");
  if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return fail(key_error(slot, "name", "a non-empty string"));
  }

  CliArgument arg;
  arg.name = name->get<std::string>();
  const std::string at = "cli argument '" + arg.name + "'";
  // Fields are read in this order and the first bad one ends the read, so an entry with both a bad
  // index and a bad short name reports only the index.
  auto index = read_index(entry, at);
  if (!index) return std::unexpected(index.error());
  auto short_name = read_short(entry, at);
  if (!short_name) return std::unexpected(short_name.error());
  auto long_name = read_long(entry, at);
  if (!long_name) return std::unexpected(long_name.error());
  auto takes_value = read_bool(entry, "takesValue", at);
  if (!takes_value) return std::unexpected(takes_value.error());
  auto possible_values = read_possible_values(entry, at);
  if (!possible_values) return std::unexpected(possible_values.error());
  auto multiple = read_bool(entry, "multiple", at);
  if (!multiple) return std::unexpected(multiple.error());

  arg.index = *index;
  arg.short_name = *short_name;
  arg.long_name = std::move(*long_name);
  arg.takes_value = *takes_value;
  arg.possible_values = std::move(*possible_values);
  arg.multiple = *multiple;

  // An entry with an index is positional and needs no spelling; any other needs a short or long
  // name, or the parser could never match it.
  if (!arg.positional() && !arg.short_name && !arg.long_name) {
    return fail(at + ": an option needs \"long\" or \"short\" (or an \"index\" to be positional)");
  }
  // flag() is false for positionals, so a positional with possibleValues passes without
  // takesValue; this only holds options that take no value.
  if (arg.flag() && !arg.possible_values.empty()) {
    return fail(at + ": \"possibleValues\" needs \"takesValue\"");
  }
  return arg;
}

// Records `owner` as the one argument using `key`; a second claimant is an error.
template <class Key>
Result<> claim(std::map<Key, std::string>& owners, const Key& key, const std::string& owner,
               const std::string& shown_key) {
  // try_emplace keeps the first owner, so the message names the earlier entry first.
  const auto [existing, inserted] = owners.try_emplace(key, owner);
  if (inserted) return {};
  return fail("cli settings: arguments '" + existing->second + "' and '" + owner + "' both use " +
              shown_key);
}

Result<> check_unambiguous(const std::vector<CliArgument>& args) {
  std::set<std::string> names;
  std::map<std::size_t, std::string> indexes;
  std::map<std::string, std::string> longs;
  std::map<char, std::string> shorts;
  for (const CliArgument& arg : args) {
    // Names key the matches map, so two entries with one name would overwrite each other's result.
    if (!names.insert(arg.name).second) {
      return fail("cli settings: argument '" + arg.name + "' is defined twice");
    }
    // Positionals claim only their index and skip the option checks: the parser never reaches
    // their short or long names, so these may repeat an option's spelling.
    if (arg.positional()) {
      const std::size_t index = *arg.index;
      if (auto claimed = claim(indexes, index, arg.name, "index " + std::to_string(index));
          !claimed) {
        return claimed;
      }
      continue;
    }
    if (arg.long_name) {
      if (auto claimed = claim(longs, *arg.long_name, arg.name, "--" + *arg.long_name); !claimed) {
        return claimed;
      }
    }
    if (arg.short_name) {
      if (auto claimed =
              claim(shorts, *arg.short_name, arg.name, std::string{'-', *arg.short_name});
          !claimed) {
        return claimed;
      }
    }
  }
  return {};
}

// A repeating positional swallows every later word, so nothing may follow it.
Result<> check_repeating_positional_is_last(const std::vector<CliArgument>& args) {
  // Picks the positional with the highest index, not the last in the list; for indexes 1, 3, 2 the
  // one with 3 is last. Duplicate indexes were refused just before, so only one can hold it.
  const CliArgument* last = nullptr;
  for (const CliArgument& arg : args) {
    if (arg.positional() && (last == nullptr || *arg.index > *last->index)) last = &arg;
  }
  for (const CliArgument& arg : args) {
    if (arg.positional() && arg.multiple && &arg != last) {
      return fail("cli argument '" + arg.name +
                  "': only the last positional argument may be \"multiple\"");
    }
  }
  return {};
}

}  // namespace

Result<CliDefinition> read_cli_definition(const nlohmann::json& settings) {
  // Null settings give an empty definition, under which any word after the program is an
  // unexpected argument.
  if (settings.is_null()) return CliDefinition{};
  if (!settings.is_object()) return fail("cli settings must be an object");

  CliDefinition definition;
  const json* args = field(settings, "args");
  if (args == nullptr) return definition;
  if (!args->is_array()) return fail("cli settings: \"args\" must be a list");
  for (std::size_t position = 0; position < args->size(); ++position) {
    auto arg = read_argument((*args)[position], position);
    if (!arg) return std::unexpected(arg.error());
    definition.args.push_back(std::move(*arg));
  }
  if (auto checked = check_unambiguous(definition.args); !checked) {
    return std::unexpected(checked.error());
  }
  if (auto checked = check_repeating_positional_is_last(definition.args); !checked) {
    return std::unexpected(checked.error());
  }
  return definition;
}

}  // namespace kiln
