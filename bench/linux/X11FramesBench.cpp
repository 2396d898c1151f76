// Sets the frames of four real windows, once through our own requests on one xcb connection and
// once with `wmctrl -e` (a process per window, as scripts do it), each round timed until every
// window stands where it was sent. The second benchmark reports the ratio of the two per window.
// The landing is read from the window manager's events as they arrive: a window's
// ConfigureNotify gives its size and its place in the frame, the frame's its place on the root.
// Nothing is asked of the server while waiting, so the wait adds no work of its own to the
// server's queue.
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
#include <utility>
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
    X11Context& context() { return *ctx_; }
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
            windows_.push_back(*found);
        }
        // Listed and learned, as the window engine's windows are: their properties are kept.
        ctx_->clientsFrontToBack();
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

// Where the four windows stand, kept from the events of the windows and of their frames.
class Places {
public:
    Places(X11Context& ctx, const std::vector<x11::WindowId>& windows) : ctx_(ctx) {
        auto& x = ctx.x();
        for (x11::WindowId w : windows) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(x.xcb(), xcb_query_tree(x.xcb(), w), nullptr));
            Tracked t;
            t.window = w;
            // A reparenting window manager puts the window in a frame, a child of the root.
            if (tree && tree->parent != x.root()) t.frame = tree->parent;
            x.selectEvents(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            if (t.frame) x.selectEvents(t.frame, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            tracked_.push_back(t);
        }
        x.flush();
        read();
        listening_ = ctx.listen([this](const xcb_generic_event_t& e) { onEvent(e); });
    }

    // Reads every place again: one round trip, only where no event came for long.
    void read() {
        auto& x = ctx_.x();
        std::vector<xcb_get_geometry_cookie_t> asked;
        for (const Tracked& t : tracked_) {
            asked.push_back(xcb_get_geometry(x.xcb(), t.window));
            if (t.frame) asked.push_back(xcb_get_geometry(x.xcb(), t.frame));
        }
        std::size_t k = 0;
        for (Tracked& t : tracked_) {
            Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(x.xcb(), asked[k++], nullptr));
            if (g) t.client = {g->x, g->y, g->width, g->height, g->border_width};
            if (!t.frame) continue;
            Reply<xcb_get_geometry_reply_t> f(xcb_get_geometry_reply(x.xcb(), asked[k++], nullptr));
            if (f) t.frameBox = {f->x, f->y, f->width, f->height, f->border_width};
        }
    }

    // The client area of each window on the root.
    std::optional<Rect> clientRect(std::size_t i) const {
        const Tracked& t = tracked_[i];
        double x = t.client.x + t.client.border;
        double y = t.client.y + t.client.border;
        if (t.frame) {
            x += t.frameBox.x + t.frameBox.border;
            y += t.frameBox.y + t.frameBox.border;
        }
        return Rect(x, y, t.client.width, t.client.height);
    }

    bool changed() { return std::exchange(changed_, false); }

private:
    template <typename T> struct FreeDeleter {
        void operator()(T* p) const { std::free(p); }
    };
    template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;
    struct Box {
        int x = 0, y = 0, width = 0, height = 0, border = 0;
    };
    struct Tracked {
        x11::WindowId window = 0;
        x11::WindowId frame = 0;
        Box client;   // in the frame, or on the root without one
        Box frameBox; // on the root
    };

    void onEvent(const xcb_generic_event_t& e) {
        if (e.response_type != XCB_CONFIGURE_NOTIFY) return; // sent ones carry root places
        const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
        const Box box{c.x, c.y, c.width, c.height, c.border_width};
        for (Tracked& t : tracked_) {
            if (c.event == t.window && c.window == t.window) t.client = box;
            if (t.frame && c.event == t.frame && c.window == t.frame) t.frameBox = box;
        }
        changed_ = true;
    }

    X11Context& ctx_;
    std::vector<Tracked> tracked_;
    bool changed_ = false;
    Subscription listening_;
};

bool allLanded(const Places& places, const Decorations& d, const std::array<Rect, 4>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto client = places.clientRect(i);
        if (!client || x11::outerFromClient(*client, d.frame[i], d.shadow[i]) != frames[i])
            return false;
    }
    return true;
}

// Until every window landed, as the events tell: checked at once and at each arrival. Should no
// event come for a long while, the places are read once, in case one went amiss.
bool waitLanded(X11Context& ctx, Places& places, const Decorations& d,
                const std::array<Rect, 4>& frames, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    auto quietSince = Clock::now();
    for (;;) {
        ctx.pump();
        if (places.changed()) quietSince = Clock::now();
        if (allLanded(places, d, frames)) return true;
        const auto now = Clock::now();
        if (now >= end) return false;
        if (now - quietSince > std::chrono::milliseconds(50)) {
            places.read();
            quietSince = now;
            continue;
        }
        pollfd fd{ctx.x().fileDescriptor(), POLLIN, 0};
        const timespec wait{0, 5'000'000};
        ppoll(&fd, 1, &wait, nullptr);
    }
}

double ownPerWindowSeconds = 0;
// Shared by every run, each going on from where the previous one left the windows, so that
// every round moves them.
int nextRound = 0;

void BM_OwnRequests(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display with four xlogo windows");
        return;
    }
    const Decorations d = decorations(stage.x(), stage.windows());
    Places places(stage.context(), stage.windows());
    double total = 0;
    for (auto _ : state) {
        const auto frames = layout(nextRound++);
        const auto start = Clock::now();
        // As the window engine sends them: a request for each window, built on what the
        // context keeps of it, all in one write.
        std::vector<X11FrameRequests::Asked> asked;
        for (size_t i = 0; i < 4; ++i)
            asked.push_back({stage.windows()[i], frames[i].origin(), frames[i].size()});
        stage.frames().requestEach(asked);
        if (!waitLanded(stage.context(), places, d, frames, std::chrono::seconds(5))) {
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
    Places places(stage.context(), stage.windows());
    double total = 0;
    for (auto _ : state) {
        const auto frames = layout(nextRound++);
        const auto start = Clock::now();
        for (size_t i = 0; i < 4; ++i) {
            // wmctrl takes the frame's corner and the client's size (the window's own gravity).
            const x11::Extents& e = d.frame[i];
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
        if (!waitLanded(stage.context(), places, d, frames, std::chrono::seconds(5))) {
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
