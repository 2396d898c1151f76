// The CPU time an apply of a six-slot workspace costs beyond its own pauses: on the simulated
// desktop with virtual time, every pause is free, so the measured time is all the program's own
// work (the walk, the ranking, placement, verification, records and report).
//
// Run: build with -DVANTORY_BENCH=ON (Release), then `bench_WorkspaceApplyBench`.

#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "sim/DesktopFixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace vantory {
namespace {

void BM_ApplySixExistingWindows(benchmark::State& state) {
    DesktopFixture fx;
    auto& d = fx.desktop;
    WorkspaceGroup group;
    group.id = Uuid::random();
    group.name = "Six";
    group.gap = 8;
    group.outerPadding = 8;
    for (int i = 0; i < 6; ++i) {
        const std::string id = "com.example.App" + std::to_string(i);
        SimAppSpec app;
        app.bundleID = id;
        app.name = "App " + std::to_string(i);
        const Pid pid = d.addApplication(app);
        // A few windows each, so the ranking has something to choose from.
        for (int k = 0; k < 3; ++k) {
            SimWindowSpec w;
            w.title = "Document " + std::to_string(k);
            w.frame = Rect(40.0 * i + 10 * k, 40.0 * k, 500 + 20 * k, 400);
            d.addWindow(pid, w);
        }
        LayoutSlot slot;
        slot.id = Uuid::random();
        slot.bundleID = id;
        slot.appName = *app.name;
        slot.rect = {(i % 3) / 3.0, (i / 3) / 2.0, 1 / 3.0, 0.5};
        group.slots.push_back(slot);
    }
    const auto root = std::filesystem::temp_directory_path() / "vantory-apply-bench";
    VantoryStore store({fx.scheduler, d, d, root, {}});
    WindowEngine engine(store, fx.ports());
    int reports = 0;
    for (auto _ : state) {
        engine.applyGroup(group, std::nullopt, false,
                          [&](const WorkspaceApplyReport& r) { reports += r.tiledCount == 6; });
        fx.scheduler.advanceUntilIdle();
        d.clearEventLog();
    }
    if (reports != static_cast<int>(state.iterations())) state.SkipWithError("a window was missed");
    std::filesystem::remove_all(root);
}

BENCHMARK(BM_ApplySixExistingWindows)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantory
