// Build step: turns the 16x16 image of the application's icon file into the
// raw RGBA that the host links in as its default window icon.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ico_reader.hpp"

namespace {

constexpr std::uint32_t window_icon_size = 16;

kiln::Result<std::vector<std::byte>> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kiln::fail("cannot open for reading");
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return kiln::fail("read failed");
  const auto* first = reinterpret_cast<const std::byte*>(bytes.data());
  return std::vector<std::byte>(first, first + bytes.size());
}

kiln::Result<> write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return kiln::fail("cannot write");
  return {};
}

int failure(const char* path, const kiln::Error& error) {
  std::fprintf(stderr, "ico_to_rgba: %s: %s\n", path, error.message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ico_to_rgba <input.ico> <output.rgba>\n");
    return 1;
  }
  const char* input = argv[1];
  const char* output = argv[2];

  const auto file = read_file(input);
  if (!file) return failure(input, file.error());
  const auto rgba = zt::icon::rgba_from_ico(*file, window_icon_size);
  if (!rgba) return failure(input, rgba.error());
  if (const auto written = write_file(output, *rgba); !written) {
    std::remove(output);  // a partial file would look up to date to the build
    return failure(output, written.error());
  }
  return 0;
}
