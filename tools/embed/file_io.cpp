/*
 * Reads files whole and rewrites a file only when its content differs, through a temporary file
 * renamed over the target.
 */
#include "file_io.hpp"

#include <fstream>
#include <system_error>

namespace embed {

kiln::Result<std::string> read_file(const std::filesystem::path& path) {
  std::error_code error;
  // The size is taken before reading, and peek must then hit the end, so a file that grew in
  // between is an error rather than cut short.
  const auto size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) return kiln::fail("cannot open " + path.string());
  std::string content(size, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (in.gcount() != static_cast<std::streamsize>(content.size()) || in.peek() != std::ifstream::traits_type::eof())
    return kiln::fail("cannot read " + path.string() + " whole");
  return content;
}

kiln::Result<void> write_if_changed(const std::filesystem::path& path, std::string_view content) {
  // A missing or unreadable existing file counts as changed and is written.
  if (const auto existing = read_file(path); existing && *existing == content) return {};
  std::filesystem::path temporary = path;
  // The temporary sits beside the target, so the rename stays on one file system.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing before the check catches a failure while flushing the last bytes.
    out.close();
    if (!out) return kiln::fail("cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) return kiln::fail("cannot replace " + path.string() + ": " + error.message());
  return {};
}

}  // namespace embed
