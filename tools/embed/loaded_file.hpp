/*
 * One export file in memory: its key and its whole content.
 */
#pragma once

#include <string>

namespace embed {

struct LoadedFile {
  std::string key;
  std::string content;
};

}  // namespace embed
