/*
 * Supplies the asset keys shared by the export generator and the embedded benchmark: three fixed
 * keys the timed cases name, and a deterministic list of 81 paths. The three fixed keys come
 * first, then three keys per page, then filler chunks, fonts and styles up to 78, then three fixed
 * files.
 */
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr std::string_view image_key = "/_next/static/media/hero-3f2a9c1d7e8b4a60.png";
inline constexpr std::string_view bundle_key = "/_next/static/chunks/framework-2c79e5a1b3d4f608.js";
inline constexpr std::string_view page_key = "/index.html";

// 81 keys shaped like a static export's: hashed chunks, pages, styles, fonts.
inline std::vector<std::string> export_keys() {
  std::vector<std::string> keys{std::string(image_key), std::string(bundle_key), std::string(page_key)};
  const char* const pages[] = {"login", "uploads", "settings", "projects", "about", "history", "queue", "account"};
  unsigned long long hash = 0x0123456789abcdef;
  // Steps a 64-bit linear congruential generator from a fixed seed, so every call of export_keys
  // yields the same sequence of names and both programs agree on them.
  const auto hex = [&] {
    hash = hash * 6364136223846793005ull + 1442695040888963407ull;
    char text[17];
    // "%016llx" always writes exactly 16 hex digits, which with the terminator fills the 17 bytes.
    std::snprintf(text, sizeof text, "%016llx", hash);
    return std::string(text);
  };
  for (const char* page : pages) {
    keys.push_back("/_next/static/chunks/pages/" + std::string(page) + "-" + hex() + ".js");
    keys.push_back("/" + std::string(page) + ".html");
    keys.push_back("/projects/[project-id]/" + std::string(page) + ".html");
  }
  // The number in each name is the list size times 37, e.g. the first filler is the 28th key, so
  // it gets 27 × 37 = "999".
  while (keys.size() < 60)
    keys.push_back("/_next/static/chunks/" + std::to_string(keys.size() * 37) + "-" + hex() + ".js");
  while (keys.size() < 70) keys.push_back("/_next/static/media/font-" + hex() + ".woff2");
  while (keys.size() < 78) keys.push_back("/_next/static/css/" + hex() + ".css");
  // These last three bring the total from 78 to 81.
  keys.push_back("/_next/static/bench-build-00000001/_buildManifest.js");
  keys.push_back("/_next/static/bench-build-00000001/_ssgManifest.js");
  keys.push_back("/404.html");
  return keys;
}

}  // namespace bench
