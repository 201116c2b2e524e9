// The start-up floor: one undecorated 1200x650 window whose web view shows our
// interface's splash page from a custom scheme. It serves the table our host
// embeds, decoded per request on the main thread by the same provider, as the
// host does. Nothing else: no bridge, no runtime, no page policy, so the
// distance between it and our host is what the host adds.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiln/embedded_assets.hpp"

// Generated at build time from the interface's export, like the host's table.
extern const kiln::EmbeddedAssetTable bare_files;
extern const kiln::ScriptHashTable bare_hashes;

namespace {

struct NamedType {
  std::string_view extension;
  const char* type;
};

// Every kind of file the export holds.
constexpr NamedType types_by_extension[] = {
    {".html", "text/html"},  {".js", "text/javascript"}, {".css", "text/css"},
    {".woff2", "font/woff2"}, {".woff", "font/woff"},      {".png", "image/png"},
};

const char* media_type(std::string_view key) {
  for (const auto& [extension, type] : types_by_extension)
    if (key.ends_with(extension)) return type;
  return "application/octet-stream";
}

struct FoundFile {
  std::string key;
  std::vector<std::byte> bytes;
};

// The file asked for, else the page of that name: "/splash" is "/splash.html".
std::optional<FoundFile> find_file(const kiln::AssetProvider& files, std::string_view path) {
  for (std::string key : {std::string(path), std::string(path) + ".html"})
    if (auto bytes = files.get(key)) return FoundFile{.key = std::move(key), .bytes = std::move(*bytes)};
  return std::nullopt;
}

void finish(WebKitURISchemeRequest* request, std::vector<std::byte> body, const char* type) {
  auto* owned = new std::vector<std::byte>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer b) { delete static_cast<std::vector<std::byte>*>(b); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), type);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_file(WebKitURISchemeRequest* request, gpointer files) {
  auto found = find_file(*static_cast<const kiln::AssetProvider*>(files), webkit_uri_scheme_request_get_path(request));
  if (!found) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not in the export");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish(request, std::move(found->bytes), media_type(found->key));
}

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const auto files = kiln::make_embedded_assets(bare_files, bare_hashes);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve_file, files.get(), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 650);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, quit, nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/splash");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
