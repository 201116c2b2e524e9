/*
 * The tool's settings as parsed from the command line, and the usage text that main prints after
 * an argument error.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kiln/result.hpp"

namespace embed {

struct Options {
  std::filesystem::path root;
  std::filesystem::path out;
  std::filesystem::path depfile;
  std::string target;
  std::string files_symbol;
  std::string hashes_symbol;
  // Empty when --manifest was not given; then no manifest is written.
  std::optional<std::filesystem::path> manifest;
};

inline constexpr std::string_view usage =
    "usage: embed_assets --root <export dir> --out <dir> --depfile <file> --target <name> "
    "--files-symbol <name> --hashes-symbol <name> [--manifest <file>]";

kiln::Result<Options> parse_options(std::span<const std::string_view> args);

}  // namespace embed
