/*
 * Names the media type of a served file. The content's first bytes are checked against a list of
 * binary signatures, the first match winning; when none fits, or the path ends in ".svg", the
 * path's extension picks the type from a fixed table. An unknown extension, or none, gives
 * "text/html".
 */
#include "media_type.hpp"

#include <algorithm>
#include <optional>

namespace kiln {
namespace {

using namespace std::string_view_literals;

struct Pattern {
  std::size_t offset = 0;
  std::string_view bytes;  // empty: always matches
};

// Both patterns must match; an empty second pattern leaves only the first to decide.
struct Signature {
  std::string_view type;
  Pattern first;
  Pattern second;
};

// Binary formats only: text (HTML, scripts, styles, JSON) has no reliable
// signature and is named by its extension instead. The more specific of two
// signatures sharing a prefix comes first.
constexpr Signature signatures[] = {
    {.type = "image/png", .first = {.offset = 0, .bytes = "\x89PNG\r\n\x1A\n"sv}, .second = {}},
    {.type = "image/jpeg", .first = {.offset = 0, .bytes = "\xFF\xD8\xFF"sv}, .second = {}},
    {.type = "image/gif", .first = {.offset = 0, .bytes = "GIF87a"sv}, .second = {}},
    {.type = "image/gif", .first = {.offset = 0, .bytes = "GIF89a"sv}, .second = {}},
    {.type = "image/webp", .first = {.offset = 0, .bytes = "RIFF"sv}, .second = {.offset = 8, .bytes = "WEBP"sv}},
    // "BM" alone would catch text; the reserved header words are zero.
    {.type = "image/bmp", .first = {.offset = 0, .bytes = "BM"sv}, .second = {.offset = 6, .bytes = "\0\0\0\0"sv}},
    {.type = "image/vnd.microsoft.icon", .first = {.offset = 0, .bytes = "\0\0\1\0"sv}, .second = {}},
    {.type = "image/avif", .first = {.offset = 4, .bytes = "ftypavif"sv}, .second = {}},
    {.type = "video/mp4", .first = {.offset = 4, .bytes = "ftyp"sv}, .second = {}},
    {.type = "application/pdf", .first = {.offset = 0, .bytes = "%PDF-"sv}, .second = {}},
    {.type = "application/zip", .first = {.offset = 0, .bytes = "PK\3\4"sv}, .second = {}},
    {.type = "application/gzip", .first = {.offset = 0, .bytes = "\x1F\x8B"sv}, .second = {}},
    {.type = "application/wasm", .first = {.offset = 0, .bytes = "\0asm"sv}, .second = {}},
    {.type = "application/font-woff", .first = {.offset = 0, .bytes = "wOFF"sv}, .second = {}},
    {.type = "application/font-woff", .first = {.offset = 0, .bytes = "wOF2"sv}, .second = {}},
    {.type = "application/font-sfnt", .first = {.offset = 0, .bytes = "\0\1\0\0"sv}, .second = {}},
    {.type = "application/font-sfnt", .first = {.offset = 0, .bytes = "OTTO"sv}, .second = {}},
};

struct NamedType {
  std::string_view extension;
  std::string_view type;
};

// Looked up by exact, case-sensitive extension, so "style.CSS" is not found and comes out
// "text/html".
constexpr NamedType types_by_extension[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"csv", "text/csv"},
    {"ico", "image/vnd.microsoft.icon"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"bin", "application/octet-stream"},
};

bool matches(std::span<const std::byte> content, const Pattern& pattern) {
  // The size check keeps subspan inside the content; an empty pattern at offset 0 fits any
  // content, empty content included.
  if (content.size() < pattern.offset + pattern.bytes.size()) return false;
  return std::ranges::equal(content.subspan(pattern.offset, pattern.bytes.size()), std::as_bytes(std::span(pattern.bytes)));
}

std::optional<std::string_view> binary_type(std::span<const std::byte> content) {
  const auto found = std::ranges::find_if(
      signatures, [&](const Signature& s) { return matches(content, s.first) && matches(content, s.second); });
  if (found == std::ranges::end(signatures)) return std::nullopt;
  return found->type;
}

std::string_view type_by_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  // Without a dot the whole path is taken as the extension, and the last dot may sit in a folder
  // name: "dir.d/file" looks up "d/file", which is not found.
  const auto extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  const auto found = std::ranges::find(types_by_extension, extension, &NamedType::extension);
  return found == std::ranges::end(types_by_extension) ? "text/html" : found->type;
}

}  // namespace

// A PNG saved as "logo.txt" comes out "image/png"; a text file "notes.txt" matches no signature
// and gets "text/plain".
std::string_view media_type(std::span<const std::byte> content, std::string_view path) {
  // Paths ending in ".svg" (lowercase only) are never sniffed, so they always get "image/svg+xml",
  // whatever their bytes.
  if (!path.ends_with(".svg")) {
    if (const auto recognised = binary_type(content)) return *recognised;
  }
  return type_by_extension(path);
}

}  // namespace kiln
