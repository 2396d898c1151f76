// The ring is rebuilt on every read of the store's slice list and the hit test runs on every
// pointer move while the wheel is open; both should stay far below a frame.

#include "core/WheelGeometry.h"
#include "core/WheelRingBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace vantory;

namespace {

LayoutSlot slot(const char* appName, const char* bundleID) {
    LayoutSlot s;
    s.id = Uuid::random();
    s.bundleID = bundleID;
    s.appName = appName;
    s.rect = {0, 0, 0.5, 0.5};
    return s;
}

// Eight saved workspaces of two to four slots, with terminal and browser sessions in some.
std::vector<WorkspaceGroup> realisticGroups() {
    std::vector<WorkspaceGroup> groups;
    for (int i = 0; i < 8; ++i) {
        WorkspaceGroup g;
        g.id = Uuid::random();
        g.name = "Workspace " + std::to_string(i);
        g.symbolName = "square.grid.2x2";
        g.accentHex = "#38BDF8";
        auto term = slot("Terminal", "com.apple.Terminal");
        term.workingDirectory = "~/src/project-" + std::to_string(i);
        term.startupCommand = "npm run dev";
        auto browser = slot("Google Chrome", "com.google.Chrome");
        browser.browserProfileDirectory = "Profile 1";
        browser.browserProfileName = "Work";
        browser.startupURL = "https://example.com/dashboard";
        g.slots = {term, browser, slot("Notes", "com.apple.Notes")};
        if (i % 2) g.slots.push_back(slot("Slack", "com.tinyspeck.slackmacgap"));
        groups.push_back(std::move(g));
    }
    return groups;
}

std::vector<AgentSessionInfo> realisticSessions() {
    std::vector<AgentSessionInfo> sessions;
    const CodingAgentStatus statuses[] = {CodingAgentStatus::needsInput, CodingAgentStatus::working,
                                          CodingAgentStatus::finished, CodingAgentStatus::idle};
    for (int i = 0; i < 24; ++i)
        sessions.push_back({"session-" + std::to_string(i),
                            CodingAgentKind::claudeCode,
                            "project-" + std::to_string(i),
                            "",
                            statuses[i % 4],
                            {}});
    return sessions;
}

void BM_WorkspaceRing(benchmark::State& state) {
    const auto groups = realisticGroups();
    const auto sessions = realisticSessions();
    const std::optional<Uuid> sticky = groups[2].id;
    for (auto _ : state)
        benchmark::DoNotOptimize(WheelRingBuilder::slices(WheelRing::workspaces, groups, sticky,
                                                          false, false, 0, false, sessions));
}
BENCHMARK(BM_WorkspaceRing);

void BM_TacticalRing(benchmark::State& state) {
    const auto groups = realisticGroups();
    const auto sessions = realisticSessions();
    for (auto _ : state)
        benchmark::DoNotOptimize(WheelRingBuilder::slices(WheelRing::tactical, groups, {}, true,
                                                          false, 2, true, sessions));
}
BENCHMARK(BM_TacticalRing);

// A pointer circling the wheel outside the dead zone, carrying the previous selection along as
// the panel does.
void BM_HitTest(benchmark::State& state) {
    const WheelGeometry geometry{6, 52, 232, 4};
    std::vector<Point> path;
    for (int i = 0; i < 360; ++i) {
        const double a = i * std::numbers::pi / 180;
        path.push_back({120 * std::cos(a), 120 * std::sin(a)});
    }
    std::optional<std::int64_t> previous;
    std::size_t i = 0;
    for (auto _ : state) {
        previous = geometry.sliceIndex(path[i], previous);
        benchmark::DoNotOptimize(previous);
        i = (i + 1) % path.size();
    }
}
BENCHMARK(BM_HitTest);

} // namespace
