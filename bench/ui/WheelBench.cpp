// The wheel's drawing cost and responsiveness:
// - BM_WheelFrame: one full frame of the 560 × 610 canvas, painted into an image (goal 4 ms);
// - BM_OpenToFirstFrame: from the open request to the wheel's first painted, visible frame in its
//   panel on a live X display (goal 16 ms), the wheel closed again between rounds; visible: the
//   first frame with the wheel faded in at all, or, without a compositor, the first frame (the
//   window is cut to the settled wheel and painted opaque); ms_to_first_shown_frame: to the
//   first frame at a window opacity a pixel shows through (the first, painted as the window is
//   mapped, starts the fade and is all but clear);
// - BM_IdleWakeUps: timer and queued wake-ups of the program during half a second with the wheel
//   closed (goal 0).
//
// Run: build with -DVANTORY_BENCH=ON, then `bench_WheelBench`. With DISPLAY unset it starts its
// own Xvfb with openbox and a compositing manager: VANTORY_WHEEL_COMPOSITOR names it (xcompmgr,
// the default; picom; none), and VANTORY_WHEEL_RATIO=2 runs at ratio 2 (QT_SCALE_FACTOR) on a
// 3840 x 2160 screen.

#include "app/VantoryStore.h"
#include "app/WheelPanelController.h"
#include "app/WindowEngine.h"
#include "core/DefaultWorkspaces.h"
#include "core/WheelFace.h"
#include "core/WheelRingBuilder.h"
#include "linux/PosixProcesses.h"
#include "sim/SimulatedDesktop.h"
#include "tests/linux/PrivateDisplay.h"
#include "ui/KitUnits.h"
#include "ui/QtFloatingPanel.h"
#include "ui/QtScheduler.h"
#include "ui/QtWheelSurfaces.h"
#include "ui/WheelPainter.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace vantory {
namespace {

using Clock = std::chrono::steady_clock;

// One application for the run, on a live display of its own unless DISPLAY names one.
class Stage {
public:
    // Device pixels per point of the run.
    static int ratio() {
        const char* r = std::getenv("VANTORY_WHEEL_RATIO");
        return r && std::string(r) == "2" ? 2 : 1;
    }
    static Stage& get() {
        static Stage stage;
        return stage;
    }
    ~Stage() {
        app_.reset();
        for (Pid pid : children_) {
            processes_.terminate(pid);
            processes_.waitForExit(pid, Seconds(5));
        }
        display_.reset();
    }

private:
    Stage() {
        if (ratio() != 1) setenv("QT_SCALE_FACTOR", std::to_string(ratio()).c_str(), 1);
        if (!std::getenv("DISPLAY")) {
            display_ = std::make_unique<testing::PrivateDisplay>(
                true, std::vector<std::string>{}, std::string{},
                ratio() != 1 ? "3840x2160x24" : "1920x1080x24");
            if (!display_->name().empty()) setenv("DISPLAY", display_->name().c_str(), 1);
        }
        setenv("QT_QPA_PLATFORM", "xcb", 0);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        const char* compositor = std::getenv("VANTORY_WHEEL_COMPOSITOR");
        const std::string which = compositor ? compositor : "xcompmgr";
        std::optional<Pid> pid;
        if (which == "picom")
            pid = processes_.spawn("picom", {"--backend", "xrender", "--config", "/dev/null"},
                                   {.nullStdio = true});
        else if (which != "none")
            pid = processes_.spawn(which, {}, {.nullStdio = true});
        if (pid) children_.push_back(*pid);
        // The compositor owns its selection before the first panel is shown.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        static int argc = 1;
        static char name[] = "bench_WheelBench";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    std::unique_ptr<testing::PrivateDisplay> display_;
    PosixProcesses processes_;
    std::vector<Pid> children_;
    std::unique_ptr<QApplication> app_;
};

WheelScene scene(WheelVisualStyle style, bool hovered) {
    const auto groups = DefaultWorkspaces::groups();
    WheelScene s;
    s.style = style;
    s.slices = WheelRingBuilder::slices(WheelRing::workspaces, groups, groups[0].id, false, false,
                                        0, false, {});
    if (hovered) {
        s.hovered = 2;
        s.aimAngle = WheelFace::sectorPose(2, 6, style, 2).angles.mid;
        s.aimDistance = 140;
    }
    s.settle();
    return s;
}

void BM_WheelFrame(benchmark::State& state) {
    Stage::get();
    const auto s =
        scene(state.range(0) ? WheelVisualStyle::tacticalHUD : WheelVisualStyle::liquidOptic,
              state.range(1) != 0);
    QImage image = kitImage(QSizeF(560, 610));
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintWheel(p, s);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::string(state.range(0) ? "tacticalHUD" : "liquidOptic") +
                   (state.range(1) ? ", a slice hovered" : ", nothing hovered"));
}
BENCHMARK(BM_WheelFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The controller with real panels on the display; screens and input are simulated, so only the
// way from the request to the pixels is measured.
struct Wheel {
    QtScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    std::filesystem::path root;
    std::unique_ptr<VantoryStore> store;
    std::unique_ptr<WindowEngine> engine;
    std::unique_ptr<QtWheelSurfaces> surfaces;
    std::unique_ptr<WheelPanelController> controller;
    Wheel() {
        char pattern[] = "/tmp/vantory-wheel-bench-XXXXXX";
        root = mkdtemp(pattern);
        const int r = Stage::ratio();
        Screen screen{{0, 0, 1920.0 * r, 1080.0 * r}, {0, 0, 1920.0 * r, 1080.0 * r}, 1};
        screen.backingScaleFactor = r;
        desktop.setScreens({screen});
        desktop.setPointerLocation({960.0 * r, 540.0 * r});
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}});
        engine = std::make_unique<WindowEngine>(*store, desktop.ports());
        surfaces = std::make_unique<QtWheelSurfaces>(*store, scheduler);
        controller =
            std::make_unique<WheelPanelController>(*store, *engine, desktop.ports(), *surfaces);
        controller->preparePanels();
    }
    ~Wheel() {
        controller.reset();
        surfaces.reset();
        engine.reset();
        store.reset();
        std::filesystem::remove_all(root);
    }
    // The wheel's view, or none with the run marked as skipped.
    WheelOverlayView* viewOrSkip(benchmark::State& state) {
        WheelOverlayView* view = surfaces->wheelView();
        if (!view) state.SkipWithError("no wheel view");
        return view;
    }
    template <typename Pred> static bool spin(Pred done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    }
};

void BM_OpenToFirstFrame(benchmark::State& state) {
    Stage::get();
    Wheel wheel;
    WheelOverlayView* view = wheel.viewOrSkip(state);
    if (!view) return;
    Clock::time_point painted{};
    Clock::time_point shown{};
    auto* panel = wheel.surfaces->panel(WheelSurface::wheel);
    view->onPainted = [&] {
        // The panel paints its content once before it is mapped, for its shape: not a frame.
        const bool visible = panel && panel->isVisible() &&
                             (panel->usesOpaqueFallback() || view->scene().presented > 0);
        if (painted == Clock::time_point{} && visible) painted = Clock::now();
        // The first frame a pixel of which shows through the window's opacity, as written for
        // the frame just painted.
        const bool seen =
            visible && (panel->usesOpaqueFallback() || panel->windowOpacity() * 255 >= 0.5);
        if (shown == Clock::time_point{} && seen) shown = Clock::now();
    };
    double toShown = 0;
    const double r = Stage::ratio();
    for (auto _ : state) {
        painted = shown = {};
        const auto start = Clock::now();
        wheel.controller->openWheel({}, WheelRing::workspaces, {960 * r, 540 * r});
        if (!Wheel::spin([&] { return shown != Clock::time_point{}; }, std::chrono::seconds(5))) {
            state.SkipWithError("the wheel never painted");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
        toShown += std::chrono::duration<double, std::milli>(shown - start).count();
        state.PauseTiming();
        Wheel::spin([] { return false; }, std::chrono::milliseconds(300));
        wheel.controller->closeWheel();
        Wheel::spin([&] { return !view->isVisible(); }, std::chrono::seconds(2));
        Wheel::spin([] { return false; }, std::chrono::milliseconds(50));
        state.ResumeTiming();
    }
    view->onPainted = nullptr;
    state.counters["ms_to_first_shown_frame"] = toShown / double(state.iterations());
}
BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Lets the event loop run for d without spinning: the CPU it takes is the program's own.
void idleFor(std::chrono::milliseconds d) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(d);
    while (wake.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The process's CPU time (user and system, all threads) in seconds.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The main thread's CPU time in seconds.
double mainThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The main thread's system CPU time in seconds.
double mainThreadSystemSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

// The main thread's CPU inside the wheel view's paint events, from the paint event's arrival to
// the view's report that it painted: the frames' own cost, apart from the event loop, the X
// traffic and the kernel's share, which vary most from run to run.
class PaintClock : public QObject {
public:
    explicit PaintClock(WheelOverlayView& view) : view_(view) {
        view_.installEventFilter(this);
        view_.onPainted = [this] {
            ++frames;
            if (started_ >= 0) seconds += mainThreadCpuSeconds() - std::exchange(started_, -1.0);
        };
    }
    ~PaintClock() override {
        view_.removeEventFilter(this);
        view_.onPainted = nullptr;
    }
    int frames = 0;
    double seconds = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) started_ = mainThreadCpuSeconds();
        return false;
    }

private:
    WheelOverlayView& view_;
    double started_ = -1;
};

// Pages the process has faulted in so far without reading a file.
long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The program's CPU for one whole open: the wheel presented, held with the pointer still for
// the argument's milliseconds, closed. The cost should not grow with the hold. Opens start two
// seconds after the panels are made, as a person's first flick comes after the start; the CPU
// of those seconds (the layers painted ahead) is its own counter.
void BM_CpuPerOpen(benchmark::State& state) {
    Stage::get();
    Wheel wheel;
    WheelOverlayView* view = wheel.viewOrSkip(state);
    if (!view) return;
    const auto hold = std::chrono::milliseconds(state.range(0));
    // As after a start: no layer painted yet, then those the wheel opens with are painted
    // ahead, off the main thread.
    releaseWheelLayers();
    const double idleBefore = cpuSeconds();
    idleFor(std::chrono::milliseconds(2000));
    state.counters["ms_cpu_idle_before"] = (cpuSeconds() - idleBefore) * 1000;
    double cpu = 0;
    double mainCpu = 0;
    long faults = 0;
    double mainSys = 0;
    PaintClock paint(*view);
    for (auto _ : state) {
        const double before = cpuSeconds();
        const double mainBefore = mainThreadCpuSeconds();
        const long faultsBefore = minorFaults();
        const double sysBefore = mainThreadSystemSeconds();
        wheel.controller->openWheel({}, WheelRing::workspaces, {960, 540});
        idleFor(hold);
        wheel.controller->closeWheel();
        idleFor(std::chrono::milliseconds(100));
        cpu += cpuSeconds() - before;
        mainCpu += mainThreadCpuSeconds() - mainBefore;
        faults += minorFaults() - faultsBefore;
        mainSys += mainThreadSystemSeconds() - sysBefore;
        state.SetIterationTime(cpuSeconds() - before);
    }
    state.counters["ms_cpu_per_open"] = cpu * 1000 / double(state.iterations());
    state.counters["ms_main_thread_paint_per_open"] =
        paint.seconds * 1000 / double(state.iterations());
    state.counters["ms_main_thread_cpu_per_open"] = mainCpu * 1000 / double(state.iterations());
    state.counters["ms_main_thread_sys_per_open"] = mainSys * 1000 / double(state.iterations());
    state.counters["page_faults_per_open"] = double(faults) / double(state.iterations());
    state.counters["frames_per_open"] = double(paint.frames) / double(state.iterations());
}
BENCHMARK(BM_CpuPerOpen)
    ->Arg(500)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// The program's CPU for one change of the hovered slice with the wheel open: the pointer moves
// from one workspace slice to the next, the wheel animates and the ghost preview shows the
// newly hovered workspace, until both have settled. Argument: the ghost preview on (1) or off.
// The first hover of each of the two slices in an open is counted apart (ms_cpu_first_hover):
// it may paint that workspace's ghost once.
void BM_CpuPerHoverChange(benchmark::State& state) {
    Stage::get();
    Wheel wheel;
    WheelOverlayView* view = wheel.viewOrSkip(state);
    if (!view) return;
    // Device pixels: the simulated screen counts in them.
    const double r = Stage::ratio();
    const Point centre{960 * r, 540 * r};
    wheel.store->setShowDesktopGhostPreview(state.range(0) != 0);
    wheel.controller->openWheel({}, WheelRing::workspaces, centre);
    idleFor(std::chrono::milliseconds(600));
    const auto slices = wheel.store->currentSlices();
    if (slices.size() < 2) {
        state.SkipWithError("fewer than two slices");
        return;
    }
    // 120 points out from the centre toward slice i, in the views' frame (y down).
    auto hover = [&](int i) {
        const Point d = WheelFace::sectorPose(i, int(slices.size()),
                                              wheel.store->wheelVisualStyle(), std::nullopt)
                            .direction;
        const double before = cpuSeconds();
        // The simulated pointer is in the bottom-left space of the screen.
        wheel.desktop.setPointerLocation({centre.x + d.x * 120 * r, centre.y - d.y * 120 * r});
        InputEvent move;
        move.type = InputEventType::mouseMoved;
        move.location = {centre.x + d.x * 120 * r, centre.y + d.y * 120 * r};
        wheel.desktop.simulateInput(move);
        idleFor(std::chrono::milliseconds(400));
        return cpuSeconds() - before;
    };
    const double first = hover(0) + hover(1);
    int round = 0;
    double cpu = 0;
    double mainCpu = 0;
    PaintClock paint(*view);
    for (auto _ : state) {
        const double mainBefore = mainThreadCpuSeconds();
        const double used = hover(round++ % 2);
        cpu += used;
        mainCpu += mainThreadCpuSeconds() - mainBefore;
        state.SetIterationTime(used);
    }
    wheel.controller->closeWheel();
    state.counters["ms_cpu_per_change"] = cpu * 1000 / double(state.iterations());
    state.counters["ms_main_thread_paint_per_change"] =
        paint.seconds * 1000 / double(state.iterations());
    state.counters["ms_main_thread_cpu_per_change"] = mainCpu * 1000 / double(state.iterations());
    state.counters["ms_cpu_first_hover"] = first * 1000 / 2;
    state.counters["frames_per_change"] = double(paint.frames) / double(state.iterations());
}
BENCHMARK(BM_CpuPerHoverChange)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Counts what wakes the program: timers and queued calls reaching any object.
class WakeUpCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer || e->type() == QEvent::MetaCall) ++count;
        return false;
    }
};

// The wheel opened and closed, then half a second later: what still wakes the program. The
// first open is let settle first: the work a run does once in its first seconds (painting the
// other ring ahead, readying windows) is not what an idle program does.
void BM_IdleWakeUps(benchmark::State& state) {
    Stage::get();
    Wheel wheel;
    const Point centre{960.0 * Stage::ratio(), 540.0 * Stage::ratio()};
    for (const auto settle : {std::chrono::milliseconds(5000), std::chrono::milliseconds(500)}) {
        wheel.controller->openWheel({}, WheelRing::workspaces, centre);
        Wheel::spin([] { return false; }, std::chrono::milliseconds(500));
        wheel.controller->closeWheel();
        Wheel::spin([] { return false; }, settle);
    }
    WakeUpCounter counter;
    qApp->installEventFilter(&counter);
    for (auto _ : state)
        Wheel::spin([] { return false; }, std::chrono::milliseconds(500));
    qApp->removeEventFilter(&counter);
    state.counters["wakeups"] = counter.count;
}
BENCHMARK(BM_IdleWakeUps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantory
