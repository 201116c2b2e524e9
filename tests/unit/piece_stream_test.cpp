// The GTK backend's response stream: the body must come out whole and in
// order, in full pieces of at most piece_size bytes, through the synchronous
// reads GIO's helpers make and the asynchronous ones WebKit makes.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "piece_stream.hpp"

namespace {

using kiln::platform::gtk::piece_size;
using kiln::platform::gtk::piece_stream_new;

enum class Mode { sync, async };

struct Case {
  const char* name;
  std::size_t body_size;
  std::size_t request;  // bytes asked for per read
  Mode mode;
};

// No period that lines up with a piece, so a piece read from the wrong offset shows.
std::vector<std::byte> body_of(std::size_t size) {
  std::vector<std::byte> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>((i * 131 + i / 251) & 0xff);
  return bytes;
}

struct Reader {
  Reader(GInputStream* s, std::size_t request, std::size_t body_size)
      : stream(s), buffer(request), most(body_size) {}

  GInputStream* stream;
  std::vector<std::byte> buffer;
  std::vector<std::byte> bytes;
  std::vector<std::size_t> pieces;
  std::size_t most;  // a stream that runs past its body must not loop forever
  GError* error = nullptr;
  bool ended = false;

  // Returns false once the stream has ended or failed.
  bool take(gssize count) {
    if (count <= 0) {
      ended = count == 0;
      return false;
    }
    const auto size = static_cast<std::size_t>(count);
    pieces.push_back(size);
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
    return bytes.size() <= most;
  }
};

void read_sync(Reader& r) {
  while (r.take(g_input_stream_read(r.stream, r.buffer.data(), r.buffer.size(), nullptr, &r.error))) {
  }
}

void read_next_async(Reader& r) {
  g_input_stream_read_async(
      r.stream, r.buffer.data(), r.buffer.size(), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& reader = *static_cast<Reader*>(data);
        if (reader.take(g_input_stream_read_finish(G_INPUT_STREAM(source), result, &reader.error)))
          read_next_async(reader);
      },
      &r);
}

// As WebKit reads: the next read is started from the previous one's callback.
void read_async(Reader& r) {
  read_next_async(r);
  while (!r.ended && r.error == nullptr && r.bytes.size() <= r.most) g_main_context_iteration(nullptr, TRUE);
}

constexpr std::size_t webkit_request = 8192;

constexpr Case cases[] = {
    {"empty", 0, webkit_request, Mode::async},
    {"empty, sync", 0, webkit_request, Mode::sync},
    {"one byte", 1, webkit_request, Mode::async},
    {"one piece", piece_size, webkit_request, Mode::async},
    {"a piece and a byte", piece_size + 1, webkit_request, Mode::async},
    {"image", 6 * 1024 * 1024 + 5, webkit_request, Mode::async},
    {"image, sync", 6 * 1024 * 1024 + 5, webkit_request, Mode::sync},
    {"reads smaller than a piece", 3 * piece_size + 17, 1000, Mode::async},
    {"reads smaller than a piece, sync", 3 * piece_size + 17, 1000, Mode::sync},
};

TEST(PieceStream, HandsOutTheWholeBodyInFullPieces) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto body = body_of(c.body_size);
    Reader reader(piece_stream_new(body), c.request, c.body_size);
    if (c.mode == Mode::sync)
      read_sync(reader);
    else
      read_async(reader);

    EXPECT_EQ(reader.error, nullptr) << (reader.error != nullptr ? reader.error->message : "");
    EXPECT_TRUE(reader.ended);
    EXPECT_EQ(reader.bytes, body);
    const std::size_t full = std::min(c.request, piece_size);
    for (std::size_t i = 0; i < reader.pieces.size(); ++i) {
      if (i + 1 < reader.pieces.size())
        EXPECT_EQ(reader.pieces[i], full) << "piece " << i;
      else
        EXPECT_LE(reader.pieces[i], full) << "last piece";
    }
    if (reader.error != nullptr) g_error_free(reader.error);
    g_object_unref(reader.stream);
  }
}

}  // namespace
