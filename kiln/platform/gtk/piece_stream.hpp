#pragma once

#include <gio/gio.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace kiln::platform::gtk {

// WebKit sends each piece it reads from a scheme's response stream to the web
// process as one message, and a message over 4 KB (4016 bytes of data on
// WebKitGTK 2.50) goes through a new shared-memory file, mapped and unmapped
// on both sides: per piece that costs more than the bytes. Pieces that fit in
// the message itself cut a 6 MB image's fetch from 270 to 95 ms. The margin
// leaves room for a larger message header.
inline constexpr std::size_t piece_size = 3840;

// The stream's type, kept in this header: only the backend uses it.
namespace piece_stream_detail {

struct PieceStream {
  GInputStream parent;
  std::vector<std::byte>* body;
  std::size_t offset;
};

inline GObjectClass* parent_class = nullptr;

inline gssize read_piece(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
  auto* self = reinterpret_cast<PieceStream*>(stream);
  const std::size_t size = std::min({count, piece_size, self->body->size() - self->offset});
  if (size == 0) return 0;
  std::memcpy(buffer, self->body->data() + self->offset, size);
  self->offset += size;
  return static_cast<gssize>(size);
}

// Answered at once: the default would run every read on a worker thread.
inline void read_piece_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                             GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_return_int(task, read_piece(stream, buffer, count, cancellable, nullptr));
  g_object_unref(task);
}

inline gssize read_piece_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

inline void finalize(GObject* object) {
  delete reinterpret_cast<PieceStream*>(object)->body;
  parent_class->finalize(object);
}

inline void class_init(gpointer klass, gpointer) {
  parent_class = static_cast<GObjectClass*>(g_type_class_peek_parent(klass));
  static_cast<GObjectClass*>(klass)->finalize = finalize;
  auto* input = static_cast<GInputStreamClass*>(klass);
  input->read_fn = read_piece;
  input->read_async = read_piece_async;
  input->read_finish = read_piece_finish;
}

inline GType type() {
  static const GType registered =
      g_type_register_static_simple(G_TYPE_INPUT_STREAM, "KilnPieceStream", sizeof(GInputStreamClass), class_init,
                                    sizeof(PieceStream), nullptr, GTypeFlags{});
  return registered;
}

}  // namespace piece_stream_detail

// A stream that owns `body` and hands it out piece_size bytes at a time.
inline GInputStream* piece_stream_new(std::vector<std::byte> body) {
  auto* stream = static_cast<piece_stream_detail::PieceStream*>(g_object_new(piece_stream_detail::type(), nullptr));
  stream->body = new std::vector<std::byte>(std::move(body));
  return G_INPUT_STREAM(stream);
}

}  // namespace kiln::platform::gtk
