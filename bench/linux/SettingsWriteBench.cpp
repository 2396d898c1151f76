// What a changed setting costs the main thread now that each write reads the file, puts this
// instance's changes over it and replaces it under the lock: the change is handed to the
// background writer (main_thread_ms), beside the merged write itself, which is what the main
// thread would wait for if it wrote at once (merged_write_ms). Both are measured in one run.
//
// Run: build with -DVANTORY_BENCH=ON (Release), then `bench_SettingsWriteBench`.

#include "linux/JsonSettings.h"
#include "tests/support/DeferredScheduler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void BM_ToggleOneSetting(benchmark::State& state) {
    char pattern[] = "/tmp/vantory-settings-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path file = root / "Vantory" / "settings.json";
    fs::create_directories(file.parent_path());
    {
        // Another instance's settings, and keys of later versions, in the file already.
        std::ofstream out(file);
        out << "{";
        for (int i = 0; i < state.range(0); ++i)
            out << (i ? "," : "") << "\"key" << i << "\": \"value " << i << "\"";
        out << "}";
    }
    {
        DeferredScheduler scheduler;
        JsonSettings settings(file);
        settings.writeInBackground(scheduler);
        double ours = 0, merged = 0;
        bool on = false;
        for (auto _ : state) {
            const auto began = Clock::now();
            settings.setBool("hapticsEnabled", on = !on);
            const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
            state.SetIterationTime(seconds);
            ours += seconds;
            const auto writeBegan = Clock::now();
            scheduler.runBackground(); // the merged write, here timed on this thread
            merged += std::chrono::duration<double>(Clock::now() - writeBegan).count();
        }
        const double n = double(state.iterations());
        state.counters["main_thread_ms"] = 1000 * ours / n;
        state.counters["merged_write_ms"] = 1000 * merged / n;
        state.counters["merged_over_ours"] = merged / ours;
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ToggleOneSetting)->Arg(10)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantory
