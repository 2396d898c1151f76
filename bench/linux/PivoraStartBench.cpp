// The program as a person starts it, on an Xvfb of its own with openbox and a tray (trayer): the
// time from starting the executable to its icon docked in the tray (seen as the X server's
// reparent notice, no polling), the resident memory once started, and the CPU the program takes
// over a stretch of idle with every engine running. The start is measured with no saved
// workspaces and with a file of 2,000 groups.
//
// A soak then opens the wheel through XTEST again and again: first held still and let go (the
// CPU of an open), then moved onto a workspace of four xlogo windows and let go (an apply), and
// reads the resident memory after them and again once the wheel has stayed closed for 12 s, at
// device-pixel ratio 1 and 2.
//
// Run: build with -DVANTORY_BENCH=ON (the executable beside this one, pivora/pivora, is the one
// measured), then `bench_PivoraStartBench`. VANTORY_IDLE_SECONDS shortens the idle stretch (60),
// VANTORY_SOAK_ROUNDS the soak (100 applies, a fifth as many still opens), and VANTORY_SOAK_SMAPS
// names a folder for the program's memory maps after start, after the soak and after the idle
// stretch. VANTORY_IDLE_TRACE prints each thread's run time and context switches as the idle
// sampler reads them (every 100 ms), to see when in the minute the CPU went.

#include "bench/SampleGroups.h"
#include "core/WorkspaceJson.h"
#include "linux/PosixProcesses.h"
#include "linux/X11Connection.h"
#include "tests/linux/PrivateDisplay.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace vantory {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

fs::path pivoraExecutable() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "pivora" / "pivora";
}

class Stage {
public:
    // windowManagerKeys: openbox keeps its own key bindings, Alt+Tab among them, as it comes.
    static Stage& get(bool windowManagerKeys = false) {
        if (windowManagerKeys) {
            static Stage held(true);
            return held;
        }
        static Stage stage(false);
        return stage;
    }
    bool ready() const { return tray_ != 0; }

    // Starts the program and waits for its icon to dock; none when it never did. extraEnv, such
    // as QT_SCALE_FACTOR=2, goes to the program's environment.
    std::optional<std::pair<Pid, Clock::duration>> start(const std::string& extraEnv = {}) {
        return launch(pivoraExecutable().string(), root_, extraEnv);
    }
    // The same for another program, with a home of its own under the stage's folder.
    std::optional<std::pair<Pid, Clock::duration>>
    launch(const std::string& program, const fs::path& home, const std::string& extraEnv = {}) {
        xcb_flush(x_->xcb());
        while (auto* e = xcb_poll_for_event(x_->xcb()))
            std::free(e);
        const auto began = Clock::now();
        std::vector<std::string> args{"DISPLAY=" + display_->name(),
                                      "HOME=" + (home / "home").string(),
                                      "XDG_CONFIG_HOME=" + (home / "config").string(),
                                      "XDG_DATA_HOME=" + (home / "data").string()};
        if (!extraEnv.empty()) args.push_back(extraEnv);
        args.push_back(program);
        auto pid = processes_.spawn("env", args, {.nullStdio = true});
        if (!pid) return std::nullopt;
        const auto limit = began + std::chrono::seconds(20);
        while (Clock::now() < limit) {
            pollfd fd{x_->fileDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, 100);
            while (auto* e = xcb_poll_for_event(x_->xcb())) {
                const bool docked =
                    (e->response_type & 0x7f) == XCB_REPARENT_NOTIFY &&
                    ownedByTray(reinterpret_cast<xcb_reparent_notify_event_t*>(e)->parent);
                std::free(e);
                if (docked) return std::pair{*pid, Clock::now() - began};
            }
        }
        stop(*pid);
        return std::nullopt;
    }
    void stop(Pid pid) {
        processes_.terminate(pid);
        processes_.waitForExit(pid, Seconds(10));
    }
    // The saved workspaces the next start reads: none, or `count` groups of three slots.
    void saveGroups(int count) {
        const fs::path file = root_ / "data" / "Vantory" / "workspaces.json";
        fs::remove(file);
        if (count == 0) return;
        const auto groups = bench::sampleGroups(count);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << *encodeWorkspaces(groups);
    }

    // Four xlogo windows and a workspace with a quarter of the screen for each, for the program
    // started next. False when the windows did not show.
    bool prepareWorkspace() {
        if (logos_.empty())
            for (int i = 0; i < 4; ++i)
                if (auto pid =
                        processes_.spawn("xlogo",
                                         {"-display", display_->name(), "-geometry",
                                          "300x200+" + std::to_string(100 + 50 * i) + "+300"},
                                         {.nullStdio = true}))
                    logos_.push_back(*pid);
        WorkspaceGroup quarters{Uuid::random(), "Quarters", "", "square.grid.2x2", "#38BDF8", {},
                                false,          8,          8};
        for (int i = 0; i < 4; ++i) {
            LayoutSlot slot;
            slot.id = Uuid::random();
            slot.bundleID = "XLogo";
            slot.appName = "xlogo";
            slot.rect = {(i % 2) * 0.5, (i / 2) * 0.5, 0.5, 0.5};
            quarters.slots.push_back(slot);
        }
        fs::create_directories(root_ / "data" / "Vantory");
        std::ofstream(root_ / "data" / "Vantory" / "workspaces.json")
            << *encodeWorkspaces({quarters});
        return logos_.size() == 4;
    }
    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"DISPLAY=" + display_->name(), "xdotool"});
        if (auto pid = processes_.spawn("env", arguments, {.nullStdio = true}))
            processes_.waitForExit(*pid, Seconds(20));
    }
    // The pointer moved as a mouse moves it (XTEST).
    void movePointer(int x, int y) {
        xcb_test_fake_input(x_->xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x_->root(),
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        x_->sync();
    }

    // The folders a program keeps its files in under home, emptied: its next start is a first.
    static void emptyHome(const fs::path& home) {
        for (const char* d : {"home", "config", "data"}) {
            fs::remove_all(home / d);
            fs::create_directories(home / d);
        }
    }
    const fs::path& root() const { return root_; }

private:
    explicit Stage(bool windowManagerKeys) {
        char pattern[] = "/tmp/vantory-start-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        emptyHome(root_);
        std::string config;
        if (!windowManagerKeys) {
            config = (root_ / "rc.xml").string();
            std::ofstream(config) << testing::openboxWithoutKeys;
        }
        display_ =
            std::make_unique<testing::PrivateDisplay>(true, std::vector<std::string>{}, config);
        if (display_->name().empty()) return;
        x_ = x11::X11Connection::open(display_->name());
        if (!x_) return;
        auto trayer = processes_.spawn("env",
                                       {"DISPLAY=" + display_->name(), "trayer", "--edge", "top",
                                        "--align", "right", "--widthtype", "request", "--height",
                                        "24", "--SetDockType", "true"},
                                       {.nullStdio = true});
        if (!trayer) return;
        trayer_ = *trayer;
        // The tray is ready once it owns the tray selection; its windows share its id base.
        const xcb_atom_t selection = x_->atom("_NET_SYSTEM_TRAY_S0");
        for (int i = 0; i < 400 && tray_ == 0; ++i) {
            auto* reply = xcb_get_selection_owner_reply(
                x_->xcb(), xcb_get_selection_owner(x_->xcb(), selection), nullptr);
            if (reply) tray_ = reply->owner;
            std::free(reply);
            if (tray_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Reparenting away from the root is reported to the root's substructure listeners.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x_->xcb(), x_->root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x_->xcb());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Stage() {
        for (Pid pid : logos_)
            stop(pid);
        if (trayer_) stop(trayer_);
        x_.reset();
        display_.reset();
        fs::remove_all(root_);
    }
    bool ownedByTray(xcb_window_t window) const {
        const uint32_t base = ~xcb_get_setup(x_->xcb())->resource_id_mask;
        return (window & base) == (tray_ & base);
    }

    fs::path root_;
    PosixProcesses processes_;
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::unique_ptr<x11::X11Connection> x_;
    Pid trayer_ = 0;
    xcb_window_t tray_ = 0;
    std::vector<Pid> logos_;
};

long residentKilobytes(Pid pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// With VANTORY_SOAK_SMAPS naming a folder, the program's memory map as it stands is kept there
// under the name given: what the resident memory is made of.
void keepMemoryMap(Pid pid, const std::string& name) {
    const char* folder = std::getenv("VANTORY_SOAK_SMAPS");
    if (!folder) return;
    fs::create_directories(folder);
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream(fs::path(folder) / name) << in.rdbuf();
}

double cpuSeconds(Pid pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void BM_StartToTrayIcon(benchmark::State& state) {
    auto& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    const int groups = int(state.range(0));
    stage.saveGroups(groups);
    for (auto _ : state) {
        // With no file, each start is a first launch (it writes the built-ins).
        if (groups == 0) stage.saveGroups(0);
        auto started = stage.start();
        if (!started) {
            state.SkipWithError("the icon never docked");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(started->second).count());
        state.PauseTiming();
        stage.stop(started->first);
        state.ResumeTiming();
    }
    stage.saveGroups(0);
}
BENCHMARK(BM_StartToTrayIcon)
    ->ArgName("groups")
    ->Arg(0)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The start's own work goes on after the icon docks: what it puts off until the start is over
// (the wheel's layers and window made ahead, 1 s after the start, then the end of its painting
// threads) is done some 1.3 s after it. The idle stretch begins once that is over, 3 s after the
// dock; the CPU of the two seconds before it is reported apart (start_tail), so that the cut
// between start and idle neither hides the start's work nor splits it by chance.
constexpr auto startTail = std::chrono::seconds(2);

// One start, then memory after a second and CPU over the idle stretch.
void BM_IdleAfterStart(benchmark::State& state) {
    auto& stage = Stage::get();
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    const char* env = std::getenv("VANTORY_IDLE_SECONDS");
    const double idle = env ? std::atof(env) : 60;
    for (auto _ : state) {
        auto started = stage.start();
        if (!started) {
            state.SkipWithError("the icon never docked");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["resident_MB"] = double(residentKilobytes(started->first)) / 1024;
        const double tailFrom = cpuSeconds(started->first);
        std::this_thread::sleep_for(startTail);
        const double before = cpuSeconds(started->first);
        state.counters["start_tail_ms"] = 1000 * (before - tailFrom);
        std::this_thread::sleep_for(std::chrono::duration<double>(idle));
        const double used = cpuSeconds(started->first) - before;
        state.counters["idle_cpu_percent_of_core"] = 100 * used / idle;
        state.SetIterationTime(idle);
        stage.stop(started->first);
    }
}
BENCHMARK(BM_IdleAfterStart)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The run time and wake-ups (context switches) of every thread of some processes, to the
// nanosecond: over an idle minute the clock ticks of /proc/PID/stat (10 ms) read one tick or
// none. Threads come and go (a pool lets an idle thread end), so each is sampled every 100 ms
// and counted from when it was first seen, or from its start when it started meanwhile.
class ThreadSampler {
public:
    explicit ThreadSampler(std::vector<Pid> pids) : pids_(std::move(pids)), totals_(pids_.size()) {
        sample(true);
        thread_ = std::thread([this] {
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                sample(false);
            }
        });
    }
    ~ThreadSampler() { finish(); }
    void finish() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
        sample(false);
    }
    // Seconds of CPU and wake-ups of the process at index i since the sampler started.
    double cpuSeconds(std::size_t i) const { return double(totals_[i].ns) / 1e9; }
    long wakeUps(std::size_t i) const { return totals_[i].switches; }

private:
    struct Reading {
        long long ns = 0;
        long switches = 0;
    };
    static Reading read(const fs::path& task) {
        Reading r;
        std::ifstream(task / "schedstat") >> r.ns;
        std::ifstream status(task / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                r.switches += std::stol(line.substr(line.find(':') + 1));
        return r;
    }
    void sample(bool first) {
        for (std::size_t i = 0; i < pids_.size(); ++i) {
            const fs::path tasks = "/proc/" + std::to_string(pids_[i]) + "/task";
            std::error_code ec;
            for (const auto& task : fs::directory_iterator(tasks, ec)) {
                const Reading now = read(task.path());
                auto [it, fresh] = seen_[i].try_emplace(task.path().filename().string(), now);
                if (fresh && first) continue; // counted from here on
                const Reading from = fresh ? Reading{} : it->second;
                totals_[i].ns += now.ns - from.ns;
                if (trace_ && now.ns != from.ns)
                    std::fprintf(
                        stderr, "trace %.3f %zu %s %.3f ms %ld sw\n",
                        std::chrono::duration<double>(Clock::now().time_since_epoch()).count(), i,
                        task.path().filename().c_str(), (now.ns - from.ns) / 1e6,
                        now.switches - from.switches);
                totals_[i].switches += now.switches - from.switches;
                it->second = now;
            }
        }
    }

    std::vector<Pid> pids_;
    std::vector<Reading> totals_;
    std::map<std::size_t, std::map<std::string, Reading>> seen_;
    // Each reading printed as it comes.
    const bool trace_ = std::getenv("VANTORY_IDLE_TRACE") != nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Pivora and CopyQ started side by side on one display and left idle together: the CPU each
// takes (its threads' run time), its wake-ups
// and its resident memory at the start and the end of the stretch, which begins after the
// start's tail as above. First argument: 0 a first start
// (empty homes), 1 a warm start (each started and stopped once before). Second: 1 when openbox
// holds Alt+Tab (its own default bindings).
void BM_IdleBesideCopyQ(benchmark::State& state) {
    const bool warm = state.range(0) != 0;
    auto& stage = Stage::get(state.range(1) != 0);
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    const char* env = std::getenv("VANTORY_IDLE_SECONDS");
    const double idle = env ? std::atof(env) : 60;
    const fs::path peerHome = stage.root() / "copyq";
    for (auto _ : state) {
        Stage::emptyHome(stage.root());
        Stage::emptyHome(peerHome);
        if (warm) {
            for (auto& started : {stage.start(), stage.launch("copyq", peerHome)}) {
                if (!started) {
                    state.SkipWithError("an icon never docked");
                    return;
                }
                std::this_thread::sleep_for(std::chrono::seconds(3));
                stage.stop(started->first);
            }
        }
        auto own = stage.start();
        auto peer = stage.launch("copyq", peerHome);
        if (!own || !peer) {
            state.SkipWithError("an icon never docked");
            if (own) stage.stop(own->first);
            if (peer) stage.stop(peer->first);
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Pid pids[2] = {own->first, peer->first};
        const char* names[2] = {"pivora", "copyq"};
        double resident[2];
        for (int i = 0; i < 2; ++i)
            resident[i] = double(residentKilobytes(pids[i])) / 1024;
        {
            ThreadSampler tail({pids[0], pids[1]});
            std::this_thread::sleep_for(startTail);
            tail.finish();
            for (int i = 0; i < 2; ++i)
                state.counters[std::string(names[i]) + "_start_tail_ms"] =
                    1000 * tail.cpuSeconds(i);
        }
        ThreadSampler sampler({pids[0], pids[1]});
        std::this_thread::sleep_for(std::chrono::duration<double>(idle));
        sampler.finish();
        double percent[2];
        for (int i = 0; i < 2; ++i) {
            const std::string name = names[i];
            percent[i] = 100 * sampler.cpuSeconds(i) / idle;
            state.counters[name + "_idle_cpu_percent"] = percent[i];
            state.counters[name + "_wakeups_per_500ms"] = double(sampler.wakeUps(i)) / (idle / 0.5);
            state.counters[name + "_MB_start"] = resident[i];
            state.counters[name + "_MB_end"] = double(residentKilobytes(pids[i])) / 1024;
        }
        state.counters["pivora_over_copyq"] = percent[1] > 0 ? percent[0] / percent[1] : 0;
        state.SetIterationTime(idle);
        stage.stop(own->first);
        stage.stop(peer->first);
    }
}
BENCHMARK(BM_IdleBesideCopyQ)
    ->ArgNames({"warm", "wm_holds_alt_tab"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void pause(std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
}

// The soak at the argument's device-pixel ratio.
void BM_SoakOpensAndApplies(benchmark::State& state) {
    auto& stage = Stage::get();
    if (!stage.ready() || !stage.prepareWorkspace()) {
        state.SkipWithError("no Xvfb, openbox, trayer or xlogo windows");
        return;
    }
    const char* env = std::getenv("VANTORY_SOAK_ROUNDS");
    const int applies = env ? std::max(1, std::atoi(env)) : 100;
    const int opens = std::max(1, applies / 5);
    const int ratio = int(state.range(0));
    for (auto _ : state) {
        auto started = stage.start("QT_SCALE_FACTOR=" + std::to_string(ratio));
        if (!started) {
            state.SkipWithError("the icon never docked");
            return;
        }
        const Pid pid = started->first;
        pause(std::chrono::seconds(2));
        state.counters["resident_MB_started"] = double(residentKilobytes(pid)) / 1024;
        keepMemoryMap(pid, "started-ratio" + std::to_string(ratio) + ".smaps");
        // Held still for half a second and let go at the centre: the wheel closes, nothing runs.
        stage.movePointer(960, 540);
        const double before = cpuSeconds(pid);
        for (int i = 0; i < opens; ++i) {
            stage.xdotool({"keydown", "alt", "key", "Tab"});
            pause(std::chrono::milliseconds(500));
            stage.xdotool({"keyup", "alt"});
            pause(std::chrono::milliseconds(300));
        }
        state.counters["ms_cpu_per_open"] = (cpuSeconds(pid) - before) * 1000 / opens;
        // Onto the workspace's slice (straight up) and let go: the workspace is applied.
        const double applyBefore = cpuSeconds(pid);
        for (int i = 0; i < applies; ++i) {
            stage.movePointer(960, 540);
            stage.xdotool({"keydown", "alt", "key", "Tab"});
            pause(std::chrono::milliseconds(150));
            for (int y = 520; y >= 420; y -= 20) {
                stage.movePointer(960, y);
                pause(std::chrono::milliseconds(20));
            }
            pause(std::chrono::milliseconds(150));
            stage.xdotool({"keyup", "alt"});
            pause(std::chrono::milliseconds(700));
        }
        state.counters["ms_cpu_per_open_and_apply"] =
            (cpuSeconds(pid) - applyBefore) * 1000 / applies;
        state.counters["resident_MB_after"] = double(residentKilobytes(pid)) / 1024;
        keepMemoryMap(pid, "after-ratio" + std::to_string(ratio) + ".smaps");
        // Once the wheel has stayed closed a while, it keeps only what its next open starts
        // with.
        pause(std::chrono::seconds(12));
        state.counters["resident_MB_idle"] = double(residentKilobytes(pid)) / 1024;
        keepMemoryMap(pid, "idle-ratio" + std::to_string(ratio) + ".smaps");
        state.SetIterationTime(1);
        stage.stop(pid);
    }
}
BENCHMARK(BM_SoakOpensAndApplies)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
} // namespace vantory
