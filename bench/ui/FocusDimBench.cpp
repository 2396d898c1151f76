// Focus Dim refreshes on every move of the front window while the user drags it, so one refresh
// (the window engine's cut-outs, the store write, the panel's new view and the repaint it causes)
// should stay within 2 ms. The engine runs on the simulated desktop with the real Qt overlay,
// painted offscreen at 1920 x 1080 (or on an X server); beside it the same drag with every repaint
// covering the whole overlay, as a dim redrawn in full on each change would.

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
#include "sim/SimulatedTacticalOverlays.h"
#include "ui/FocusSpotlightView.h"
#include "ui/QtFloatingPanel.h"
#include "ui/QtTacticalPanels.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace vantory;

namespace {

void ensureApp() {
    static QApplication* app = [] {
        // Offscreen unless told otherwise (QT_QPA_PLATFORM=xcb with DISPLAY: a real server).
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

struct Drag {
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    SimulatedAudioInput audio;
    SimulatedProcessStartTimes startTimes;
    SimulatedImageCodec codec;
    SimulatedArchiver archiver;
    SimulatedFileReveal reveal;
    SimulatedOpenPanel openPanel{scheduler};
    SimulatedAgentFolderWatch watch;
    LinuxFileTree files;
    QtFloatingPanels floating;
    QtTacticalPanels panels{floating};
    SimulatedCompositing compositing;
    SimulatedRegionCapture capture{scheduler};
    SimulatedPasteboard pasteboard;
    SimulatedSavePanel savePanel{scheduler};
    std::filesystem::path support;
    std::unique_ptr<VantoryStore> store;
    std::unique_ptr<WindowEngine> windowEngine;
    std::unique_ptr<TacticalActionsEngine> engine;
    std::uint32_t window = 0;

    Drag() {
        char pattern[] = "/tmp/vantory-focus-bench-XXXXXX";
        support = mkdtemp(pattern);
        desktop.addScreen({{0, 0, 1920, 1080}, {0, 0, 1920, 1043}, 1});
        desktop.setOwnPid(desktop.addApplication({"com.vantory.Pivora", "Pivora"}));
        const Pid editor = desktop.addApplication({"org.gnome.TextEditor", "Text Editor"});
        window = desktop.addWindow(editor, {"Notes", {200, 200, 900, 600}});
        desktop.setFrontmost(editor);
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler, desktop, desktop, support, {}});
        windowEngine = std::make_unique<WindowEngine>(*store, desktop.ports());
        engine = std::make_unique<TacticalActionsEngine>(
            *store, *windowEngine,
            TacticalActionsServices{scheduler, desktop, desktop, desktop, audio, startTimes, codec,
                                    archiver, reveal, openPanel, watch, files, support},
            TacticalOverlayServices{desktop, panels, compositing, capture, pasteboard, savePanel},
            [](const std::filesystem::path&, WallTime) { return std::vector<AgentSessionInfo>{}; });
        engine->toggleFocusSpotlight();
        QCoreApplication::processEvents();
    }
    ~Drag() {
        engine.reset();
        windowEngine.reset();
        store.reset();
        std::filesystem::remove_all(support);
    }

    // One step of the drag: the window moves a point, the engine refreshes, the overlay repaints.
    void step(int i, bool wholeOverlay) {
        desktop.window(window)->frame = Rect(200 + i % 400, 200 + i % 200, 900, 600);
        engine->refreshFocusSpotlight();
        if (wholeOverlay) panels.focusDimView->update();
        // Paints what the refresh left to repaint, as the event loop would next.
        QCoreApplication::sendPostedEvents(panels.focusDimWindow, QEvent::UpdateRequest);
    }
};

void BM_FocusDimRefreshDuringDrag(benchmark::State& state) {
    ensureApp();
    Drag drag;
    const bool whole = state.range(0) == 1;
    int i = 0;
    for (auto _ : state)
        drag.step(++i, whole);
    state.SetLabel(whole ? "whole overlay repainted" : "old and new holes repainted");
}
BENCHMARK(BM_FocusDimRefreshDuringDrag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The refresh alone, with the view's repaint left to the event loop.
void BM_FocusDimRefreshOnly(benchmark::State& state) {
    ensureApp();
    Drag drag;
    int i = 0;
    for (auto _ : state) {
        drag.desktop.window(drag.window)->frame = Rect(200 + ++i % 400, 200, 900, 600);
        drag.engine->refreshFocusSpotlight();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_FocusDimRefreshOnly)->Unit(benchmark::kMicrosecond);

} // namespace
