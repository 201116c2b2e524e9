/*
 * Parses flag and value pairs into Options. Every flag is required except --manifest. The two
 * symbol names must be C++ identifiers, optionally joined by "::", and must differ from each
 * other. The first problem found is returned as the error.
 */
#include "options.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace embed {
namespace {

// A C++ name the generated table can define: identifiers, optionally qualified.
bool is_qualified_identifier(std::string_view name) {
  // Only ASCII letters and '_' may start an identifier part.
  const auto is_start = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto is_rest = [&](char c) { return is_start(c) || (c >= '0' && c <= '9'); };
  for (;;) {
    // With no "::" left, find returns npos and the part is the whole rest; "ns::files" checks
    // "ns", drops "ns::" and then checks "files".
    const std::string_view part = name.substr(0, name.find("::"));
    // An empty part rejects a leading, trailing or doubled "::", such as "ns::" or "::x".
    if (part.empty() || !is_start(part.front())) return false;
    for (char c : part)
      if (!is_rest(c)) return false;
    // The last part reached the end, so every part passed.
    if (part.size() == name.size()) return true;
    name.remove_prefix(part.size() + 2);
  }
}

}  // namespace

kiln::Result<Options> parse_options(std::span<const std::string_view> args) {
  Options options;
  std::string root, out, depfile, manifest;
  // Each flag points at the string it fills; path flags are collected as text and converted at the
  // end.
  const std::array<std::pair<std::string_view, std::string*>, 7> flags{{{"--root", &root},
                                                                        {"--out", &out},
                                                                        {"--depfile", &depfile},
                                                                        {"--target", &options.target},
                                                                        {"--files-symbol", &options.files_symbol},
                                                                        {"--hashes-symbol", &options.hashes_symbol},
                                                                        {"--manifest", &manifest}}};
  // Arguments are read in pairs; a flag given twice keeps its last value.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const auto flag = std::ranges::find(flags, args[i], &std::pair<std::string_view, std::string*>::first);
    if (flag == flags.end()) return kiln::fail("unknown argument: " + std::string(args[i]));
    // An empty value counts as missing, so a flag cannot be given and left blank.
    if (i + 1 == args.size() || args[i + 1].empty()) return kiln::fail("missing value for " + std::string(args[i]));
    *flag->second = args[i + 1];
  }
  for (const auto& [name, value] : flags)
    if (value->empty() && name != "--manifest") return kiln::fail("missing " + std::string(name));
  for (const std::string* symbol : {&options.files_symbol, &options.hashes_symbol})
    if (!is_qualified_identifier(*symbol)) return kiln::fail("not a C++ name: " + *symbol);
  // Equal names would make the generated source define one symbol twice.
  if (options.files_symbol == options.hashes_symbol) return kiln::fail("the two symbols must differ");
  options.root = root;
  options.out = out;
  options.depfile = depfile;
  // Left unset when the flag is absent, since an empty value was already rejected.
  if (!manifest.empty()) options.manifest = manifest;
  return options;
}

}  // namespace embed
