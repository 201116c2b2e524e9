/*
 * Walks an export folder recursively and gathers every regular file under a "/"-rooted key along
 * with every folder. Both lists are sorted, so the order does not depend on the file system.
 */
#include "export_walk.hpp"

#include <algorithm>
#include <system_error>

namespace embed {

kiln::Result<ExportTree> walk_export(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code error;
  // An absolute, normalized base lets lexically_relative turn each entry into a clean key.
  const fs::path base = fs::absolute(root, error).lexically_normal();
  if (error || !fs::is_directory(base, error)) return kiln::fail("not a folder: " + root.string());
  ExportTree tree;
  tree.folders.push_back(base);
  fs::recursive_directory_iterator walk(base, error);
  // The error-code forms of increment and the checks never throw; any error ends the walk and is
  // reported with the root's name.
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    if (entry.is_directory(error)) {
      tree.folders.push_back(entry.path());
    } else if (entry.is_regular_file(error)) {
      // Uses generic_string for "/" separators on every platform, so base/css/app.css gets the key
      // "/css/app.css"; entries that are neither folders nor regular files are skipped.
      tree.files.push_back({"/" + entry.path().lexically_relative(base).generic_string(), entry.path()});
    }
    if (error) break;
  }
  if (error) return kiln::fail("cannot read " + root.string() + ": " + error.message());
  // Sorts by key bytes, the order the plan and manifest keep.
  std::ranges::sort(tree.files, {}, &ExportFile::key);
  std::ranges::sort(tree.folders);
  return tree;
}

}  // namespace embed
