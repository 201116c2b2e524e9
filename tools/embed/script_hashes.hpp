#pragma once

#include <span>
#include <string>
#include <vector>

#include "kiln/result.hpp"
#include "loaded_file.hpp"

namespace embed {

struct PageHashes {
  std::string key;
  std::vector<std::string> sources;  // one per script element, in document order
};

struct ScriptHashes {
  std::vector<std::string> global;  // one per ".js" file, in the order given
  std::vector<PageHashes> pages;    // one per ".html" file, in the order given
};

kiln::Result<ScriptHashes> collect_script_hashes(std::span<const LoadedFile> files);

}  // namespace embed
