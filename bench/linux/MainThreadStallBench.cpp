// The stall meter: the real program on an Xvfb of its own (openbox, trayer), and the longest
// time its main thread was kept from its work, in each scenario. Started with PIVORA_STALL_LOG,
// the program runs a 4 ms heartbeat timer on its main thread and logs each beat that came late;
// the longest lateness in a scenario is its longest stall. (An older build is measured with the
// same few lines added to its main.)
//
// Run: build with -DVANTORY_BENCH=ON (which builds the program with its stall log,
// VANTORY_STALL_HOOKS), then `bench_MainThreadStallBench`. PIVORA_EXECUTABLE measures another
// build of the program with the log (the one beside this benchmark by default);
// VANTORY_STALL_LOG_COPY names a file that receives each scenario's heartbeat log (monotonic
// milliseconds of each late beat, and its lateness); PIVORA_TURN_LOG, passed on to it, names a
// file for what ran in each stall.

#include "bench/SampleGroups.h"
#include "bench/linux/DesktopEntryFiles.h"
#include "core/WorkspaceJson.h"
#include "linux/PosixProcesses.h"
#include "linux/X11Connection.h"
#include "tests/linux/PrivateDisplay.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace vantory {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// In the Studio window at ratio 1: the selected workspace's name field, and the "Change app"
// button of its first slot in the inspector under the stage.
constexpr int kNameFieldX = 330;
constexpr int kNameFieldY = 50;
constexpr int kChangeAppX = 843;
constexpr int kChangeAppY = 475;

fs::path pivoraExecutable() {
    if (const char* chosen = std::getenv("PIVORA_EXECUTABLE"); chosen && *chosen) return chosen;
    return fs::read_symlink("/proc/self/exe").parent_path() / "pivora" / "pivora";
}

void writeGroups(const fs::path& dataHome, int count) {
    const auto groups = bench::builtInGroups(count);
    fs::create_directories(dataHome / "Vantory");
    std::ofstream(dataHome / "Vantory" / "workspaces.json") << encodeWorkspaces(groups).value();
}

// Coding-agent transcripts for the agent scan to read: projects of sessions of a few lines each.
void writeAgentSessions(const fs::path& home, int projects, int sessions) {
    const std::string line =
        R"({"type":"assistant","cwd":"/work/p","message":{"content":[{"type":"text","text":")" +
        std::string(400, 'x') + "\"}]}}\n";
    for (int p = 0; p < projects; ++p) {
        const fs::path dir = home / ".claude" / "projects" / ("-work-p" + std::to_string(p));
        fs::create_directories(dir);
        for (int s = 0; s < sessions; ++s) {
            std::ofstream out(dir / ("session-" + std::to_string(s) + ".jsonl"));
            for (int l = 0; l < 40; ++l)
                out << line;
        }
    }
}

long residentKilobytes(Pid pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

class Stage {
public:
    Stage() {
        char pattern[] = "/tmp/vantory-stall-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        std::ofstream(root_ / "rc.xml") << testing::openboxWithoutKeys;
        display_ = std::make_unique<testing::PrivateDisplay>(true, std::vector<std::string>{},
                                                             (root_ / "rc.xml").string());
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
        // A desktop's screen is painted (a wallpaper) before any program shows a window: Xvfb's
        // screen memory is only given pages as it is first drawn on, which would otherwise put
        // the server's page faults on the first window mapped over each part of it.
        if (auto painter = processes_.spawn("env",
                                            {"DISPLAY=" + display_->name(), "xsetroot", "-solid",
                                             "#3a3f4b"},
                                            {.nullStdio = true}))
            processes_.waitForExit(*painter, Seconds(10));
        // The keyboard the scenarios type on is XTEST's. The first key a device sends makes the
        // server switch the keyboard's source, and every client reload its keymap: done here,
        // before the program starts, as a user's keyboard is the source before any program
        // does, and not at a scenario's first key.
        if (auto key = processes_.spawn("env",
                                        {"DISPLAY=" + display_->name(), "xdotool", "key", "shift"},
                                        {.nullStdio = true}))
            processes_.waitForExit(*key, Seconds(10));
        const xcb_atom_t selection = x_->atom("_NET_SYSTEM_TRAY_S0");
        for (int i = 0; i < 400 && tray_ == 0; ++i) {
            auto* reply = xcb_get_selection_owner_reply(
                x_->xcb(), xcb_get_selection_owner(x_->xcb(), selection), nullptr);
            if (reply) tray_ = reply->owner;
            std::free(reply);
            if (tray_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Reparenting into the tray is reported to the root's listeners.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x_->xcb(), x_->root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x_->xcb());
    }
    ~Stage() {
        stop();
        if (trayer_) processes_.terminate(trayer_);
        if (trayer_) processes_.waitForExit(trayer_, Seconds(5));
        x_.reset();
        display_.reset();
        fs::remove_all(root_);
    }
    bool ready() const { return tray_ != 0; }
    const fs::path& root() const { return root_; }
    fs::path home() const { return root_ / "home"; }
    fs::path dataHome() const { return root_ / "data"; }
    fs::path applications() const { return root_ / "share" / "applications"; }
    fs::path stallLog() const { return root_ / "stall.log"; }
    std::string displayName() const { return display_->name(); }

    std::vector<std::string> environment() const {
        std::vector<std::string> variables{
            "DISPLAY=" + display_->name(),
            "HOME=" + home().string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_DATA_HOME=" + dataHome().string(),
            "XDG_DATA_DIRS=" + (root_ / "share").string() + ":/usr/share",
            "PIVORA_STALL_LOG=" + stallLog().string()};
        if (const char* turns = std::getenv("PIVORA_TURN_LOG"); turns && *turns)
            variables.push_back(std::string("PIVORA_TURN_LOG=") + turns);
        return variables;
    }

    // Starts the program; the time to its icon docked, or none (whyNotStarted says why).
    std::optional<Clock::duration> start() {
        for (const auto& d : {home(), dataHome(), root_ / "config", applications()})
            fs::create_directories(d);
        drain();
        const auto began = Clock::now();
        auto arguments = environment();
        arguments.push_back(pivoraExecutable().string());
        auto pid = processes_.spawn("env", arguments, {.nullStdio = true});
        if (!pid) {
            notStarted_ = "the program could not be started";
            return std::nullopt;
        }
        pid_ = *pid;
        const auto limit = began + std::chrono::seconds(30);
        while (Clock::now() < limit) {
            pollfd fd{x_->fileDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, 100);
            while (auto* e = xcb_poll_for_event(x_->xcb())) {
                if ((e->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
                    auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
                    if (ownedByTray(r->parent)) icon_ = r->window;
                }
                std::free(e);
                if (!icon_) continue;
                const auto toTray = Clock::now() - began;
                // The log is opened before the icon is made, in a program built with the hooks.
                if (fs::exists(stallLog())) return toTray;
                notStarted_ = "the program keeps no stall log: build it with VANTORY_STALL_HOOKS";
                return std::nullopt;
            }
        }
        notStarted_ = "the icon never docked";
        return std::nullopt;
    }
    const char* whyNotStarted() const { return notStarted_; }
    void stop() {
        if (!pid_) return;
        processes_.terminate(pid_);
        processes_.waitForExit(pid_, Seconds(10));
        pid_ = 0;
        icon_ = 0;
    }
    Pid pid() const { return pid_; }
    PosixProcesses& processes() { return processes_; }

    // Runs work (and waits at least `minimum` from the start); the longest lateness the
    // heartbeat logged meanwhile, in milliseconds.
    double longestStall(const std::function<void()>& work, Clock::duration minimum) {
        const auto began = Clock::now();
        work();
        std::this_thread::sleep_until(began + minimum);
        // A stall still going on shows once its beat comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double from =
            std::chrono::duration<double, std::milli>(began.time_since_epoch()).count();
        // For lining the stalls up with a profile: the log kept where asked.
        if (const char* keep = std::getenv("VANTORY_STALL_LOG_COPY"); keep && *keep)
            fs::copy_file(stallLog(), keep, fs::copy_options::overwrite_existing);
        double longest = 0;
        std::ifstream log(stallLog());
        for (double at = 0, late = 0; log >> at >> late;)
            if (at >= from) longest = std::max(longest, late);
        return longest;
    }

    // Runs a program on the display and waits for it.
    void run(const std::vector<std::string>& command) {
        auto arguments = environment();
        arguments.insert(arguments.end(), command.begin(), command.end());
        if (auto pid = processes_.spawn("env", arguments, {.nullStdio = true}))
            processes_.waitForExit(*pid, Seconds(60));
    }

    // A click at a point of the Studio window (in its own coordinates), through XTEST.
    void clickInStudio(int x, int y) {
        run({"xdotool", "search", "--sync", "--name", "^Pivora Studio$", "windowactivate", "--sync",
             "mousemove", "--window", "%1", std::to_string(x), std::to_string(y), "sleep", "0.2",
             "click", "1", "sleep", "0.3"});
    }

    std::string workspacesFile() const {
        std::ifstream in(dataHome() / "Vantory" / "workspaces.json");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    void drain() {
        xcb_flush(x_->xcb());
        while (auto* e = xcb_poll_for_event(x_->xcb()))
            std::free(e);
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
    Pid pid_ = 0;
    xcb_window_t tray_ = 0;
    xcb_window_t icon_ = 0;
    const char* notStarted_ = "";
};

// Start with 600 desktop entries and a 200-group file: the time to the tray icon, the longest
// stall over the first 3 s after it, and the memory then.
void BM_StallAtStart(benchmark::State& state) {
    Stage stage;
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    bench::writeDesktopEntries(stage.applications(), int(state.range(0)));
    writeGroups(stage.dataHome(), 200);
    for (auto _ : state) {
        const auto toTray = stage.start();
        if (!toTray) {
            state.SkipWithError(stage.whyNotStarted());
            return;
        }
        const double stall = stage.longestStall([] {}, std::chrono::seconds(3));
        state.SetIterationTime(stall / 1000);
        state.counters["start_to_tray_ms"] =
            std::chrono::duration<double, std::milli>(*toTray).count();
        state.counters["resident_MB"] = double(residentKilobytes(stage.pid())) / 1024;
        stage.stop();
    }
}
BENCHMARK(BM_StallAtStart)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The wheel held open and released 50 times while the agent scan reads a heavy set of sessions.
void BM_StallWheelDuringAgentScan(benchmark::State& state) {
    Stage stage;
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    bench::writeDesktopEntries(stage.applications(), 600);
    writeAgentSessions(stage.home(), 40, 50);
    for (auto _ : state) {
        if (!stage.start()) {
            state.SkipWithError(stage.whyNotStarted());
            return;
        }
        // Past the start (the Studio's first appearance), once the first scans have run.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double stall = stage.longestStall(
            [&] {
                for (int i = 0; i < 50; ++i)
                    stage.run({"xdotool", "keydown", "alt", "key", "Tab", "sleep", "0.15", "keyup",
                               "alt", "sleep", "0.05"});
            },
            std::chrono::seconds(1));
        state.SetIterationTime(stall / 1000);
        stage.stop();
    }
}
BENCHMARK(BM_StallWheelDuringAgentScan)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The Studio's first workspace renamed by typing 20 characters into its name field (clicked at
// its place in the window), with a file of `groups` groups. The typed text must reach the file.
void BM_StallTypingInStudio(benchmark::State& state) {
    Stage stage;
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    bench::writeDesktopEntries(stage.applications(), 600);
    writeGroups(stage.dataHome(), int(state.range(0)));
    const std::string typed = "qwertyuiopasdfghjklz";
    for (auto _ : state) {
        if (!stage.start()) {
            state.SkipWithError(stage.whyNotStarted());
            return;
        }
        // Past the Studio's first appearance.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        stage.clickInStudio(kNameFieldX, kNameFieldY);
        const double stall = stage.longestStall(
            [&] { stage.run({"xdotool", "type", "--delay", "60", typed}); },
            std::chrono::seconds(1));
        state.SetIterationTime(stall / 1000);
        const bool saved = stage.workspacesFile().find(typed) != std::string::npos;
        stage.stop();
        if (!saved) {
            state.SkipWithError("the typed text never reached the workspaces file");
            return;
        }
    }
}
BENCHMARK(BM_StallTypingInStudio)
    ->ArgName("groups")
    ->Arg(200)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The app picker opened from the Studio's first slot ("Change app") and a search typed into it.
void BM_StallAppPickerSearch(benchmark::State& state) {
    Stage stage;
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    bench::writeDesktopEntries(stage.applications(), 600);
    writeGroups(stage.dataHome(), 200);
    for (auto _ : state) {
        if (!stage.start()) {
            state.SkipWithError(stage.whyNotStarted());
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double stall = stage.longestStall(
            [&] {
                stage.clickInStudio(kChangeAppX, kChangeAppY);
                stage.run({"xdotool", "type", "--delay", "60", "application 1"});
            },
            std::chrono::seconds(1));
        state.SetIterationTime(stall / 1000);
        stage.stop();
    }
}
BENCHMARK(BM_StallAppPickerSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The tactical ring (Ctrl+Tab) held open and released without choosing, 20 times, from 3 s after
// the start: its first open comes while the program has only had its start's idle time.
void BM_StallTacticalRing(benchmark::State& state) {
    Stage stage;
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    bench::writeDesktopEntries(stage.applications(), 600);
    writeGroups(stage.dataHome(), 200);
    for (auto _ : state) {
        if (!stage.start()) {
            state.SkipWithError(stage.whyNotStarted());
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double stall = stage.longestStall(
            [&] {
                for (int i = 0; i < 20; ++i)
                    stage.run({"xdotool", "keydown", "ctrl", "key", "Tab", "sleep", "0.15", "keyup",
                               "ctrl", "sleep", "0.05"});
            },
            std::chrono::seconds(1));
        state.SetIterationTime(stall / 1000);
        state.counters["resident_MB"] = double(residentKilobytes(stage.pid())) / 1024;
        stage.stop();
    }
}
BENCHMARK(BM_StallTacticalRing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A 400 MB file packed (Drop & Pack from the tactical ring, the file typed into its open dialog)
// while the wheel is held open and released, up to 50 times, until the pack is done.
void BM_StallWheelDuringPack(benchmark::State& state) {
    Stage stage;
    if (!stage.ready()) {
        state.SkipWithError("no Xvfb, openbox or trayer");
        return;
    }
    bench::writeDesktopEntries(stage.applications(), 600);
    writeGroups(stage.dataHome(), 200);
    fs::create_directories(stage.home());
    const fs::path big = stage.home() / "big.bin";
    {
        // Incompressible, as photos and videos are: the archiver works for every byte.
        std::ofstream out(big, std::ios::binary);
        std::vector<std::uint64_t> block(1 << 17);
        std::uint64_t seed = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 400; ++i) {
            for (auto& v : block) {
                seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
                v = seed;
            }
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(1 << 20));
        }
    }
    auto staging = [&] {
        for (const auto& e : fs::directory_iterator(stage.home()))
            if (e.path().filename().string().starts_with(".vantory-")) return true;
        return false;
    };
    for (auto _ : state) {
        if (!stage.start()) {
            state.SkipWithError(stage.whyNotStarted());
            return;
        }
        // Past the Studio's first appearance.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // The tactical ring's Drop & Pack, then its open dialog given the file.
        stage.run({"xdotool", "keydown", "ctrl", "key", "Tab", "sleep", "0.4", "key", "4", "keyup",
                   "ctrl"});
        for (int attempt = 0; attempt < 3 && !staging(); ++attempt) {
            stage.run({"xdotool", "search", "--sync", "--name", "^Choose Files or Folders to Pack$",
                       "windowactivate", "--sync", "sleep", "0.3", "key", "ctrl+a", "type",
                       "--delay", "5", big.string()});
            stage.run({"xdotool", "key", "Return"});
            for (int i = 0; i < 100 && !staging(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!staging()) {
            stage.stop();
            state.SkipWithError("no pack started");
            return;
        }
        int opens = 0;
        const double stall = stage.longestStall(
            [&] {
                for (; opens < 50 && staging(); ++opens)
                    stage.run({"xdotool", "keydown", "alt", "key", "Tab", "sleep", "0.15", "keyup",
                               "alt", "sleep", "0.05"});
            },
            std::chrono::seconds(1));
        state.SetIterationTime(stall / 1000);
        state.counters["opens_during_pack"] = opens;
        // The pack runs to its end before the next round starts a program again.
        for (int i = 0; i < 1200 && staging(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stage.stop();
        for (const auto& e : fs::directory_iterator(stage.home()))
            if (e.path().extension() == ".zip") fs::remove(e.path());
    }
}
BENCHMARK(BM_StallWheelDuringPack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vantory
