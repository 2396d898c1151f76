// The trigger on a real X server: the time from a grabbed key press becoming readable on our
// connection to the engine's open callback, and how often an idle program with the engine
// started wakes up (X events read, and the permission poll).
//
// Run: build with -DVANTORY_BENCH=ON, then `bench_TriggerInputBench`. With DISPLAY unset it starts
// its own Xvfb; with DISPLAY set it uses that display (and presses Control+Tab on it).

#include "app/TriggerEngine.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/X11Input.h"
#include "port/ManualScheduler.h"
#include "tests/linux/PrivateDisplay.h"

#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace vantory {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The engine started on a display, with a second connection that plays the user's keyboard.
class Stage {
public:
    static Stage& get() {
        static Stage stage;
        return stage;
    }
    bool ready() const { return engine_ != nullptr; }

    // Waits until our connection has something to read (at most limit).
    bool readable(std::chrono::milliseconds limit) {
        pollfd fd{services_->context.x().fileDescriptor(), POLLIN, 0};
        return ::poll(&fd, 1, static_cast<int>(limit.count())) > 0;
    }
    void pump() { services_->context.pump(); }
    void drain() {
        while (readable(std::chrono::milliseconds(20)))
            pump();
    }
    // Pumps until the grabbed key's release has arrived.
    bool awaitRelease() {
        const int seen = releases_;
        while (releases_ == seen)
            if (!readable(std::chrono::seconds(2)))
                return false;
            else
                pump();
        return true;
    }
    void press(xcb_keysym_t keysym, bool down) {
        auto keys = keymap_->xKeyCodes(*x11::keyCodeForKeysym(keysym));
        xcb_test_fake_input(user_->xcb(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keys.front(),
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        user_->flush();
    }

    TriggerEngine& engine() { return *engine_; }
    bool opened = false;
    Clock::time_point openedAt;

    ~Stage() {
        releaseCounter_.cancel();
        engine_.reset();
        store_.reset();
        input_.reset();
        services_.reset();
        if (!root_.empty()) fs::remove_all(root_);
    }

private:
    Stage() {
        std::string name;
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            name = d;
        } else {
            display_ = std::make_unique<testing::PrivateDisplay>(false);
            name = display_->name();
        }
        auto conn = x11::X11Connection::open(name);
        user_ = x11::X11Connection::open(name);
        if (!conn || !user_) return;
        keymap_ = std::make_unique<x11::Keymap>(user_->xcb());
        char pattern[] = "/tmp/vantory-trigger-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        services_ = std::make_unique<LinuxDesktopServices>(std::move(conn), scheduler_,
                                                           root_ / "settings.json");
        input_ = std::make_unique<X11Input>(services_->context);
        store_ = std::make_unique<VantoryStore>(VantoryStoreEnvironment{
            scheduler_, services_->settings, services_->accessibility, root_, {}});
        engine_ = std::make_unique<TriggerEngine>(TriggerEngineEnvironment{
            *store_, scheduler_, services_->accessibility, services_->screens, services_->workspace,
            services_->applications, *input_});
        engine_->onOpenWheel = [this](Point, std::vector<fs::path>, WheelRing) {
            openedAt = Clock::now();
            opened = true;
        };
        releaseCounter_ = services_->context.listen([this](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) == XCB_KEY_RELEASE) ++releases_;
        });
        engine_->start();
        if (!store_->eventTapActive()) engine_.reset();
    }

    ManualScheduler scheduler_;
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::unique_ptr<x11::X11Connection> user_;
    std::unique_ptr<x11::Keymap> keymap_;
    fs::path root_;
    std::unique_ptr<LinuxDesktopServices> services_;
    std::unique_ptr<X11Input> input_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<TriggerEngine> engine_;
    Subscription releaseCounter_;
    int releases_ = 0;
};

// Control is held before the clock starts; the Tab press is the event timed, from the moment
// it can be read to the open callback.
void BM_GrabbedKeyToEngineCallback(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display, or the tap could not be installed");
        return;
    }
    stage.press(XK_Control_L, true);
    stage.drain();
    for (auto _ : state) {
        stage.opened = false;
        stage.press(XK_Tab, true);
        if (!stage.readable(std::chrono::seconds(2))) {
            state.SkipWithError("the key press never arrived");
            break;
        }
        const auto arrived = Clock::now();
        while (!stage.opened) {
            stage.pump();
            if (!stage.opened && !stage.readable(std::chrono::seconds(2))) break;
        }
        if (!stage.opened) {
            state.SkipWithError("the engine was not called");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stage.openedAt - arrived).count());
        stage.press(XK_Tab, false);
        if (!stage.awaitRelease()) {
            state.SkipWithError("the key release never arrived");
            break;
        }
    }
    stage.press(XK_Control_L, false);
    stage.drain();
}
BENCHMARK(BM_GrabbedKeyToEngineCallback)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Two idle seconds with the engine started: every time our connection became readable, and the
// permission poll's rate.
void BM_IdleWakeupsWithEngineStarted(benchmark::State& state) {
    Stage& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no display, or the tap could not be installed");
        return;
    }
    stage.drain();
    int wakeups = 0;
    constexpr auto window = std::chrono::seconds(2);
    for (auto _ : state) {
        const auto end = Clock::now() + window;
        while (Clock::now() < end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || !stage.readable(left)) continue;
            ++wakeups;
            stage.pump();
        }
    }
    const double seconds =
        std::chrono::duration<double>(window).count() * static_cast<double>(state.iterations());
    state.counters["x_wakeups_per_s"] = wakeups / seconds;
    state.counters["poll_wakeups_per_s"] = 1.0 / stage.engine().permissionPollInterval();
}
BENCHMARK(BM_IdleWakeupsWithEngineStarted)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantory
