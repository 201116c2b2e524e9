// The start-up floor: one undecorated 1200x650 window whose web view shows our
// start page, served out of memory from a custom scheme. Nothing else, so the
// distance between it and our host is what the host adds.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

extern "C" const char bare_start_page_html[];
extern "C" const char bare_start_page_html_end[];

namespace {

void serve_start_page(WebKitURISchemeRequest* request, gpointer) {
  const gssize size = bare_start_page_html_end - bare_start_page_html;
  GInputStream* stream = g_memory_input_stream_new_from_data(bare_start_page_html, size, nullptr);
  webkit_uri_scheme_request_finish(request, stream, size, "text/html");
  g_object_unref(stream);
}

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve_start_page, nullptr, nullptr);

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
