// A whole workspace apply on four real windows (xlogo under openbox), from the call until every
// window stands in its slot, less the pauses the run waited out. The pauses run in real time (the
// window manager acts during them, as it does for the user), on the program's own event loop.
// Arguments: the windows on screen (the four and more), and whose the others are: another
// program's (0) or more windows of the workspace's application, in a process of its own (1).
//
// Run: build with -DVANTORY_BENCH=ON, then `bench_X11ApplyBench`. It starts its own Xvfb and
// openbox.

#include "ManyWindows.h"
#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/X11Control.h"
#include "linux/X11Window.h"
#include "sim/SimulatedDesktop.h"
#include "tests/linux/PrivateDisplay.h"
#include "ui/QtScheduler.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace vantory {
namespace {

using Clock = std::chrono::steady_clock;

// The real scheduler, adding up the one-shot delays that ran to their end: the pauses a run
// waited out, which are not the program's own time.
class PauseLedger final : public Scheduler {
public:
    explicit PauseLedger(Scheduler& inner) : inner_(inner) {}
    Seconds waited{0};
    Seconds late{0};

    MonotonicTime monotonicNow() const override { return inner_.monotonicNow(); }
    WallTime wallNow() const override { return inner_.wallNow(); }
    void post(std::function<void()> fn) override { inner_.post(std::move(fn)); }
    TimerHandle after(Seconds delay, std::function<void()> fn) override {
        const auto asked = Clock::now();
        return inner_.after(delay, [this, delay, asked, fn = std::move(fn)] {
            waited += delay;
            late += std::chrono::duration<double>(Clock::now() - asked) - delay;
            fn();
        });
    }
    TimerHandle every(Seconds interval, Seconds tolerance, std::function<void()> fn) override {
        return inner_.every(interval, tolerance, std::move(fn));
    }
    void background(std::function<std::function<void()>()> work) override {
        inner_.background(std::move(work));
    }
    void urgentBackground(std::function<std::function<void()>()> work) override {
        inner_.urgentBackground(std::move(work));
    }
    void blockingSleep(Seconds duration) override { inner_.blockingSleep(duration); }
    bool isMainThread() const override { return inner_.isMainThread(); }

private:
    Scheduler& inner_;
};

class Stage {
public:
    static Stage& get() {
        static Stage stage;
        return stage;
    }
    bool ready() const { return engine_ && windows_.size() == 4; }
    x11::X11Connection& x() { return services_->context.x(); }
    const std::vector<x11::WindowId>& windows() const { return windows_; }
    WindowEngine& engine() { return *engine_; }
    PauseLedger& scheduler() { return ledger_; }
    LinuxDesktopServices& services() { return *services_; }
    // Windows beyond the four: count of them, another program's or the workspace's app's.
    bool setExtras(int count, bool sameApp) {
        if (extras_ && extraCount_ == count && extraSameApp_ == sameApp) return true;
        extras_.reset();
        const auto listed = [&] { return x11::clientList(x()).size(); };
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (listed() > windows_.size() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        extraCount_ = count;
        extraSameApp_ = sameApp;
        extras_ = std::make_unique<bench::ManyWindows>(
            display_->name(), count, sameApp ? "xlogo" : "other", sameApp ? "XLogo" : "Other");
        return extras_->waitListed(x(), windows_.size());
    }
    // The workspace's application's windows that may be chosen for a slot.
    std::vector<x11::WindowId> candidates() {
        if (!extraSameApp_) return windows_;
        std::vector<x11::WindowId> out;
        for (auto w : x11::clientList(x()))
            if (auto c = x11::wmClass(x(), w); c && c->className == "XLogo") out.push_back(w);
        return out;
    }

    ~Stage() {
        extras_.reset();
        engine_.reset();
        notifier_.reset();
        for (Pid pid : children_) {
            processes_.terminate(pid);
            processes_.waitForExit(pid, Seconds(5));
        }
        std::filesystem::remove_all(root_);
    }

private:
    Stage() {
        display_ = std::make_unique<testing::PrivateDisplay>();
        if (display_->name().empty()) return;
        auto conn = x11::X11Connection::open(display_->name());
        if (!conn) return;
        root_ = std::filesystem::temp_directory_path() /
                ("vantory-apply-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(root_);
        services_ = std::make_unique<LinuxDesktopServices>(std::move(conn), ledger_,
                                                           root_ / "settings.json");
        auto& s = *services_;
        // As the program does: events are read when the connection is readable, and replies
        // that queued events behind them are drained before the loop sleeps.
        notifier_ = std::make_unique<QSocketNotifier>(x().fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                         [this] { services_->context.pump(); });
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock,
                         [this] { services_->context.pump(); });
        for (int i = 0; i < 4; ++i) {
            const std::string title = "vantory-apply-bench-" + std::to_string(i);
            auto pid = processes_.spawn(
                "xlogo",
                {"-display", display_->name(), "-title", title, "-geometry", "300x200+100+100"},
                {.nullStdio = true});
            if (!pid) return;
            children_.push_back(*pid);
            std::optional<x11::WindowId> found;
            const auto end = Clock::now() + std::chrono::seconds(10);
            while (!found && Clock::now() < end) {
                for (auto w : x11::clientList(x()))
                    if (x11::windowTitle(x(), w) == title &&
                        x11::frameExtents(x(), w) != x11::Extents{})
                        found = w;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (!found) return;
            windows_.push_back(*found);
        }
        sim_ = std::make_unique<SimulatedDesktop>(ledger_);
        store_ = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{ledger_, s.settings, s.accessibility, root_, {}});
        store_->setHideOtherAppsOnApply(false);
        engine_ = std::make_unique<WindowEngine>(
            *store_, Desktop{ledger_, s.accessibility, s.windowList, s.spaces, s.applications,
                             s.workspace, s.screens, *sim_, s.processes, s.settings, *sim_});
    }

    int argc_ = 1;
    char arg0_[8] = "bench";
    char* argv_[2] = {arg0_, nullptr};
    QCoreApplication app_{argc_, argv_};
    QtScheduler scheduler_;
    PauseLedger ledger_{scheduler_};
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::filesystem::path root_;
    std::unique_ptr<LinuxDesktopServices> services_;
    PosixProcesses processes_;
    std::vector<Pid> children_;
    std::vector<x11::WindowId> windows_;
    std::unique_ptr<SimulatedDesktop> sim_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<WindowEngine> engine_;
    std::unique_ptr<bench::ManyWindows> extras_;
    int extraCount_ = -1;
    bool extraSameApp_ = false;
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

WorkspaceGroup quarters(double padding) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = "Quarters";
    g.gap = 8;
    g.outerPadding = padding;
    for (int i = 0; i < 4; ++i) {
        LayoutSlot s;
        s.id = Uuid::random();
        s.bundleID = "XLogo";
        s.appName = "xlogo";
        s.rect = {(i % 2) * 0.5, (i / 2) * 0.5, 0.5, 0.5};
        g.slots.push_back(s);
    }
    return g;
}

void BM_ApplyFourRealWindows(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display with four xlogo windows");
        return;
    }
    if (!stage.setExtras(int(state.range(0)) - 4, state.range(1) != 0)) {
        state.SkipWithError("the other windows did not show");
        return;
    }
    const auto candidates = stage.candidates();
    // The windows found in their slots last time are looked at first.
    std::vector<x11::WindowId> lastLanded = stage.windows();
    const WorkspaceGroup groups[] = {quarters(8), quarters(40)};
    int round = 0;
    double toReport = 0;
    double late = 0;
    double cpu = 0;
    for (auto _ : state) {
        const WorkspaceGroup& group = groups[round++ % 2];
        std::optional<WorkspaceApplyReport> report;
        stage.scheduler().waited = Seconds{0};
        stage.scheduler().late = Seconds{0};
        const double cpuStart = cpuSeconds();
        const auto start = Clock::now();
        stage.engine().applyGroup(group, std::nullopt, false,
                                  [&](const WorkspaceApplyReport& r) { report = r; });
        while (!report && Clock::now() - start < std::chrono::seconds(10))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!report) {
            state.SkipWithError("the apply never reported");
            return;
        }
        const Seconds paused = stage.scheduler().waited;
        cpu += cpuSeconds() - cpuStart;
        late += stage.scheduler().late.count();
        toReport += std::chrono::duration<double>(Clock::now() - start).count() - paused.count();
        // Until the window manager has put every window where it was sent.
        auto targets = FrameMap{};
        std::vector<Rect> wanted;
        const auto screen = stage.engine().screenUnderMouse();
        const auto frames = LayoutResolver::frames(
            group, stage.engine().usableFrame(*screen, stage.services().screens.screens()[0]));
        for (const auto& [id, f] : frames)
            wanted.push_back(f);
        auto landedAmong = [&](const std::vector<x11::WindowId>& windows) {
            std::vector<x11::WindowId> found;
            for (auto w : windows) {
                auto f = x11::outerFrame(stage.x(), w);
                for (const auto& r : wanted)
                    if (f && *f == r) found.push_back(w);
            }
            return found;
        };
        auto landed = [&] {
            if (landedAmong(lastLanded).size() == 4) return true;
            auto found = landedAmong(candidates);
            if (found.size() != 4) return false;
            lastLanded = found;
            return true;
        };
        while (!landed() && Clock::now() - start < std::chrono::seconds(5))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!landed() || report->tiledCount != 4) {
            state.SkipWithError("a window did not land");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() -
                               paused.count());
    }
    // The run itself, until its report; the rest is the window manager moving the windows.
    state.counters["ms_to_report"] = toReport * 1000 / double(state.iterations());
    state.counters["ms_timers_late"] = late * 1000 / double(state.iterations());
    // Our CPU until the report (all threads; the X server's and the window manager's not).
    state.counters["ms_cpu_to_report"] = cpu * 1000 / double(state.iterations());
}

BENCHMARK(BM_ApplyFourRealWindows)
    ->Args({4, 0})
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({10, 1})
    ->Args({50, 1})
    ->Args({200, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

} // namespace
} // namespace vantory
