/*
 * Checks kiln::media_type, which decides a type from a file's leading bytes and its path. A known
 * binary signature at the start wins over the name, except that a name ending in .svg stays
 * image/svg+xml; otherwise the text after the last dot picks the type, and an unknown or missing
 * extension gives text/html. Every case table goes through expect_types.
 */
#include "media_type.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

using namespace std::string_literals;

struct MediaCase {
  std::string path;
  std::string content;
  std::string type;
};

void expect_types(std::span<const MediaCase> cases) {
  for (const auto& c : cases) {
    // Labels each case by its path and at most the first 12 characters of its content.
    SCOPED_TRACE(c.path + " / " + c.content.substr(0, 12));
    // as_bytes views the string's characters as bytes without copying them.
    EXPECT_EQ(kiln::media_type(std::as_bytes(std::span(c.content)), c.path), c.type);
  }
}

TEST(MediaType, TextGoesByTheTextAfterTheLastDot) {
  // The last dot can sit in a folder name, as in v1.2/readme, whose extension 2/readme is unknown;
  // empty.png with no bytes gets text/html, so an image name without its signature is not enough.
  const MediaCase cases[] = {
      {"_app/app.css", "body{}", "text/css"},
      {"theme.less", "@a: 1;", "text/css"},
      {"theme.sass", "a\n  b: c", "text/css"},
      {"theme.styl", "a\n  b c", "text/css"},
      {"index.html", "<!doctype html>", "text/html"},
      {"_app/start.js", "import x from './x.js';", "text/javascript"},
      {"worker.mjs", "export {};", "text/javascript"},
      {"manifest.json", "{\"name\": 1}", "application/json"},
      {"data.jsonld", "{\"@context\": 1}", "application/ld+json"},
      {"table.csv", "a,b\n1,2", "text/csv"},
      {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"notes.txt", "hello", "text/plain"},
      {"letter.rtf", "{\\rtf1 hi}", "application/rtf"},
      {"blob.bin", "text in a bin", "application/octet-stream"},
      {"clip.mp4", "not really a video", "video/mp4"},
      {"favicon.ico", "not really an icon", "image/vnd.microsoft.icon"},
      // Unknown or missing extensions are pages: routes have none.
      {"login", "<html>", "text/html"},
      {"archive.tar.gz", "plain text", "text/html"},
      {".gitkeep", "", "text/html"},
      {"empty.png", "", "text/html"},
      {"v1.2/readme", "text", "text/html"},
      // Page text is never taken for a signature, whatever it starts with.
      {"page.js", "<!doctype html><html></html>", "text/javascript"},
      {"feed.json", "<?xml version=\"1.0\"?>", "application/json"},
      {"notes.txt", "BMX is a bike sport", "text/plain"},
      {"notes.txt", "RIFF raff WAVE", "text/plain"},
      {"notes.txt", "ftyp at the start", "text/plain"},
  };
  expect_types(cases);
}

TEST(MediaType, BinarySignatureDecidesOverTheName) {
  // Some signatures sit past the start: WEBP at byte 8 after RIFF and a length, and ftyp at byte
  // 4, where the brand after it tells video/mp4 from image/avif.
  const MediaCase cases[] = {
      {"logo.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
      {"_app/immutable/assets/logo.1a2b", "\x89PNG\r\n\x1A\n"s, "image/png"},
      {"photo.txt", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"anim", "GIF87a\1\0"s, "image/gif"},
      {"anim", "GIF89a\1\0"s, "image/gif"},
      {"pic", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"pic", "BM\x36\0\0\0\0\0\0\0\x36\0\0\0"s, "image/bmp"},
      {"favicon", "\0\0\1\0\1\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"manual.html", "%PDF-1.7\n"s, "application/pdf"},
      {"bundle", "PK\3\4\x14\0"s, "application/zip"},
      {"data.json", "\x1F\x8B\x08\0"s, "application/gzip"},
      {"module", "\0asm\1\0\0\0"s, "application/wasm"},
      {"fonts/inter.woff", "wOFF\0\1\0\0"s, "application/font-woff"},
      {"fonts/inter.woff2", "wOF2\0\1\0\0"s, "application/font-woff"},
      {"fonts/mono.ttf", "\0\1\0\0\0\x10"s, "application/font-sfnt"},
      {"fonts/mono.otf", "OTTO\0\x10"s, "application/font-sfnt"},
      {"clip", "\0\0\0\x20" "ftypisom"s, "video/mp4"},
      {"picture", "\0\0\0\x1C" "ftypavif"s, "image/avif"},
  };
  expect_types(cases);
}

TEST(MediaType, SvgGoesByItsNameEvenWithABinarySignature) {
  // .svgz is not .svg, so its gzip signature decides.
  const MediaCase cases[] = {
      {"icon.svg", "\x89PNG\r\n\x1A\n"s, "image/svg+xml"},
      {"icon.svg", "\x1F\x8B\x08\0"s, "image/svg+xml"},
      {"icon.svgz", "\x1F\x8B\x08\0"s, "application/gzip"},
  };
  expect_types(cases);
}

TEST(MediaType, TruncatedOrMisplacedSignaturesAreNotRecognised) {
  // Signatures cut short are not matched, and neither is ftyp at byte 0 instead of byte 4.
  const MediaCase cases[] = {
      {"logo.txt", "\x89PNG\r\n"s, "text/plain"},
      {"logo.txt", "\xFF\xD8"s, "text/plain"},
      {"pic.txt", "RIFF\x24\0\0\0WEB"s, "text/plain"},
      {"pic.txt", "BM\x36\0\0\0\0\0\0"s, "text/plain"},
      {"clip.txt", "ftypisom"s, "text/plain"},
      {"font.txt", "wOF"s, "text/plain"},
  };
  expect_types(cases);
}

}  // namespace
