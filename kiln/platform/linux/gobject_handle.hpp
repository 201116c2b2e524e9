/*
 * Smart-pointer aliases release a GObject reference or free a GError when they go out of scope,
 * and message_of gives printable text even for a null error.
 */
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace kiln::platform::linux_os {

// Owns one reference to a GObject.
struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using ObjectHandle = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, ErrorFree>;

inline std::string message_of(const GError* error) {
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string("unknown error");
}

}  // namespace kiln::platform::linux_os
