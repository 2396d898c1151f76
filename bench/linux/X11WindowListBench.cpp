// Reads of many windows at once, as the window engine makes them: the window list, the screens
// with their usable frames, and the frames of every window through accessibility. Each read
// is latency-bound (round trips to the X server), so the figures show how many it takes.
//
// Run: build with -DVANTORY_BENCH=ON, then `bench_X11WindowListBench`. It starts its own Xvfb
// and openbox with sixteen xlogo windows; the window list runs again with another program's
// windows added, up to the argument's count in all.

#include "ManyWindows.h"
#include "linux/PosixProcesses.h"
#include "linux/X11Accessibility.h"
#include "linux/X11Context.h"
#include "linux/X11Screens.h"
#include "linux/X11Window.h"
#include "linux/X11WindowList.h"
#include "port/ManualScheduler.h"
#include "tests/linux/PrivateDisplay.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantory {
namespace {

constexpr int windowCount = 16;

class Stage {
public:
    static Stage& get() {
        static Stage stage;
        return stage;
    }
    bool ready() const { return ctx_ && pids_.size() == windowCount; }
    X11Context& context() { return *ctx_; }
    const std::vector<Pid>& pids() const { return pids_; }
    // Windows of another program beside the sixteen, so that there are total in all.
    bool setTotal(int total) {
        if (total == total_) return true;
        extras_.reset();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (x11::clientList(ctx_->x()).size() > windowCount &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        extras_ = std::make_unique<bench::ManyWindows>(display_.name(), total - windowCount,
                                                       "other", "Other");
        total_ = total;
        return extras_->waitListed(ctx_->x(), windowCount);
    }

    ~Stage() {
        extras_.reset();
        ctx_.reset();
        for (Pid pid : pids_) {
            processes_.terminate(pid);
            processes_.waitForExit(pid, Seconds(5));
        }
    }

private:
    Stage() {
        if (display_.name().empty()) return;
        ctx_ = std::make_unique<X11Context>(x11::X11Connection::open(display_.name()), scheduler_,
                                            DesktopEntryIndex{});
        for (int i = 0; i < windowCount; ++i) {
            auto pid = processes_.spawn("xlogo",
                                        {"-display", display_.name(), "-geometry",
                                         "200x150+" + std::to_string(40 * i) + "+100"},
                                        {.nullStdio = true});
            if (!pid) return;
            pids_.push_back(*pid);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end &&
               x11::clientList(ctx_->x()).size() < windowCount)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (x11::clientList(ctx_->x()).size() < windowCount) pids_.clear();
    }

    testing::PrivateDisplay display_;
    ManualScheduler scheduler_;
    PosixProcesses processes_;
    std::unique_ptr<X11Context> ctx_;
    std::vector<Pid> pids_;
    std::unique_ptr<bench::ManyWindows> extras_;
    int total_ = windowCount;
};

void BM_WindowList(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display with sixteen xlogo windows");
        return;
    }
    const int total = int(state.range(1));
    if (!stage.setTotal(total)) {
        state.SkipWithError("the other program's windows did not show");
        return;
    }
    X11WindowList list(stage.context());
    const auto scope = state.range(0) ? WindowListScope::onScreenOnly : WindowListScope::allWindows;
    for (auto _ : state) {
        auto windows = list.copyWindowList(scope);
        if (!windows || windows->size() < std::size_t(total)) {
            state.SkipWithError("windows missing from the list");
            return;
        }
        benchmark::DoNotOptimize(windows);
    }
    state.counters["us_per_window"] = benchmark::Counter(
        total, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScreensWithUsableFrames(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display with sixteen xlogo windows");
        return;
    }
    stage.setTotal(windowCount);
    X11Screens screens(stage.context());
    for (auto _ : state)
        benchmark::DoNotOptimize(screens.screens());
}

// Every window of every application with its position and size, as a capture reads them.
void BM_AccessibilityFrames(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display with sixteen xlogo windows");
        return;
    }
    stage.setTotal(windowCount);
    X11Accessibility ax(stage.context());
    for (auto _ : state) {
        int read = 0;
        for (Pid pid : stage.pids()) {
            auto windows = attributeElements(ax, ax.applicationElement(pid), ax::windows);
            if (!windows) continue;
            for (const auto& w : *windows) {
                read += ax.copyAttribute(w, ax::position).has_value();
                read += ax.copyAttribute(w, ax::size).has_value();
            }
        }
        if (read != 2 * windowCount) {
            state.SkipWithError("frames missing");
            return;
        }
    }
}

BENCHMARK(BM_WindowList)
    ->ArgsProduct({{0, 1}, {windowCount, 50, 200}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreensWithUsableFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccessibilityFrames)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantory
