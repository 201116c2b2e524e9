/*
 * Matches a command line against a CliDefinition in one pass and returns one result for each
 * defined argument. A Matcher is built for each parse: its constructor gives every argument its
 * not-given value and orders the positionals by index. run then walks the words from args[1],
 * sending each to long_option, short_options or positional, all of which end in record, which
 * enforces repetition and possible values. next_ is shared: take_next_value advances it to consume
 * an option's value, so the loop skips that word. The first error stops the parse.
 */
#include "cli/cli_parser.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace kiln {
namespace {

// A lone "-" conventionally names standard input, so it is an ordinary value.
bool looks_like_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

std::string shown(const CliArgument& arg) {
  if (arg.positional()) return "<" + arg.name + ">";
  std::string text = arg.long_name ? "--" + *arg.long_name : std::string{'-', *arg.short_name};
  if (arg.takes_value) text += " <" + arg.name + ">";
  return text;
}

std::string joined(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) {
    if (!text.empty()) text += ", ";
    text += value;
  }
  return text;
}

std::string unexpected_argument(std::string_view word) {
  return "unexpected argument '" + std::string(word) + "' found";
}

// Flags start at false so pages see a boolean whether or not the flag was given; every other
// argument starts at monostate, which becomes null.
CliValue nothing_given(const CliArgument& arg) {
  if (arg.flag()) return false;
  return std::monostate{};
}

class Matcher {
 public:
  Matcher(const CliDefinition& definition, std::span<const std::string> args)
      : definition_(definition), args_(args) {
    for (const CliArgument& arg : definition_.args) {
      matches_.args[arg.name] = CliArgMatch{nothing_given(arg), 0};
      if (arg.positional()) positionals_.push_back(&arg);
    }
    std::ranges::sort(positionals_, {}, [](const CliArgument* arg) { return *arg->index; });
  }

  Result<CliMatches> run() && {
    bool options_ended = false;
    while (next_ < args_.size()) {
      const std::string& word = args_[next_++];
      Result<> step;
      // Once "--" has been seen, every word, even "-x" or another "--", goes to the positionals.
      if (options_ended || !looks_like_option(word)) {
        step = positional(word);
      } else if (word == "--") {
        options_ended = true;
      } else if (word.starts_with("--")) {
        step = long_option(std::string_view(word).substr(2));
      } else {
        step = short_options(word);
      }
      if (!step) return std::unexpected(step.error());
    }
    return std::move(matches_);
  }

 private:
  const CliArgument* option_by_long(std::string_view name) const {
    const auto found = std::ranges::find_if(definition_.args, [&](const CliArgument& arg) {
      return !arg.positional() && arg.long_name == name;
    });
    return found == definition_.args.end() ? nullptr : &*found;
  }

  const CliArgument* option_by_short(char letter) const {
    const auto found = std::ranges::find_if(definition_.args, [&](const CliArgument& arg) {
      return !arg.positional() && arg.short_name == letter;
    });
    return found == definition_.args.end() ? nullptr : &*found;
  }

  // `body` is the word after "--", possibly "name=value".
  Result<> long_option(std::string_view body) {
    // When find gives npos, substr takes the whole body, so "--verbose" and "--out=a.txt" both
    // yield their name.
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const CliArgument* arg = option_by_long(name);
    if (arg == nullptr) return fail(unexpected_argument("--" + std::string(name)));
    if (equals == std::string_view::npos) {
      return arg->takes_value ? take_next_value(*arg) : record(*arg, {});
    }

    // Only the first '=' splits, so "--define=a=b" gives the value "a=b".
    const std::string attached(body.substr(equals + 1));
    if (!arg->takes_value) {
      return fail("unexpected value '" + attached + "' for '" + shown(*arg) +
                  "' found; no more were expected");
    }
    return record(*arg, attached);
  }

  // "-abc" sets each flag in turn; a letter taking a value ends the cluster and
  // takes the rest ("-ovalue", "-o=value") or else the next word.
  Result<> short_options(std::string_view word) {
    for (std::size_t at = 1; at < word.size(); ++at) {
      const char letter = word[at];
      const CliArgument* arg = option_by_short(letter);
      if (arg == nullptr) {
        // A non-ASCII byte is only part of a character, so the whole word is shown instead of that
        // byte.
        const bool ascii = static_cast<unsigned char>(letter) < 0x80;
        return fail(unexpected_argument(ascii ? std::string{'-', letter} : std::string(word)));
      }
      if (!arg->takes_value) {
        if (auto recorded = record(*arg, {}); !recorded) return recorded;
        continue;
      }
      // Example: with -v a flag and -o taking a value, "-vo=out" records -v, then gives "out" to
      // -o; "-vo" alone takes the next word.
      std::string_view rest = word.substr(at + 1);
      if (rest.empty()) return take_next_value(*arg);
      if (rest.front() == '=') rest.remove_prefix(1);
      return record(*arg, std::string(rest));
    }
    return {};
  }

  Result<> take_next_value(const CliArgument& arg) {
    // A next word that looks like an option is not taken as the value, so "-o -v" fails here; a
    // lone "-" is accepted.
    if (next_ == args_.size() || looks_like_option(args_[next_])) {
      return fail("a value is required for '" + shown(arg) + "' but none was supplied");
    }
    return record(arg, args_[next_++]);
  }

  Result<> positional(const std::string& word) {
    if (next_positional_ == positionals_.size()) return fail(unexpected_argument(word));
    const CliArgument& arg = *positionals_[next_positional_];
    // A repeating positional keeps next_positional_ where it is, so it takes every later
    // positional word.
    if (!arg.multiple) ++next_positional_;
    return record(arg, word);
  }

  Result<> record(const CliArgument& arg, std::optional<std::string> value) {
    CliArgMatch& match = matches_.args[arg.name];
    // The constructor set occurrences to 0 for every argument, so this refuses the second use of a
    // non-repeating argument.
    if (match.occurrences > 0 && !arg.multiple) {
      return fail("the argument '" + shown(arg) + "' cannot be used multiple times");
    }
    // Flags pass no value and skip this check; an empty possible_values list allows any value.
    if (value && !arg.possible_values.empty() &&
        std::ranges::find(arg.possible_values, *value) == arg.possible_values.end()) {
      return fail("invalid value '" + *value + "' for '" + shown(arg) +
                  "' [possible values: " + joined(arg.possible_values) + "]");
    }

    if (!value) {
      match.value = true;
    } else if (arg.multiple) {
      // The first value replaces the monostate set at construction and later ones append, so a
      // repeating option given twice ends as ["a", "b"] with occurrences 2.
      if (!std::holds_alternative<std::vector<std::string>>(match.value)) {
        match.value = std::vector<std::string>{};
      }
      std::get<std::vector<std::string>>(match.value).push_back(std::move(*value));
    } else {
      match.value = std::move(*value);
    }
    ++match.occurrences;
    return {};
  }

  const CliDefinition& definition_;
  std::span<const std::string> args_;
  // Starts at 1 to skip the program name in args[0].
  std::size_t next_ = 1;
  std::vector<const CliArgument*> positionals_;  // in index order
  std::size_t next_positional_ = 0;
  CliMatches matches_;
};

}  // namespace

Result<CliMatches> parse_cli(const CliDefinition& definition, std::span<const std::string> args) {
  return Matcher(definition, args).run();
}

}  // namespace kiln
