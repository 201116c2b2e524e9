// Serving-throughput benchmark host: a kiln application with one window
// "main" over the embedded table of the benchmark export (bench/embedded's
// generated files plus the measuring page), served as the host serves its
// interface: a fresh decode per request, no page policy. The page times
// fetches from this scheme against the driver's loopback server and posts the
// figures to the driver at ?port= itself.
//   scheme_bench PORT [ROUNDS]
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "kiln/builder.hpp"
#include "kiln/embedded_assets.hpp"
#include "kiln/fatal.hpp"

extern const kiln::EmbeddedAssetTable scheme_bench_files;
extern const kiln::ScriptHashTable scheme_bench_hashes;

namespace {

kiln::AppContext bench_context(const std::string& query) {
  kiln::WindowSettings window;
  window.label = "main";
  window.title = "scheme bench";
  window.width = 640;
  window.height = 400;
  window.url = kiln::AppPath{"/scheme_bench.html?" + query};

  // No policy: the page may fetch from the driver's loopback server.
  kiln::AppContext context;
  context.settings.identifier = "bench.kiln.scheme";
  context.settings.app.windows.push_back(std::move(window));
  context.assets = kiln::make_embedded_assets(scheme_bench_files, scheme_bench_hashes);
  return context;
}

bool is_count(std::string_view text, unsigned most) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 && value <= most;
}

// "port=P" or "port=P&rounds=N", checked so the page address stays plain.
std::string page_query() {
  const auto args = kiln::process_arguments();
  if (args.size() < 2 || args.size() > 3 || !is_count(args[1], 65535) ||
      (args.size() == 3 && !is_count(args[2], 10'000))) {
    std::fprintf(stderr, "usage: scheme_bench PORT [ROUNDS]\n");
    std::exit(2);
  }
  std::string query = "port=" + args[1];
  if (args.size() == 3) query += "&rounds=" + args[2];
  return query;
}

void bench_main() {
  const std::string query = page_query();
  kiln::Builder builder;
  kiln::Error error = std::move(builder).run(bench_context(query));
  kiln::fatal_stop("error while running the benchmark host", error.message);
}

}  // namespace

int main(int argc, char** argv) { return kiln::start(argc, argv, bench_main); }
