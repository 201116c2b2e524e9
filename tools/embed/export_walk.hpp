#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kiln/result.hpp"

namespace embed {

struct ExportFile {
  std::string key;  // "/" + the path below the root, "/"-separated
  std::filesystem::path path;
};

struct ExportTree {
  std::vector<ExportFile> files;               // every regular file, sorted by key bytes
  std::vector<std::filesystem::path> folders;  // the root and every folder below it
};

// Hidden files count like any other: the export is embedded exactly as it is.
kiln::Result<ExportTree> walk_export(const std::filesystem::path& root);

}  // namespace embed
