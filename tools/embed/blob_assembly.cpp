/*
 * Produces assembly that links the blob file in with .incbin under a global read-only symbol, and
 * derives that symbol from the target name.
 */
#include <cctype>

#include "codegen.hpp"

namespace embed {
namespace {

// Only quotes and backslashes are escaped, which is all the assembler's string syntax needs for a
// path.
std::string assembler_string(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

void fill_in(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes after the inserted value, so a value that contains the placeholder is not
  // replaced again.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string blob_symbol_for(std::string_view target) {
  std::string symbol = "kiln_assets_";
  // Every byte that is not a letter or digit becomes '_', so "my-app" gives "kiln_assets_my_app".
  for (char c : target) symbol += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return symbol;
}

std::string blob_assembly(std::string_view blob_symbol, const std::filesystem::path& blob_file) {
  // .balign 16 keeps the streams, aligned relative to the blob start, aligned in memory too; the
  // GNU-stack note keeps the stack non-executable.
  std::string text = R"(    .section .rodata.@symbol@,"a"
    .global @symbol@
    .type @symbol@, @object
    .balign 16
@symbol@:
    .incbin @file@
    .size @symbol@, . - @symbol@
    .section .note.GNU-stack,"",@progbits
)";
  fill_in(text, "@symbol@", blob_symbol);
  fill_in(text, "@file@", assembler_string(blob_file.string()));
  return text;
}

}  // namespace embed
