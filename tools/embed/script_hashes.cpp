/*
 * Runs sha256_source over every script in the loaded files: each .js file adds one global entry,
 * and each .html file adds one PageHashes with an entry per script text. Other files are skipped.
 */
#include "script_hashes.hpp"

#include "csp_hash.hpp"
#include "html_scripts.hpp"

namespace embed {

kiln::Result<ScriptHashes> collect_script_hashes(std::span<const LoadedFile> files) {
  ScriptHashes hashes;
  for (const LoadedFile& file : files) {
    if (file.key.ends_with(".js")) {
      auto source = sha256_source(file.content);
      // The first hashing failure discards everything collected so far.
      if (!source) return std::unexpected(source.error());
      hashes.global.push_back(std::move(*source));
    } else if (file.key.ends_with(".html")) {
      // An .html file with no scripts still gets a page entry with empty sources.
      PageHashes page{file.key, {}};
      for (const std::string& text : script_texts(file.content)) {
        auto source = sha256_source(text);
        if (!source) return std::unexpected(source.error());
        page.sources.push_back(std::move(*source));
      }
      hashes.pages.push_back(std::move(page));
    }
  }
  return hashes;
}

}  // namespace embed
