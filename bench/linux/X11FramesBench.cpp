// Sets the frames of four real windows, once through our own requests on one xcb connection and
// once with `wmctrl -e` (a process per window, as scripts do it), each round timed until every
// window stands where it was sent. The second benchmark reports the ratio of the two per window.
// A landing is looked for whenever the window manager announces a change of one of the windows
// (a ConfigureNotify), and every 0.2 ms besides.
//
// Run: build with -DVANTORY_BENCH=ON, then `bench_X11FramesBench`. With DISPLAY unset it starts
// its own Xvfb and openbox; with DISPLAY set it uses that display (and moves windows on it).

#include "linux/PosixProcesses.h"
#include "linux/X11Context.h"
#include "linux/X11Control.h"
#include "linux/X11FrameRequests.h"
#include "linux/X11Window.h"
#include "port/ManualScheduler.h"
#include "tests/linux/PrivateDisplay.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantory {
namespace {

using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

// A display with four xlogo windows, started once for the whole run.
class Stage {
public:
    static Stage& get() {
        static Stage stage;
        return stage;
    }
    bool ready() const { return ctx_ && windows_.size() == 4; }
    x11::X11Connection& x() { return ctx_->x(); }
    X11FrameRequests& frames() { return *frames_; }
    const std::vector<x11::WindowId>& windows() const { return windows_; }
    const std::string& display() const { return display_; }

    ~Stage() {
        // The windows go before the server they live on.
        for (Pid pid : children_) {
            processes_.terminate(pid);
            processes_.waitForExit(pid, Seconds(5));
        }
    }

private:
    Stage() {
        const char* env = std::getenv("DISPLAY");
        if (env && *env) {
            display_ = env;
        } else {
            server_ = std::make_unique<testing::PrivateDisplay>();
            if (server_->name().empty()) return;
            display_ = server_->name();
            // wmctrl finds the display through the environment.
            setenv("DISPLAY", display_.c_str(), 1);
        }
        auto connection = x11::X11Connection::open(display_);
        if (!connection) return;
        ctx_ = std::make_unique<X11Context>(std::move(connection), scheduler_, DesktopEntryIndex{});
        frames_ = std::make_unique<X11FrameRequests>(*ctx_);
        auto& x = ctx_->x();
        for (int i = 0; i < 4; ++i) {
            const std::string title =
                "vantory-bench-" + std::to_string(getpid()) + "-" + std::to_string(i);
            auto pid = processes_.spawn(
                "xlogo", {"-display", display_, "-title", title, "-geometry", "300x200+100+100"},
                {.nullStdio = true});
            if (!pid) return;
            children_.push_back(*pid);
            std::optional<x11::WindowId> found;
            waitUntil(
                [&] {
                    for (auto w : x11::clientList(x))
                        if (x11::windowTitle(x, w) == title &&
                            x11::frameExtents(x, w) != x11::Extents{})
                            found = w;
                    return found.has_value();
                },
                std::chrono::seconds(5));
            if (!found) return;
            // Moves and resizes announce themselves to the landing check.
            x.selectEvents(*found, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            windows_.push_back(*found);
        }
        x.flush();
    }

    std::unique_ptr<testing::PrivateDisplay> server_;
    PosixProcesses processes_;
    std::vector<Pid> children_;
    std::string display_;
    ManualScheduler scheduler_;
    std::unique_ptr<X11Context> ctx_;
    std::unique_ptr<X11FrameRequests> frames_;
    std::vector<x11::WindowId> windows_;
};

// Two 2x2 grids of outer frames, alternated so that every round really moves every window.
std::array<Rect, 4> layout(int round) {
    const double w = round % 2 ? 960 : 800;
    const double h = round % 2 ? 540 : 500;
    const double ox = round % 2 ? 0 : 40;
    return {Rect(ox, 0, w, h), Rect(ox + w, 0, w, h), Rect(ox, h, w, h), Rect(ox + w, h, w, h)};
}

// The decorations of each window, which moves leave as they are: read in one round trip.
struct Decorations {
    std::vector<x11::Extents> frame, shadow;
};
Decorations decorations(x11::X11Connection& x, const std::vector<x11::WindowId>& windows) {
    Decorations d;
    for (const auto& f : x11::readWindowProperties(x, windows)) {
        d.frame.push_back(f.frame);
        d.shadow.push_back(f.shadow);
    }
    return d;
}

// Every window's place read in one round trip, so that a landing is seen as soon as it happened.
bool allLanded(x11::X11Connection& x, const std::vector<x11::WindowId>& windows,
               const Decorations& d, const std::array<Rect, 4>& frames) {
    std::vector<x11::WindowFacts> places(windows.size());
    x11::readWindowPlaces(x, windows, places);
    for (size_t i = 0; i < windows.size(); ++i) {
        if (!places[i].client) return false;
        if (x11::outerFromClient(*places[i].client, d.frame[i], d.shadow[i]) != frames[i])
            return false;
    }
    return true;
}

// Until every window landed: checked at once, then at each event the connection receives (the
// window manager's ConfigureNotify of a window), or every 0.2 ms when none comes.
bool waitLanded(x11::X11Connection& x, const std::vector<x11::WindowId>& windows,
                const Decorations& d, const std::array<Rect, 4>& frames,
                std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        bool announced = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.xcb())) {
            std::free(event);
            announced = true;
        }
        if (allLanded(x, windows, d, frames)) return true;
        if (Clock::now() >= end) return false;
        if (announced) continue;
        pollfd fd{x.fileDescriptor(), POLLIN, 0};
        const timespec wait{0, 200'000};
        ppoll(&fd, 1, &wait, nullptr);
    }
}

double ownPerWindowSeconds = 0;

void BM_OwnRequests(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display with four xlogo windows");
        return;
    }
    const Decorations d = decorations(stage.x(), stage.windows());
    int round = 0;
    double total = 0;
    for (auto _ : state) {
        const auto frames = layout(round++);
        const auto start = Clock::now();
        // As the window engine sends them: what the requests are built on read for all
        // windows together, then a request for each.
        std::vector<X11FrameRequests::Asked> asked;
        for (size_t i = 0; i < 4; ++i)
            asked.push_back({stage.windows()[i], frames[i].origin(), frames[i].size()});
        stage.frames().requestEach(asked);
        if (!waitLanded(stage.x(), stage.windows(), d, frames, std::chrono::seconds(5))) {
            state.SkipWithError("a window did not land");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    ownPerWindowSeconds = total / double(state.iterations()) / 4;
    state.counters["ms_per_window"] = ownPerWindowSeconds * 1000;
    state.SetItemsProcessed(state.iterations() * 4);
}

void BM_Wmctrl(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display with four xlogo windows");
        return;
    }
    PosixProcesses processes;
    const Decorations d = decorations(stage.x(), stage.windows());
    int round = 0;
    double total = 0;
    for (auto _ : state) {
        const auto frames = layout(round++);
        const auto start = Clock::now();
        for (size_t i = 0; i < 4; ++i) {
            // wmctrl takes the frame's corner and the client's size (the window's own gravity).
            const x11::Extents e = x11::frameExtents(stage.x(), stage.windows()[i]);
            const Rect& f = frames[i];
            char geometry[96];
            std::snprintf(geometry, sizeof geometry, "0,%d,%d,%d,%d", int(f.x), int(f.y),
                          int(f.width) - e.left - e.right, int(f.height) - e.top - e.bottom);
            char id[24];
            std::snprintf(id, sizeof id, "0x%08x", stage.windows()[i]);
            auto pid =
                processes.spawn("wmctrl", {"-i", "-r", id, "-e", geometry}, {.nullStdio = true});
            if (pid) processes.waitForExit(*pid, Seconds(5));
        }
        if (!waitLanded(stage.x(), stage.windows(), d, frames, std::chrono::seconds(5))) {
            state.SkipWithError("a window did not land");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double perWindow = total / double(state.iterations()) / 4;
    state.counters["ms_per_window"] = perWindow * 1000;
    if (ownPerWindowSeconds > 0)
        state.counters["wmctrl_over_own"] = perWindow / ownPerWindowSeconds;
    state.SetItemsProcessed(state.iterations() * 4);
}

BENCHMARK(BM_OwnRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Wmctrl)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace vantory
