// A minimal application whose setup hook fails, as a failing tray set-up
// would. Before failing, the hook reports on standard output what it finds of
// the window "main", so the test knows the window existed by then.
// With the argument "menu" the hook fails the way a tray set-up does when its
// menu cannot be created: the framework refuses a menu of two items "quit".
#include <cstdio>
#include <string_view>
#include <utility>

#include "kiln/builder.hpp"
#include "kiln/fatal.hpp"
#include "kiln/menu.hpp"
#include "probe_context.hpp"

namespace {

kiln::Result<> failing_setup(kiln::App& app) {
  kiln::Window* window = app.window("main");
  if (window == nullptr) {
    std::printf("window main: missing\n");
  } else {
    const auto title = window->title();
    const auto visible = window->is_visible();
    std::printf("window main: title %s, %s\n", title ? title->c_str() : "?",
                visible && *visible ? "visible" : "not visible");
  }
  const auto args = app.args();
  if (args.size() > 1 && args[1] == std::string_view("menu")) {
    const kiln::MenuItem quit{.id = "quit", .text = "Quit", .enabled = true, .accelerator = std::nullopt};
    auto menu = kiln::Menu::create({quit, quit});
    if (!menu) return std::unexpected(menu.error());
    return {};
  }
  return kiln::fail("tray menu unavailable");
}

void probe_main() {
  kiln::Builder builder;
  builder.setup(failing_setup);
  kiln::Error error = std::move(builder).run(probe_context("probe", "test.kiln.setup-failure-probe"));
  kiln::fatal_stop("error while running application", error.message);
}

}  // namespace

int main(int argc, char** argv) { return kiln::start(argc, argv, probe_main); }
