// What an edit of one group costs the main thread with the store's background writer, beside
// what the same save costs when it encodes and writes the whole file on the calling thread (the
// way the store saved before), for files of 200, 2,000 and 20,000 groups. Both are measured in
// one run, so the ratio holds under the same load.
//
// Run: build with -DVANTORY_BENCH=ON (Release), then `bench_StoreSaveBench`.

#include "app/VantoryStore.h"
#include "bench/SampleGroups.h"
#include "bench/app/ThreadedScheduler.h"
#include "core/WorkspaceJson.h"
#include "port/AtomicFile.h"
#include "sim/SimulatedDesktop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void BM_EditOneGroup(benchmark::State& state) {
    char pattern[] = "/tmp/vantory-save-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const auto groups = bench::sampleGroups(int(state.range(0)));
    fs::create_directories(root / "Vantory");
    std::ofstream(root / "Vantory" / "workspaces.json", std::ios::binary)
        << *encodeWorkspaces(groups);
    {
        bench::ThreadedScheduler scheduler;
        SimulatedDesktop desktop{scheduler};
        VantoryStore store{VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}}};
        const fs::path peerFile = root / "peer.json";
        double ours = 0, peer = 0;
        int typed = 0;
        for (auto _ : state) {
            // A character typed into the name of the group in the middle of the list.
            auto edited = store.groups()[store.groups().size() / 2];
            edited.name += char('a' + typed++ % 26);
            const auto began = Clock::now();
            store.upsertGroup(edited);
            const auto saved = Clock::now();
            const double seconds = std::chrono::duration<double>(saved - began).count();
            state.SetIterationTime(seconds);
            ours += seconds;
            // The synchronous save of the same list.
            const auto peerBegan = Clock::now();
            auto body = encodeWorkspaces(store.groups());
            benchmark::DoNotOptimize(writeFileAtomically(peerFile, *body, 0600));
            peer += std::chrono::duration<double>(Clock::now() - peerBegan).count();
            scheduler.drain();
        }
        store.flush();
        const double n = double(state.iterations());
        state.counters["main_thread_ms"] = 1000 * ours / n;
        state.counters["synchronous_save_ms"] = 1000 * peer / n;
        state.counters["synchronous_over_ours"] = peer / ours;
    }
    fs::remove_all(root);
}
BENCHMARK(BM_EditOneGroup)
    ->ArgName("groups")
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantory
