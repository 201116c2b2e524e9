// A small application over the GTK backend, for tests of what the backend
// itself does. It writes every window event to standard error as it arrives,
// and serves a few files of its own: "/" a plain page, "/large.bin" 6 MiB of
// known bytes and "/held" a page; the last two only once the page has called
// the own command "open_gate" (or the program ends), so a test can hold a
// request in the middle of being served. Its page tells the host it runs
// ("hello", then "hello_again" once that was answered); the process service's
// exit and restart are granted to local pages. Its window's background is
// #203040 until the page paints.
//   backend_probe [START]   START: an app path (default "/") or an http:// address
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "kiln/builder.hpp"
#include "kiln/fatal.hpp"
#include "process/process_service.hpp"

namespace {

constexpr std::size_t large_size = 6 << 20;

// The bytes of "/large.bin"; the test computes the same.
std::byte large_byte(std::size_t at) { return static_cast<std::byte>((at * 31 + (at >> 16)) & 0xff); }

constexpr std::string_view page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body><p id="text">probe page</p><textarea id="field"></textarea>
<script>
  const bridge = window.__KILN_INTERNALS__;
  if (bridge) bridge.invoke("hello").then(() => bridge.invoke("hello_again"));
</script></body></html>
)";

class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

Gate gate;

std::vector<std::byte> bytes_of(std::string_view text) {
  const auto bytes = std::as_bytes(std::span(text));
  return {bytes.begin(), bytes.end()};
}

class ProbeFiles final : public kiln::AssetProvider {
  static void hold(std::string_view key) {
    const std::string line = "held " + std::string(key) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    gate.wait();
  }

 public:
  std::optional<std::vector<std::byte>> get(std::string_view key) const override {
    if (key == "/index.html") return bytes_of(page);
    if (key == "/held.html") {
      hold(key);
      return bytes_of(page);
    }
    if (key == "/large.bin") {
      hold(key);
      std::vector<std::byte> body(large_size);
      for (std::size_t at = 0; at < body.size(); ++at) body[at] = large_byte(at);
      return body;
    }
    return std::nullopt;
  }
  std::vector<kiln::StoredAsset> list() const override { return {}; }
  std::vector<kiln::CspHash> script_hashes(std::string_view) const override { return {}; }
};

// Nothing stays held once the loop has ended.
class GateKeeper final : public kiln::Service {
 public:
  bool invoke(kiln::App&, std::string_view, kiln::Invocation&) override { return false; }
  void on_exit(kiln::App&, int) override { gate.open(); }
};

std::string describe(const kiln::WindowEvent& event) {
  using Kind = kiln::WindowEventKind;
  switch (event.kind) {
    case Kind::resized:
      return "resized " + std::to_string(event.size.width) + "x" + std::to_string(event.size.height);
    case Kind::moved:
      return "moved " + std::to_string(event.position.x) + "," + std::to_string(event.position.y);
    case Kind::focused:
      return "focused";
    case Kind::unfocused:
      return "unfocused";
    case Kind::scale_factor_changed:
      return "scale_factor_changed " + std::to_string(event.scale_factor);
    case Kind::close_requested:
      return "close_requested";
    case Kind::destroyed:
      return "destroyed";
  }
  return "?";
}

kiln::WindowAddress start_address() {
  const auto args = kiln::process_arguments();
  const std::string start = args.size() > 1 ? args[1] : "/";
  if (!start.starts_with("http")) return kiln::AppPath{start};
  auto address = kiln::parse_web_address(start);
  if (!address) kiln::fatal_stop("invalid start address", address.error().message);
  return *address;
}

kiln::AppContext probe_context() {
  kiln::WindowSettings window;
  window.label = "main";
  window.title = "backend probe";
  window.width = 640;
  window.height = 400;
  window.url = start_address();
  kiln::AppContext context;
  context.settings.identifier = "test.kiln.backend-probe";
  context.settings.app.windows.push_back(std::move(window));
  context.assets = std::make_unique<ProbeFiles>();
  kiln::CommandGrant local_main;
  local_main.windows.push_back(*kiln::LabelPattern::compile("main"));
  context.authority = kiln::CommandAuthority(
      kiln::CommandTable{{"plugin:process|exit", {local_main}}, {"plugin:process|restart", {local_main}}}, {});
  return context;
}

bool own_command(kiln::App&, kiln::Invocation& call) {
  if (call.command == "open_gate") {
    gate.open();
  } else if (call.command == "hello" || call.command == "hello_again") {
    const std::string line = "page called " + call.command + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } else {
    return false;
  }
  call.responder.resolve(nullptr);
  return true;
}

void probe_main() {
  kiln::Builder builder;
  builder.service("gate", std::make_unique<GateKeeper>())
      .service("process", std::make_unique<kiln::ProcessService>())
      .invoke_handler(own_command)
      .window_background({0x20, 0x30, 0x40, 0xff})
      .on_window_event([](kiln::App&, kiln::Window&, kiln::WindowEvent& event) {
        const std::string line = "window-event " + describe(event) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
      });
  kiln::Error error = std::move(builder).run(probe_context());
  kiln::fatal_stop("error while running the probe", error.message);
}

}  // namespace

int main(int argc, char** argv) { return kiln::start(argc, argv, probe_main); }
