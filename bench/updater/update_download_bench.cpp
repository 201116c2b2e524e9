// One update download through the updater's own path (HTTPS transfer to a
// temporary file, then the signature check), timed inside the process too.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "updater/update_download.hpp"

// Times one update download from a manifest file and a public key given on the command line, and
// prints one JSON line with the seconds taken, the size of the resulting file and the number of
// progress messages. Exit code 2 means wrong arguments or a manifest or key that fails to parse; 1
// means a failed download.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: update_download_bench <manifest.json> <public key file, Base64>\n");
    return 2;
  }
  std::ostringstream text;
  text << std::ifstream(argv[1]).rdbuf();
  auto manifest = kiln::read_update_manifest(text.str());
  auto key = kiln::minisign::read_public_key_base64(argv[2]);
  if (!manifest || !key) {
    std::fprintf(stderr, "%s\n", (!manifest ? manifest.error() : key.error()).message.c_str());
    return 2;
  }
  std::uint64_t messages = 0;
  const std::map<std::string, std::string> headers;
  // The clock starts after parsing, so the time covers only the transfer and the signature check
  // inside download_update.
  const auto start = std::chrono::steady_clock::now();
  auto file = kiln::download_update(
      {.manifest = *manifest, .key = *key, .headers = headers, .cancelled = nullptr, .progress = [&](nlohmann::json) {
         ++messages;
       }});
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!file) {
    std::fprintf(stderr, "%s\n", file.error().message.c_str());
    return 1;
  }
  const auto size = ::lseek(*file, 0, SEEK_END);
  ::close(*file);
  std::printf("{\"seconds\": %.6f, \"bytes\": %lld, \"messages\": %llu}\n", elapsed.count(),
              static_cast<long long>(size), static_cast<unsigned long long>(messages));
  return 0;
}
