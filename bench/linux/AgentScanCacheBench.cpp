// A scan of a heavy user's home when nothing changed since the previous scan, through the
// inotify watch, beside a full scan of the same home. Each checks its answer first.

#include "app/CachedAgentScan.h"
#include "core/AgentLogScanner.h"
#include "linux/InotifyAgentFolderWatch.h"
#include "linux/LinuxFileTree.h"

#include "tests/support/HeavyAgentHome.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vantory;
using namespace vantory::agenthome;

namespace {

// One fixed time for generating the home and for every scan, so the expected sessions don't depend
// on when the benchmark runs.
const Date kNow = Date(std::chrono::seconds(1'893'456'000));

// The folder must stay declared before the home: members initialize in declaration order, and the
// home is generated inside the folder's path.
struct BuiltHome {
    TempFolder folder;
    HeavyAgentHome home{buildHeavyAgentHome(folder.path(), kNow, HeavyAgentHomeSpec::heavy())};
};

// Built on the first call and then shared by both benchmarks, so neither may change the files.
BuiltHome& builtHome() {
    static auto home = std::make_unique<BuiltHome>();
    return *home;
}

void BM_FullScan(benchmark::State& state) {
    LinuxFileTree files;
    auto& built = builtHome();
    if (AgentLogScanner::scan(files, built.folder.path(), kNow) != built.home.expected) {
        state.SkipWithError("scan differs from the generated home's expectation");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(AgentLogScanner::scan(files, built.folder.path(), kNow));
}

void BM_UnchangedScan(benchmark::State& state) {
    LinuxFileTree files;
    auto& built = builtHome();
    InotifyAgentFolderWatch watch;
    CachedAgentScan cache(watch, files);
    // Fills the cache before timing starts, so the loop meets only an unchanged home.
    if (cache.scan(built.folder.path(), kNow) != built.home.expected) {
        state.SkipWithError("first cached scan differs from the expectation");
        return;
    }
    // Read after that first scan, so any later increase means the source was scanned again.
    const auto fullScans = cache.sourceScans();
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.scan(built.folder.path(), kNow));
    // Checked after the loop to keep it out of the timing. The counter is compared first, before
    // the extra cached scan, and the result must also equal a fresh full scan.
    if (cache.sourceScans() != fullScans ||
        cache.scan(built.folder.path(), kNow) !=
            AgentLogScanner::scan(files, built.folder.path(), kNow))
        state.SkipWithError("an unchanged home was scanned again or differs from a full scan");
    state.counters["watches"] = static_cast<double>(watch.watchCount());
}

} // namespace

BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedScan)->Unit(benchmark::kMillisecond);
