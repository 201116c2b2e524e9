/*
 * Writes one dependency rule: the output, a colon, then each input on its own continued line.
 */
#include "depfile.hpp"

namespace embed {
namespace {

std::string escaped(const std::filesystem::path& path) {
  std::string text;
  for (char c : path.string()) {
    if (c == ' ' || c == '#') text += '\\';
    if (c == '$') text += '$';
    text += c;
  }
  return text;
}

}  // namespace

std::string depfile_text(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs) {
  std::string text = escaped(output) + ":";
  for (const auto& input : inputs) text += " \\\n  " + escaped(input);
  return text + "\n";
}

}  // namespace embed
