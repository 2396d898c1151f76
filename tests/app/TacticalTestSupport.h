/*
 * Builds a TacticalActionsEngine on simulated services, with a store in a temporary folder, and
 * records what the engine does. Scans, toasts and applied groups come back through the engine's
 * callbacks into counters and lists that a test reads afterwards. Time comes from the manual
 * scheduler; a test that needs overlapping scans wraps that scheduler and passes the wrapper to
 * makeEngine or newEngine. Engines made within one test share its store, services and counters,
 * and teardown goes from the engine back to the store and then the folder.
 */
#pragma once

// A tactical engine on a small simulated desktop, with a store in a temporary folder, scripted
// agent scans and every Drop & Pack and Meeting Shield service simulated.

#include "app/TacticalActionsEngine.h"
#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "linux/LinuxFileTree.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedAgentFolderWatch.h"
#include "sim/SimulatedAudioInput.h"
#include "sim/SimulatedDesktop.h"
#include "sim/SimulatedPacking.h"
#include "sim/SimulatedProcessStartTimes.h"
#include "sim/SimulatedProcessTable.h"
#include "sim/SimulatedTacticalOverlays.h"

#include <gtest/gtest.h>

#include <QObject>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantory::testing {

// The manual scheduler, except that background work waits until the test finishes it, so that
// a test can let scans overlap and end in any order; and it tells of a set wall clock only when
// asked to.
class DeferredBackgroundScheduler final : public Scheduler {
public:
    // The inner scheduler is kept by reference and must outlive this wrapper.
    explicit DeferredBackgroundScheduler(ManualScheduler& inner, bool tellsClockSets = false)
        : inner_(inner), tellsClockSets_(tellsClockSets) {}
    std::size_t pendingWork() const { return work_.size(); }
    // Runs the index-th waiting work now and posts what it hands back.
    void finish(std::size_t index) {
        // Later indexes move down after each call: with three works waiting, finish(0) twice runs
        // the first and then the second. The work leaves the queue before it runs, so work that
        // queues more work cannot disturb it. An index past the end throws from at().
        auto work = std::move(work_.at(index));
        work_.erase(work_.begin() + static_cast<std::ptrdiff_t>(index));
        // The work runs here, inside the call, but its result is only posted: the inner scheduler
        // still has to run before the result takes effect.
        inner_.post(work());
    }

    MonotonicTime monotonicNow() const override { return inner_.monotonicNow(); }
    WallTime wallNow() const override { return inner_.wallNow(); }
    void post(std::function<void()> fn) override { inner_.post(std::move(fn)); }
    TimerHandle after(Seconds d, std::function<void()> fn) override {
        return inner_.after(d, std::move(fn));
    }
    TimerHandle every(Seconds i, Seconds t, std::function<void()> fn) override {
        return inner_.every(i, t, std::move(fn));
    }
    TimerHandle whenWallClockSet(std::function<void()> fn) override {
        // Without tellsClockSets_ the callback is dropped and an empty handle returned, so code
        // under test has to notice a set clock by other means.
        return tellsClockSets_ ? inner_.whenWallClockSet(std::move(fn)) : TimerHandle();
    }
    void background(std::function<std::function<void()>()> work) override {
        work_.push_back(std::move(work));
    }
    void blockingSleep(Seconds d) override { inner_.blockingSleep(d); }
    // True even while finish() runs background work, since that happens on the test's own thread.
    bool isMainThread() const override { return true; }

private:
    ManualScheduler& inner_;
    bool tellsClockSets_;
    std::deque<std::function<std::function<void()>()>> work_;
};

class TacticalTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantory-tactical-XXXXXX";
        // mkdtemp writes the chosen name into its argument, which is why the pattern is a local
        // array and not a literal.
        root = mkdtemp(pattern);
        desktop.setOwnPid(desktop.addApplication({"com.vantory.Pivora", "Pivora"}));
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler, desktop, desktop, root / "support", {}});
        windowEngine = std::make_unique<WindowEngine>(*store, desktop.ports());
        QObject::connect(store.get(), &VantoryStore::changed, [this](int property) {
            if (property == static_cast<int>(VantoryStore::Property::agentSessions))
                ++sessionNotifications;
        });
        makeEngine(scheduler);
    }
    // The reverse of SetUp: the engine was given the store and the window engine by reference, so
    // it goes first, and the folder goes once the store no longer uses it.
    void TearDown() override {
        engine.reset();
        windowEngine.reset();
        store.reset();
        std::filesystem::remove_all(root);
    }

    // The new engine is built before the assignment destroys the old one, so for a moment both
    // exist.
    void makeEngine(Scheduler& engineScheduler) { engine = newEngine(engineScheduler); }
    // An engine of a run on the given display (none: the default one).
    std::unique_ptr<TacticalActionsEngine> newEngine(Scheduler& engineScheduler,
                                                     std::string display = {}) {
        TacticalActionsServices services{
            engineScheduler, desktop, desktop,   desktop,     audio,      startTimes,   codec,
            archiver,        reveal,  openPanel, folderWatch, agentFiles, root / "home"};
        services.processTable = &processTable;
        services.windowList = &desktop;
        services.display = std::move(display);
        auto made = std::make_unique<TacticalActionsEngine>(
            *store, *windowEngine, std::move(services), overlays(),
            [this](const std::filesystem::path& home, WallTime) {
                // scanResult is read when the scan runs, not when it is requested, so a test can
                // change it between two deferred scans.
                ++scansRun;
                EXPECT_EQ(home, root / "home");
                return scanResult;
            },
            [this](const WorkspaceGroup& g) { applied.push_back(g); });
        made->onToast = [this](const ActionToastPayload& t) { toasts.push_back(t); };
        return made;
    }

    TacticalOverlayServices overlays() {
        return {desktop, panels, compositing, regionCapture, pasteboard, savePanel};
    }

    std::size_t haptics() const { return desktop.eventLog("haptic").size(); }

    // Declaration order matters: several members below take the scheduler in their initializers,
    // so it has to be built before them and destroyed after them.
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    SimulatedAudioInput audio;
    SimulatedProcessStartTimes startTimes;
    SimulatedProcessTable processTable;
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
    std::filesystem::path root;
    std::unique_ptr<VantoryStore> store;
    std::unique_ptr<WindowEngine> windowEngine;
    std::unique_ptr<TacticalActionsEngine> engine;

    std::vector<AgentSessionInfo> scanResult;
    int scansRun = 0;
    int sessionNotifications = 0;
    std::vector<ActionToastPayload> toasts;
    std::vector<WorkspaceGroup> applied;
};

// The texts of a toast, without its id.
inline std::vector<std::string> texts(const ActionToastPayload& t) {
    return {t.title, t.subtitle, t.symbolName, t.accentHex};
}

} // namespace vantory::testing
