#include "core/LayoutResolver.h"

#include <benchmark/benchmark.h>

using namespace vantory;

namespace {

// Six slots: a main column and a 2 × 2 grid beside a narrow side column, as a large workspace has.
WorkspaceGroup sixSlotGroup() {
    const NormalizedRect rects[] = {{0, 0, 0.4, 1},         {0.4, 0, 0.22, 0.5},
                                    {0.62, 0, 0.22, 0.5},   {0.4, 0.5, 0.22, 0.5},
                                    {0.62, 0.5, 0.22, 0.5}, {0.84, 0, 0.16, 1}};
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.gap = 8;
    g.outerPadding = 8;
    for (const auto& r : rects) {
        LayoutSlot s;
        s.id = Uuid::random();
        s.bundleID = "org.example.app";
        s.appName = "App";
        s.rect = r;
        s.minWidth = 240;
        s.minHeight = 180;
        g.slots.push_back(s);
    }
    return g;
}

const Rect kUsable{0, 25, 2560, 1415};

void BM_Frames(benchmark::State& state) {
    const WorkspaceGroup g = sixSlotGroup();
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutResolver::frames(g, kUsable));
}
BENCHMARK(BM_Frames);

// The common case: a group without overlaps passes through.
void BM_RepairLayoutUntouched(benchmark::State& state) {
    const WorkspaceGroup g = sixSlotGroup();
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutResolver::repairLayout(g));
}
BENCHMARK(BM_RepairLayoutUntouched);

// Every slot stacked on the first: the full re-tile.
void BM_RepairLayoutRetile(benchmark::State& state) {
    WorkspaceGroup g = sixSlotGroup();
    for (auto& s : g.slots)
        s.rect = {0, 0, 1, 0.8};
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutResolver::repairLayout(g));
}
BENCHMARK(BM_RepairLayoutRetile);

// Two windows kept a larger size, so both the width and the height passes have work to do.
void BM_FramesRespectingMinimumSizes(benchmark::State& state) {
    const WorkspaceGroup g = sixSlotGroup();
    const FrameMap targets = LayoutResolver::frames(g, kUsable);
    FrameMap actual;
    Rect wide = targets.at(g.slots[1].id);
    wide.width += 150;
    actual[g.slots[1].id] = wide;
    Rect tall = targets.at(g.slots[3].id);
    tall.height += 120;
    actual[g.slots[3].id] = tall;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            LayoutResolver::framesRespectingMinimumSizes(g, targets, actual, kUsable));
    }
}
BENCHMARK(BM_FramesRespectingMinimumSizes);

} // namespace
