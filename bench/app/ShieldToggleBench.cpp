// What a Meeting Shield toggle costs the main thread, now that its record (written with a flush
// to the disk before the shield acts) is written in the background, beside what the same record
// costs when written on the calling thread (the way the engage wrote it before). Both are
// measured in one run, engage and release alike, with 30 applications to hide.
//
// Run: build with -DVANTORY_BENCH=ON (Release), then `bench_ShieldToggleBench`.

#include "app/TacticalActionsEngine.h"
#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "bench/app/ThreadedScheduler.h"
#include "core/MeetingShieldState.h"
#include "linux/LinuxFileTree.h"
#include "port/AtomicFile.h"
#include "sim/SimulatedAgentFolderWatch.h"
#include "sim/SimulatedAudioInput.h"
#include "sim/SimulatedDesktop.h"
#include "sim/SimulatedPacking.h"
#include "sim/SimulatedProcessStartTimes.h"
#include "sim/SimulatedTacticalOverlays.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void BM_ShieldToggle(benchmark::State& state) {
    char pattern[] = "/tmp/vantory-shield-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    {
        bench::ThreadedScheduler scheduler;
        SimulatedDesktop desktop{scheduler};
        desktop.setOwnPid(desktop.addApplication({"com.vantory.Pivora", "Pivora"}));
        for (int i = 0; i < 30; ++i)
            desktop.addApplication({"org.example.app" + std::to_string(i), "App"});
        SimulatedAudioInput audio;
        audio.addDevice("mic");
        audio.setDefaultDevice("mic");
        SimulatedProcessStartTimes startTimes;
        SimulatedImageCodec codec;
        SimulatedArchiver archiver;
        SimulatedFileReveal reveal;
        SimulatedOpenPanel openPanel{scheduler};
        SimulatedAgentFolderWatch folderWatch;
        LinuxFileTree agentFiles;
        SimulatedTacticalPanels panels;
        SimulatedCompositing compositing;
        SimulatedRegionCapture regionCapture{scheduler};
        SimulatedPasteboard pasteboard;
        SimulatedSavePanel savePanel{scheduler};
        VantoryStore store{VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}}};
        WindowEngine windowEngine{store, desktop.ports()};
        TacticalActionsEngine engine{
            store,
            windowEngine,
            TacticalActionsServices{scheduler, desktop, desktop, desktop, audio, startTimes, codec,
                                    archiver, reveal, openPanel, folderWatch, agentFiles,
                                    root / "home"},
            TacticalOverlayServices{desktop, panels, compositing, regionCapture, pasteboard,
                                    savePanel},
            [](const fs::path&, WallTime) { return std::vector<AgentSessionInfo>{}; },
            [](const WorkspaceGroup&) {}};
        int toasts = 0;
        engine.onToast = [&toasts](const ActionToastPayload&) { ++toasts; };
        engine.setRecordFolder(root / "Vantory");
        // The display's record is this run's before the first toggle.
        engine.toggleMeetingShield();
        engine.toggleMeetingShield();
        scheduler.waitForWorker();
        scheduler.drain();

        const fs::path peerFile = root / "peer.json";
        double ours = 0, peer = 0;
        for (auto _ : state) {
            // The main thread's share: the press, then each hand-back from the background,
            // until the toggle's toast.
            const int before = toasts;
            auto began = Clock::now();
            engine.toggleMeetingShield();
            double seconds = std::chrono::duration<double>(Clock::now() - began).count();
            while (toasts == before) {
                scheduler.waitForWorker();
                began = Clock::now();
                scheduler.drain();
                seconds += std::chrono::duration<double>(Clock::now() - began).count();
            }
            state.SetIterationTime(seconds);
            ours += seconds;
            // The same record written on the calling thread.
            const auto peerBegan = Clock::now();
            ShieldUndoRecord record;
            for (const auto& app : desktop.runningApplications())
                if (app.bundleID) record.apps.push_back({app.pid, *app.bundleID, 1234567});
            benchmark::DoNotOptimize(
                writeFileAtomically(peerFile, encodeShieldUndoRecord(record), 0600));
            peer += std::chrono::duration<double>(Clock::now() - peerBegan).count();
        }
        const double n = double(state.iterations());
        state.counters["main_thread_ms"] = 1000 * ours / n;
        state.counters["record_on_calling_thread_ms"] = 1000 * peer / n;
        state.counters["calling_thread_over_ours"] = peer / ours;
        engine.finishShieldSteps();
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ShieldToggle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
} // namespace vantory
