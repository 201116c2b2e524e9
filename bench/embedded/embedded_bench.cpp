// get() against libbrotli's one-shot decode of the same stream into a ready
// buffer, and the perfect-hash lookup against std::unordered_map, over an
// export generated at build time and embedded by the real tool.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_keys.hpp"
#include "kiln/embedded_assets.hpp"

// Defined in another translation unit linked into this benchmark; the provider and the direct
// lookups read the same table.
extern const kiln::EmbeddedAssetTable bench_embedded_assets;
extern const kiln::ScriptHashTable bench_script_hashes;

namespace {

// The function-local static builds the provider on first use only, so every get case shares it and
// its construction stays outside the timed loops.
const kiln::AssetProvider& provider() {
  static const auto assets = kiln::make_embedded_assets(bench_embedded_assets, bench_script_hashes);
  return *assets;
}

// Aborts rather than return a miss, so no case can quietly time a lookup that fails; size is the
// decoded length, data the stored bytes.
const kiln::EmbeddedEntry& entry(std::string_view key) {
  const kiln::EmbeddedEntry* found = kiln::find_entry(bench_embedded_assets, key);
  if (found == nullptr) std::abort();
  return *found;
}

void get(benchmark::State& state, std::string_view key) {
  const auto& assets = provider();
  for (auto _ : state) {
    auto bytes = assets.get(key);
    benchmark::DoNotOptimize(bytes);
  }
  // Counts decoded bytes per iteration, as one_shot does, so the two cases' throughput figures
  // compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(entry(key).size));
}

void one_shot(benchmark::State& state, std::string_view key) {
  const kiln::EmbeddedEntry& e = entry(key);
  // Allocated once at the decoded size outside the loop, so this case times only the decode into a
  // ready buffer.
  std::vector<std::uint8_t> out(e.size);
  for (auto _ : state) {
    // BrotliDecoderDecompress reads this as the buffer's capacity and overwrites it with the
    // length written, so it must be reset on every pass.
    std::size_t size = out.size();
    const auto result =
        BrotliDecoderDecompress(e.data.size(), reinterpret_cast<const std::uint8_t*>(e.data.data()), &size, out.data());
    // Marks the case as errored, so a broken stream is not reported as a valid time.
    if (result != BROTLI_DECODER_RESULT_SUCCESS) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
    // Keeps the compiler from treating the writes into out as dead.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(e.size));
}

// Both lookup cases use this same list, so they probe identical keys in identical order.
std::vector<std::string> lookup_keys() {
  std::vector<std::string> keys;
  for (const auto& e : bench_embedded_assets.entries) keys.emplace_back(e.key);
  std::ranges::sort(keys);  // not table order, and separate copies of the bytes
  return keys;
}

void lookup_perfect_hash(benchmark::State& state) {
  const auto keys = lookup_keys();
  std::size_t at = 0;
  for (auto _ : state) {
    const kiln::EmbeddedEntry* found = kiln::find_entry(bench_embedded_assets, keys[at]);
    benchmark::DoNotOptimize(found);
    // Cycles through every key, wrapping to the first after the last.
    if (++at == keys.size()) at = 0;
  }
}

void lookup_unordered_map(benchmark::State& state) {
  const auto keys = lookup_keys();
  std::unordered_map<std::string_view, const kiln::EmbeddedEntry*> map;
  // The map's keys view the table's own bytes, while lookups pass the sorted copies, so each
  // comparison reads two separate buffers.
  for (const auto& e : bench_embedded_assets.entries) map.emplace(e.key, &e);
  std::size_t at = 0;
  for (auto _ : state) {
    const auto found = map.find(keys[at]);
    benchmark::DoNotOptimize(found);
    if (++at == keys.size()) at = 0;
  }
}

// Registered as the "min" statistic, so a repeated case also reports its fastest repetition.
double fastest(const std::vector<double>& times) { return *std::ranges::min_element(times); }

// Prints each pair's ratio once all runs are in. With repetitions it uses the
// fastest repetition: on a shared machine noise only ever adds time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Keeps plain runs and the "min" aggregate only; because the map is keyed by run name, a
      // later run of the same name replaces an earlier one.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min") continue;
      times_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::pair<const char*, const char*> pairs[] = {
        {"get/image", "one_shot/image"},
        {"get/bundle", "one_shot/bundle"},
        {"get/page", "one_shot/page"},
        {"lookup/perfect_hash", "lookup/unordered_map"},
    };
    std::cout << "\nratios (first / second; the goal for get is <= 1.05):\n";
    for (const auto& [first, second] : pairs) {
      // A pair is skipped when either side did not run, e.g. when a filter left it out.
      if (!times_.contains(first) || !times_.contains(second)) continue;
      // A value above 1 means the first case is slower; for get, 1.04 would meet the goal.
      std::cout << "  " << first << " / " << second << " = " << times_[first] / times_[second] << "\n";
    }
  }

 private:
  std::map<std::string, double> times_;
};

// glibc hands freed blocks of several MB back to the kernel, so each get() of
// the image faults in fresh pages; a host can keep them with these settings.
void keep_freed_memory() {
  // Requests up to 32 MiB, the 6 MB image included, then come from the heap instead of their own
  // mapping, and up to 256 MiB of free heap top is kept rather than returned.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  // Looks for the flag only after the program name.
  const auto flag =
      std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--keep_freed_memory") == 0; });
  const bool keep = flag != argv + argc;
  if (keep) {
    keep_freed_memory();
    // Moves the flag to the end and drops it, so benchmark::Initialize never sees it and the
    // unrecognized-argument check does not reject it.
    std::rotate(flag, flag + 1, argv + argc);
    --argc;
  }
  // Any key is forwarded to the case function, and each case gets the "min" statistic.
  const auto add = [](const char* name, auto function, auto... key) {
    benchmark::RegisterBenchmark(name, function, key...)->ComputeStatistics("min", fastest);
  };
  add("get/image", get, bench::image_key);
  add("one_shot/image", one_shot, bench::image_key);
  add("get/bundle", get, bench::bundle_key);
  add("one_shot/bundle", one_shot, bench::bundle_key);
  add("get/page", get, bench::page_key);
  add("one_shot/page", one_shot, bench::page_key);
  add("lookup/perfect_hash", lookup_perfect_hash);
  add("lookup/unordered_map", lookup_unordered_map);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const kiln::EmbeddedEntry& bundle = entry(bench::bundle_key);
  std::cout << (keep ? "freed memory kept (--keep_freed_memory)" : "glibc malloc as it comes") << "\n";
  // Prints decoded over stored size, e.g. 1,024,000 bytes stored as 256,000 prints 4x.
  std::cout << "bundle: " << bundle.size << " bytes, stored " << bundle.data.size() << " ("
            << static_cast<double>(bundle.size) / static_cast<double>(bundle.data.size()) << "x)\n";
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
