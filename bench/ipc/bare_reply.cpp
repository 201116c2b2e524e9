// The floor for page-to-host calls: a bare WebKitGTK window whose page talks
// to a script message handler with reply in its own (main) script world, and
// the handler answers at once. It runs the same measuring page as our host,
// served out of memory from a custom scheme.
//   bare_reply PORT [CALLS]
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <string>

// The page is linked in as bytes between these two symbols; its size is their difference, and no
// terminator is relied on.
extern "C" const char ipc_bench_bare_page_html[];
extern "C" const char ipc_bench_bare_page_html_end[];

namespace {

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const gssize size = ipc_bench_bare_page_html_end - ipc_bench_bare_page_html;
  // The null destroy function leaves the static bytes unfreed.
  GInputStream* stream = g_memory_input_stream_new_from_data(ipc_bench_bare_page_html, size, nullptr);
  webkit_uri_scheme_request_finish(request, stream, size, "text/html");
  g_object_unref(stream);
}

// Replies null at once; returning TRUE tells WebKit this handler took the reply.
gboolean answer_ping(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// The page's final "bare_done" message ends the main loop, so the process returns 0.
void finished(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { gtk_main_quit(); }

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Accepts one to six ASCII digits and nothing else, so only digits reach the page address; the
// port's numeric range is not checked.
bool is_number(const char* text) {
  const std::string digits(text);
  return !digits.empty() && digits.size() <= 6 && digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || !is_number(argv[1]) || (argc == 3 && !is_number(argv[2]))) {
    std::fprintf(stderr, "usage: bare_reply PORT [CALLS]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve_page, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The null world name puts the handler in the page's main script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(answer_ping), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bare_done");
  g_signal_connect(content, "script-message-received::bare_done", G_CALLBACK(finished), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ipc bench");
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 400);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // SIGTERM ends the main loop, and returning G_SOURCE_REMOVE removes this source.
  g_unix_signal_add(SIGTERM, quit, nullptr);

  // The page reads the port and the optional call count from this query.
  std::string address = std::string("bare://localhost/bench.html?port=") + argv[1];
  if (argc == 3) address += std::string("&calls=") + argv[2];
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
