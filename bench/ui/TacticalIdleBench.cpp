// The tactical engine left running on the Qt event loop over a heavy user's home that does not
// change: the process's CPU time over a stretch of idle (60 s; VANTORY_IDLE_SECONDS to change),
// with the cached scan the engine uses and, beside it, with a full scan every 4 s. Desktop
// services the idle engine never calls are simulated.

#include "app/TacticalActionsEngine.h"
#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "core/AgentLogScanner.h"
#include "linux/InotifyAgentFolderWatch.h"
#include "linux/LinuxFileTree.h"
#include "sim/SimulatedAudioInput.h"
#include "sim/SimulatedDesktop.h"
#include "sim/SimulatedPacking.h"
#include "sim/SimulatedProcessStartTimes.h"
#include "sim/SimulatedTacticalOverlays.h"
#include "ui/QtScheduler.h"

#include "tests/support/HeavyAgentHome.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <sys/resource.h>

using namespace vantory;
using namespace vantory::agenthome;

namespace {

// Adds user and system time over all threads of the process, so work moved off the main thread
// still counts. The total runs from process start, so only the difference of two readings is
// meaningful.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Dividing by 1e6 keeps the fraction: 1 s and 250,000 µs give 1.25.
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_IdleEngine(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // The function is entered once per argument, but a process may hold just one application
    // object. It keeps a reference to argc, hence the static arguments.
    static QCoreApplication app(argc, argv);
    static TempFolder folder;
    // The comma expression builds the home once and yields true, so both variants scan the same
    // files.
    static bool built = (buildHeavyAgentHome(folder.path(), std::chrono::system_clock::now(),
                                             HeavyAgentHomeSpec::heavy()),
                         true);
    (void)built;
    const char* env = std::getenv("VANTORY_IDLE_SECONDS");
    const double idleSeconds = env ? std::atof(env) : 60;
    const bool cached = state.range(0) == 1;

    for (auto _ : state) {
        // Locals are destroyed in reverse order: the engine, declared last, goes before the store,
        // scheduler and ports it was given.
        QtScheduler scheduler;
        SimulatedDesktop desktop(scheduler);
        SimulatedAudioInput audio;
        SimulatedProcessStartTimes startTimes;
        SimulatedImageCodec codec;
        SimulatedArchiver archiver;
        SimulatedFileReveal reveal;
        SimulatedOpenPanel openPanel(scheduler);
        SimulatedTacticalPanels panels;
        SimulatedCompositing compositing;
        SimulatedRegionCapture capture(scheduler);
        SimulatedPasteboard pasteboard;
        SimulatedSavePanel savePanel(scheduler);
        InotifyAgentFolderWatch watch;
        TempFolder support;
        VantoryStore store({scheduler, desktop, desktop, support.path(), {}});
        WindowEngine windowEngine(store, desktop.ports());
        LinuxFileTree files;
        // Left empty for the cached variant; otherwise the lambda holds files by reference, so
        // files must outlive the engine.
        AgentScan scan;
        if (!cached)
            scan = [&files](const std::filesystem::path& home, WallTime now) {
                return AgentLogScanner::scan(files, home, now);
            };
        TacticalActionsEngine engine(
            store, windowEngine,
            {scheduler, desktop, desktop, desktop, audio, startTimes, codec, archiver, reveal,
             openPanel, watch, files, folder.path()},
            {desktop, panels, compositing, capture, pasteboard, savePanel}, scan);
        engine.start();
        // The first scan reads everything; the idle stretch starts once it has been published.
        QTimer::singleShot(2000, &app, [] {});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        // Events are handled throughout this wait, so timers and queued results can be delivered
        // before the baseline is read.
        auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < settle)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        const double cpuBefore = cpuSeconds();
        // Armed before exec(), which blocks until this timer calls exit; 60 s becomes 60,000 ms.
        QTimer::singleShot(static_cast<int>(idleSeconds * 1000), &app,
                           [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        // Read before stop(), so shutdown work is not charged to the idle stretch.
        const double cpu = cpuSeconds() - cpuBefore;
        engine.stop();
        state.counters["cpuSeconds"] = cpu;
        // Percent of one core: 0.3 s over 60 s gives 0.5, and several busy threads could exceed
        // 100.
        state.counters["cpuPercent"] = cpu / idleSeconds * 100;
        state.counters["sessions"] = static_cast<double>(store.agentSessions().size());
    }
}

} // namespace

// One iteration already lasts the whole stretch. The counters are assigned, not summed, so further
// iterations would keep only the last one's values.
BENCHMARK(BM_IdleEngine)
    ->ArgName("cachedScan")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
