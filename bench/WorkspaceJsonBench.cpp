/*
 * Measures how fast a list of 200 workspace groups is turned into JSON and read back. Both
 * benchmarks build the same kind of list before their timed loop, so generating it isn't measured.
 * Decoding parses one body encoded up front, while encoding makes a new body on each pass. Both
 * report throughput in bytes of JSON, which lets the two directions be compared.
 */
#include "core/DefaultWorkspaces.h"
#include "core/WorkspaceJson.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vantory;

constexpr int kGroupCount = 200;

// 200 groups built from the built-in workspaces, varied so that no two are alike: names and
// numbers change, and every other slot carries terminal or browser texts with slashes.
std::vector<WorkspaceGroup> sampleGroups() {
    std::vector<WorkspaceGroup> groups;
    groups.reserve(kGroupCount);
    // Each pass copies the built-in groups once more, so the loop ends only if there is at least
    // one; the inner check cuts the last pass at exactly 200.
    for (int i = 0; groups.size() < kGroupCount; ++i) {
        for (WorkspaceGroup g : DefaultWorkspaces::groups()) {
            if (groups.size() == kGroupCount) break;
            // The group's index drives the variation: n = 20 gives gap 7, padding 3.0 and sticky
            // true.
            const int n = static_cast<int>(groups.size());
            g.name += " " + std::to_string(n);
            g.gap = n % 13;
            g.outerPadding = 0.5 * (n % 7);
            g.isSticky = n % 3 != 0;
            for (std::size_t s = 0; s < g.slots.size(); ++s) {
                LayoutSlot& slot = g.slots[s];
                // Only ever shrinks the width, by at most 1.6% (n % 17 = 16).
                slot.rect.width *= 1.0 - 0.001 * (n % 17);
                slot.minWidth += n;
                // Neighbouring slots alternate, and so does the first slot of successive groups:
                // in group 3, slot 0 gets the browser texts and slot 1 the terminal ones.
                if ((n + s) % 2 == 0) {
                    slot.workingDirectory = "~/src/project-" + std::to_string(n);
                    // The line break has to be escaped in JSON, so this text exercises that path
                    // too.
                    slot.startupCommand = "git pull\nmake -j8 test";
                    slot.preferredWindowTitle = "Caf\u00E9 \u00B7 " + std::to_string(i);
                } else {
                    slot.browserProfileDirectory = "Profile " + std::to_string(n % 4);
                    slot.browserProfileName = "Work";
                    slot.startupURL = "https://example.com/board/" + std::to_string(n);
                }
            }
            groups.push_back(std::move(g));
        }
    }
    return groups;
}

void BM_DecodeWorkspaces(benchmark::State& state) {
    const std::string body = *encodeWorkspaces(sampleGroups());
    for (auto _ : state) {
        auto groups = decodeWorkspaces(body);
        benchmark::DoNotOptimize(groups);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["bodyBytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_DecodeWorkspaces);

void BM_EncodeWorkspaces(benchmark::State& state) {
    const auto groups = sampleGroups();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto body = encodeWorkspaces(groups);
        // The input never changes, so the last size stands for every iteration in the throughput
        // below.
        bytes = body->size();
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeWorkspaces);

} // namespace
