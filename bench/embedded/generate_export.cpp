// Writes the benchmark's stand-in export: a 6 MB image that does not
// compress, a ~1 MB script bundle that compresses like a real one, a small
// page, and enough small files to give the lookup ~81 realistic keys. The
// same bytes every run, then "<dir>.stamp".
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_keys.hpp"

namespace {

namespace fs = std::filesystem;

// Seeded once in main, so every run produces the same bytes.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  // n must not be zero, since the modulo would then divide by zero.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

std::string image(std::size_t size, Random& random) {
  // The 8-byte PNG signature comes first and then random bytes, which do not compress, so the
  // stored image stays about as large as the decoded one.
  std::string bytes = "\x89PNG\r\n\x1a\n";
  while (bytes.size() < size) bytes += static_cast<char>(random.next() & 0xff);
  // The loop adds one byte at a time, so this trims only when size is below the 8 signature bytes.
  bytes.resize(size);
  return bytes;
}

// Minified-bundle-like text: a vocabulary of names reused with a skewed
// frequency, in a handful of statement shapes with varying numbers and strings.
std::string script_bundle(std::size_t size, Random& random) {
  const std::vector<std::string_view> syllables{"up",   "load", "file", "state", "set",   "get",  "use",  "ref", "on",
                                                "err",  "or",   "prog", "ress",  "tray",  "win",  "dow",  "nav", "item",
                                                "list", "key",  "val",  "ue",    "chunk", "page", "data", "req", "res"};
  std::vector<std::string> names;
  // 600 names of one to three syllables, a quarter of them with a number from 0 to 99 appended.
  for (std::size_t i = 0; i < 600; ++i) {
    std::string name;
    const std::size_t parts = 1 + random.below(3);
    for (std::size_t p = 0; p < parts; ++p) name += syllables[random.below(syllables.size())];
    if (random.below(4) == 0) name += std::to_string(random.below(100));
    names.push_back(std::move(name));
  }
  const auto name = [&] {
    const std::size_t r = random.below(names.size());
    // The index grows as r³/600², e.g. r = 300 gives 300·300/600·300/600 = 75, so half of all
    // draws land among the first 75 names.
    return names[r * r / names.size() * r / names.size()];  // early names far more often
  };
  const std::vector<std::string_view> letters{"e", "t", "n", "r", "o", "a", "i", "s", "l", "u", "c"};
  const auto short_name = [&] { return std::string(letters[random.below(letters.size())]); };
  std::string text = "(self.webpackChunk_N_E=self.webpackChunk_N_E||[]).push([[888],{";
  std::vector<std::size_t> starts;  // of recent statements, which bundles repeat a lot
  while (text.size() < size) {
    // After 64 statements, one step in six copies 16 to 79 bytes from one of the last 64 statement
    // starts, giving the compressor the long repeated matches real bundles have; substr stops at
    // the text's end, and copies are not recorded as starts.
    if (starts.size() > 64 && random.below(6) == 0) {
      const std::size_t from = starts[starts.size() - 1 - random.below(64)];
      const std::size_t length = 16 + random.below(64);
      text += text.substr(from, length);
      continue;
    }
    starts.push_back(text.size());
    switch (random.below(8)) {
      case 0:
        text += std::to_string(random.below(2000)) + ":function(" + short_name() + "," + short_name() + "," +
                short_name() + "){\"use strict\";";
        break;
      case 1:
        text += "var " + short_name() + "=" + short_name() + "(" + std::to_string(random.below(300)) + ");";
        break;
      case 2:
        text += short_name() + "." + name() + "=function(){return " + short_name() + "." + name() + "};";
        break;
      case 3:
        text += "if(!" + short_name() + "." + name() + ")throw Error(\"" + name() + " " + name() + " failed\");";
        break;
      case 4:
        text += "return " + short_name() + "." + name() + "(" + short_name() + ",{" + name() + ":" + short_name() +
                "." + name() + "," + name() + ":!0})";
        break;
      case 5:
        text += "function " + name() + "(" + short_name() + "){return(0," + short_name() + "." + name() + ")(" +
                short_name() + ")}";
        break;
      case 6:
        text += "},";
        break;
      default:
        text += "const " + name() + "=\"" + name() + "-" + std::to_string(random.below(500)) + "\";";
        break;
    }
  }
  // Trims the last statement's overshoot, so the bundle is exactly size bytes.
  text.resize(size);
  return text;
}

// Adds one deferred script tag per .js key it is given, so the page grows with the key list.
std::string page(const std::vector<std::string>& scripts) {
  std::string html =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Zelk Trelvo</title>"
      "<link rel=\"stylesheet\" href=\"/_next/static/css/app-0a1b2c3d4e5f6a7b.css\">";
  for (const auto& script : scripts) html += "<script src=\"" + script + "\" defer=\"\"></script>";
  html +=
      "</head><body><div id=\"__next\"><main class=\"uploader\"><h1>Uploads</h1><ul class=\"queue\"></ul></main>"
      "</div><script id=\"__NEXT_DATA__\" type=\"application/json\">{\"props\":{\"pageProps\":{}},\"page\":\"/\","
      "\"query\":{},\"buildId\":\"bench-build-00000001\",\"nextExport\":true}</script></body></html>\n";
  return html;
}

// Returns false if the file cannot be opened or written; a failure to create the directories
// throws instead.
bool write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_export <dir>\n";
    return 2;
  }
  const fs::path root = argv[1];
  // Starts from an empty directory, so files from an earlier run cannot remain.
  fs::remove_all(root);
  // The image, then the bundle, then the filler files draw from this one stream, so reordering any
  // of these writes changes the bytes of every later file.
  Random random{0x7a656c6b};
  const auto keys = bench::export_keys();
  // substr(1) drops the leading slash; an absolute right side would make the path join replace
  // root instead of extending it.
  bool ok = write(root / bench::image_key.substr(1), image(6 * 1024 * 1024, random)) &&
            write(root / bench::bundle_key.substr(1), script_bundle(1000 * 1024, random));
  std::vector<std::string> scripts;
  for (const auto& key : keys)
    if (key.ends_with(".js")) scripts.push_back(key);
  ok = ok && write(root / bench::page_key.substr(1), page(scripts));
  for (const auto& key : keys) {
    // Skips the three files already written; every other key gets 20 to 219 filler lines.
    if (fs::exists(root / key.substr(1))) continue;
    std::string content = "/* " + key + " */\n";
    const std::size_t lines = 20 + random.below(200);
    for (std::size_t i = 0; i < lines; ++i)
      content += "export const v" + std::to_string(random.below(1000)) + " = 1;\n";
    // Once ok is false, the && skips every later write.
    ok = ok && write(root / key.substr(1), content);
  }
  // The stamp is named after the directory and sits beside it.
  std::ofstream stamp(root.string() + ".stamp");
  stamp << "generated\n";
  if (!ok || !stamp) {
    std::cerr << "generate_export: cannot write " << root << "\n";
    return 1;
  }
  return 0;
}
