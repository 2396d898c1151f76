// Warm scans of a heavy user's home and of one ten times smaller. The "coreShareEvery4s" counter
// is the CPU time of one scan divided by the 4-second interval at which the tactical engine scans.

#include "core/AgentLogScanner.h"
#include "linux/LinuxFileTree.h"

#include "tests/support/HeavyAgentHome.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vantory;
using namespace vantory::agenthome;

namespace {

const Date kNow = Date(std::chrono::seconds(1'893'456'000));

struct BuiltHome {
    TempFolder folder;
    HeavyAgentHome home;
    explicit BuiltHome(const HeavyAgentHomeSpec& spec)
        : home(buildHeavyAgentHome(folder.path(), kNow, spec)) {}
};

// Built once per size and removed when the program ends.
BuiltHome& builtHome(bool heavy) {
    static std::unique_ptr<BuiltHome> homes[2];
    auto& slot = homes[heavy ? 1 : 0];
    if (!slot)
        slot = std::make_unique<BuiltHome>(heavy ? HeavyAgentHomeSpec::heavy()
                                                 : HeavyAgentHomeSpec::tenthSize());
    return *slot;
}

void BM_WarmScan(benchmark::State& state) {
    auto& built = builtHome(state.range(0) == 1);
    LinuxFileTree files;
    // The first scan warms the caches and checks the answer.
    if (AgentLogScanner::scan(files, built.folder.path(), kNow) != built.home.expected) {
        state.SkipWithError("scan differs from the generated home's expectation");
        return;
    }
    for (auto _ : state) {
        auto sessions = AgentLogScanner::scan(files, built.folder.path(), kNow);
        benchmark::DoNotOptimize(sessions);
    }
    state.counters["sessions"] = static_cast<double>(built.home.expected.size());
    state.counters["files"] = static_cast<double>(built.home.fileCount);
    state.counters["folders"] = static_cast<double>(built.home.folderCount);
    state.counters["coreShareEvery4s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 4.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_WarmScan)->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
