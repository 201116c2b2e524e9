// Round-trip benchmark host: a kiln application with one window "main" whose
// embedded page measures calls through the framework's bridge, both into a
// granted service command and into the program's own commands, and times
// events the host emits. The page reports to the driver at ?port= itself.
//   ipc_bench_host PORT [CALLS]
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiln/assets.hpp"
#include "kiln/authority.hpp"
#include "kiln/builder.hpp"
#include "kiln/fatal.hpp"
#include "kiln/service.hpp"

extern "C" const char ipc_bench_page_html[];
extern "C" const char ipc_bench_page_html_end[];

namespace {

constexpr std::string_view page_key = "/bench.html";
constexpr std::string_view tick_event = "bench-tick";

class BenchPage final : public kiln::AssetProvider {
 public:
  std::optional<std::vector<std::byte>> get(std::string_view key) const override {
    if (key != page_key) return std::nullopt;
    const auto page = bytes();
    return std::vector<std::byte>(page.begin(), page.end());
  }

  std::vector<kiln::StoredAsset> list() const override { return {{page_key, bytes()}}; }

  std::vector<kiln::CspHash> script_hashes(std::string_view) const override { return {}; }

 private:
  static std::span<const std::byte> bytes() {
    return {reinterpret_cast<const std::byte*>(ipc_bench_page_html),
            static_cast<std::size_t>(ipc_bench_page_html_end - ipc_bench_page_html)};
  }
};

// The cheapest service command there is, so the figure is the bridge's own.
class PingService final : public kiln::Service {
 public:
  bool invoke(kiln::App&, std::string_view command, kiln::Invocation& call) override {
    if (command != "ping") return false;
    call.responder.resolve(nullptr);
    return true;
  }
};

bool own_command(kiln::App& app, kiln::Invocation& call) {
  if (call.command == "own_ping") {
    call.responder.resolve(nullptr);
    return true;
  }
  // Answers before it emits, so the page has the answer out of the way when
  // it times the events.
  if (call.command == "fire") {
    const auto count = call.args.is_object() ? call.args.value("count", std::uint64_t{0}) : std::uint64_t{0};
    call.responder.resolve(nullptr);
    for (std::uint64_t i = 0; i < count; ++i) {
      if (auto sent = app.emit(tick_event, nlohmann::json{{"i", i}}); !sent) {
        std::fprintf(stderr, "emit failed: %s\n", sent.error().message.c_str());
        break;
      }
    }
    return true;
  }
  if (call.command == "done") {
    call.responder.resolve(nullptr);
    app.exit(0);
    return true;
  }
  return false;
}

kiln::CommandGrant main_window_grant() {
  auto main_window = kiln::LabelPattern::compile("main");
  if (!main_window) kiln::fatal_stop("invalid window pattern", main_window.error().message);
  kiln::CommandGrant grant;
  grant.context = kiln::CommandGrant::Context::local;
  grant.windows.push_back(std::move(*main_window));
  return grant;
}

kiln::AppContext bench_context(const std::string& query) {
  kiln::WindowSettings window;
  window.label = "main";
  window.title = "ipc bench";
  window.width = 640;
  window.height = 400;
  window.url = kiln::AppPath{"/bench.html?" + query};

  const auto grant = main_window_grant();
  kiln::CommandTable allowed;
  allowed["plugin:bench|ping"].push_back(grant);
  allowed["plugin:event|listen"].push_back(grant);
  allowed["plugin:event|unlisten"].push_back(grant);

  kiln::AppContext context;
  context.settings.identifier = "bench.kiln.ipc";
  context.settings.app.windows.push_back(std::move(window));
  context.assets = std::make_unique<BenchPage>();
  context.authority = kiln::CommandAuthority(std::move(allowed), {});
  return context;
}

bool is_count(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 && value <= 1'000'000;
}

// "port=P" or "port=P&calls=N", checked so the page address stays plain.
std::string page_query() {
  const auto args = kiln::process_arguments();
  if (args.size() < 2 || args.size() > 3 || !is_count(args[1]) || (args.size() == 3 && !is_count(args[2]))) {
    std::fprintf(stderr, "usage: ipc_bench_host PORT [CALLS]\n");
    std::exit(2);
  }
  std::string query = "port=" + args[1];
  if (args.size() == 3) query += "&calls=" + args[2];
  return query;
}

void bench_main() {
  const std::string query = page_query();
  kiln::Builder builder;
  builder.service("bench", std::make_unique<PingService>()).invoke_handler(own_command);
  kiln::Error error = std::move(builder).run(bench_context(query));
  kiln::fatal_stop("error while running the benchmark host", error.message);
}

}  // namespace

int main(int argc, char** argv) { return kiln::start(argc, argv, bench_main); }
