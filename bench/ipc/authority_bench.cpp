// The access test every service call passes, over the program's own command
// table: a granted call, a name the table lacks, and a granted name asked for
// from a window the grant does not cover.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/generated_context.hpp"
#include "kiln/authority.hpp"

namespace {

constexpr std::string_view granted_name = "plugin:window|inner_size";
constexpr std::string_view unknown_name = "plugin:fs|read_text_file";

const kiln::CommandAuthority& authority() {
  static const kiln::AppContext context = zt::generated_context();
  return context.authority;
}

kiln::CallOrigin from_window(std::string_view label) {
  return {.window_label = label, .webview_label = label, .local = true, .page_url = "kiln://localhost/splash"};
}

// Times one name from one window; `granted` says what the answer must be.
void time_test(benchmark::State& state, std::string_view name, std::string_view window, bool granted) {
  const auto& table = authority();
  const auto origin = from_window(window);
  if (table.test(name, origin).has_value() != granted) {
    state.SkipWithError("the command table does not answer as this case expects");
    return;
  }
  for (auto _ : state) {
    auto answer = table.test(name, origin);
    benchmark::DoNotOptimize(answer);
  }
  state.counters["names"] = static_cast<double>(table.allowed().size());
}

void granted(benchmark::State& state) { time_test(state, granted_name, "main", true); }
void refused_name(benchmark::State& state) { time_test(state, unknown_name, "main", false); }
void refused_window(benchmark::State& state) { time_test(state, granted_name, "other", false); }

// Every name of the table in turn, so the figure is not one lucky lookup.
void granted_each_name(benchmark::State& state) {
  const auto& table = authority();
  std::vector<std::string> names;
  for (const auto& entry : table.allowed()) names.push_back(entry.first);
  const auto origin = from_window("main");
  std::size_t next = 0;
  for (auto _ : state) {
    auto answer = table.test(names[next], origin);
    benchmark::DoNotOptimize(answer);
    if (++next == names.size()) next = 0;
  }
  state.counters["names"] = static_cast<double>(names.size());
}

BENCHMARK(granted);
BENCHMARK(granted_each_name);
BENCHMARK(refused_name);
BENCHMARK(refused_window);

}  // namespace

BENCHMARK_MAIN();
