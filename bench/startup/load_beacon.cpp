// Preloaded (LD_PRELOAD) into the WebKitGTK programs of the start-up benchmark.
// Before a view's first navigation it adds a user script that, on the page's
// load event, fetches the URL in BENCH_LOAD_BEACON from the benchmark's loopback
// server. Every peer is then timed by the same event, and neither our program
// nor its page carries anything for the benchmark.
#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

namespace {

using LoadUri = void (*)(WebKitWebView*, const gchar*);

constexpr const char* beacon_mark = "bench-load-beacon";

// Only the program itself: its web and network processes must start as they
// would without the benchmark.
__attribute__((constructor)) void keep_out_of_child_processes() { unsetenv("LD_PRELOAD"); }

void add_beacon(WebKitWebView* view, const char* beacon_url) {
  const std::string script = std::string("addEventListener('load', () => { fetch('") + beacon_url +
                             "', {mode: 'no-cors', cache: 'no-store'}); }, {once: true});";
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), user_script);
  webkit_user_script_unref(user_script);
  g_object_set_data(G_OBJECT(view), beacon_mark, view);
}

}  // namespace

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static const auto real_load_uri = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  static const char* const beacon_url = std::getenv("BENCH_LOAD_BEACON");
  if (beacon_url != nullptr && g_object_get_data(G_OBJECT(view), beacon_mark) == nullptr) add_beacon(view, beacon_url);
  real_load_uri(view, uri);
}
