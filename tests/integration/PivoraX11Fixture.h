// The real program, its own executable, on a desktop of its own: Xvfb with openbox, a compositor
// and a tray, driven through XTEST (xdotool) as a user would. Shared by the integration tests.
#pragma once

#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "core/WorkspaceJson.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/X11Keys.h"
#include "port/ManualScheduler.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <xcb/xtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vantory {

namespace fs = std::filesystem;
using testing::ClientApp;
using testing::waitUntil;
// A guard for steps a crowded machine can hold up well past the usual deadline.
inline constexpr std::chrono::seconds kLoaded{60};

// One window of the program, as the X server has it.
struct ShownWindow {
    x11::WindowId id = 0;
    Rect rect; // root coordinates
};

class PivoraX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::testDisplayName().empty())
            GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        // Whatever the program leaves behind when it ends comes to us, so we can see it.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        char pattern[] = "/tmp/vantory-pivora-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* d : {"home", "config", "data/Vantory"})
            fs::create_directories(root_ / d);
        const fs::path config = root_ / "rc.xml";
        std::ofstream(config) << testing::openboxWithoutKeys;
        display_ = std::make_unique<testing::PrivateDisplay>(true, std::vector<std::string>{},
                                                             config.string());
        ASSERT_FALSE(display_->name().empty()) << "Xvfb with openbox did not start";
        x_ = x11::X11Connection::open(display_->name());
        ASSERT_TRUE(x_);
        services_ = std::make_unique<LinuxDesktopServices>(x11::X11Connection::open(name()),
                                                           scheduler_, root_ / "test.json");
        for (std::vector<std::string> tool :
             {std::vector<std::string>{"xcompmgr"},
              {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
               "24", "--SetDockType", "true", "--SetPartialStrut", "true"}}) {
            tool.insert(tool.begin(), "DISPLAY=" + name());
            auto pid = processes_.spawn("env", tool, {.nullStdio = true});
            ASSERT_TRUE(pid);
            helpers_.push_back(*pid);
        }
    }
    void TearDown() override {
        for (Pid pid : programs_) {
            kill(pid, SIGKILL);
            processes_.waitForExit(pid, Seconds(5));
        }
        for (Pid pid : helpers_) {
            processes_.terminate(pid);
            processes_.waitForExit(pid, Seconds(5));
        }
        services_.reset();
        x_.reset();
        display_.reset();
        if (!root_.empty()) fs::remove_all(root_);
    }

    const std::string& name() const { return display_->name(); }

    // The program with its folders in the test's temporary home; on the test's display unless
    // another is named.
    Pid startPivora(const std::string& display = {}) {
        auto pid = processes_.spawn("env", {"DISPLAY=" + (display.empty() ? name() : display),
                                            "HOME=" + (root_ / "home").string(),
                                            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                            "XDG_DATA_HOME=" + (root_ / "data").string(),
                                            PIVORA_EXECUTABLE});
        EXPECT_TRUE(pid);
        programs_.push_back(pid.value_or(0));
        return pid.value_or(0);
    }

    // A workspace that puts the three xterms in three columns, left to right.
    WorkspaceGroup xtermColumns(const std::string& title, const std::string& bundleID) const {
        WorkspaceGroup group{Uuid::random(), title, "", "square.split.3x1", "#38BDF8", {},
                             false,          8,     8};
        for (std::size_t i = 0; i < 3; ++i) {
            LayoutSlot slot;
            slot.id = Uuid::random();
            slot.bundleID = bundleID;
            slot.appName = "XTerm";
            slot.rect = {double(i) / 3.0, 0, 1 / 3.0, 1};
            slot.preferredWindowTitle = xterms_[i]->title();
            group.slots.push_back(slot);
        }
        return group;
    }

    // The program started, with the Studio it opens at launch closed as its close button does;
    // 0 when that did not come about.
    Pid startPivoraStudioClosed() {
        const Pid pid = startPivora();
        if (!waitUntil([&] { return studioOf(pid).has_value(); }, std::chrono::seconds(30))) {
            ADD_FAILURE() << "no Studio within 30 s\n" << diagnosis(pid);
            return 0;
        }
        wmctrl({"-i", "-c", std::to_string(studioOf(pid)->id)});
        return waitUntil([&] { return !studioOf(pid); }) ? pid : 0;
    }
    // What a start that never came up was doing: the process's state, every window it has
    // (mapped or not) and, where gdb is installed, each thread's stack.
    std::string diagnosis(Pid pid) {
        std::ostringstream out;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("State:", 0) == 0 || line.rfind("Threads:", 0) == 0) out << line << "\n";
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string child, comm, state;
            Pid parent = 0;
            if (stat >> child >> comm >> state >> parent && parent == pid)
                out << "child " << child << " " << comm << " " << state << "\n";
        }
        for (const x11::WindowId w : allWindowsOf(pid, *x_)) {
            const auto rect = x11::clientRect(*x_, w);
            out << "window " << w << " '" << x11::windowTitle(*x_, w).value_or("") << "' "
                << (x11::isViewable(*x_, w) ? "viewable" : "not viewable");
            if (rect) out << " " << rect->width << "x" << rect->height;
            out << "\n";
        }
        const fs::path stacks = root_ / "stacks.txt";
        const std::string gdb = "gdb -p " + std::to_string(pid) +
                                " -batch -ex 'thread apply all bt 30' >" + stacks.string() +
                                " 2>&1";
        if (std::system(gdb.c_str()) == 0) {
            std::ifstream in(stacks);
            out << in.rdbuf();
        }
        return out.str();
    }

    // Runs wmctrl on the test's display and waits for it.
    void wmctrl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"DISPLAY=" + name(), "wmctrl"});
        auto pid = processes_.spawn("env", arguments, {.nullStdio = true});
        ASSERT_TRUE(pid);
        ASSERT_TRUE(processes_.waitForExit(*pid, Seconds(20)));
    }

    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"DISPLAY=" + name(), "xdotool"});
        auto pid = processes_.spawn("env", arguments, {.nullStdio = true});
        ASSERT_TRUE(pid);
        ASSERT_TRUE(processes_.waitForExit(*pid, Seconds(20)));
    }

    // The pointer moved as a mouse moves it (XTEST), so the move reaches raw-event listeners;
    // xdotool's mousemove warps, which no device reports.
    void movePointer(int x, int y) {
        xcb_test_fake_input(x_->xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x_->root(),
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        x_->sync();
    }

    // Every window of the process, mapped or not, found by walking the whole tree (the window
    // manager reparents what it manages).
    std::vector<x11::WindowId> allWindowsOf(Pid pid, x11::X11Connection& x) {
        std::vector<x11::WindowId> found;
        std::vector<x11::WindowId> pending{x.root()};
        while (!pending.empty()) {
            const x11::WindowId w = pending.back();
            pending.pop_back();
            auto* tree = xcb_query_tree_reply(x.xcb(), xcb_query_tree(x.xcb(), w), nullptr);
            if (!tree) continue;
            const auto* children = xcb_query_tree_children(tree);
            pending.insert(pending.end(), children,
                           children + xcb_query_tree_children_length(tree));
            std::free(tree);
            if (w != x.root() && x11::windowPid(x, w) == pid) found.push_back(w);
        }
        return found;
    }
    // Every viewable window of the process; on the test's display unless another is given.
    std::vector<ShownWindow> windowsOf(Pid pid, x11::X11Connection* on = nullptr) {
        x11::X11Connection& x = on ? *on : *x_;
        std::vector<ShownWindow> found;
        for (const x11::WindowId w : allWindowsOf(pid, x))
            if (x11::isViewable(x, w))
                if (auto rect = x11::clientRect(x, w)) found.push_back({w, *rect});
        return found;
    }
    std::optional<ShownWindow> windowOfSize(Pid pid, double width, double height) {
        for (const auto& w : windowsOf(pid))
            if (w.rect.width == width && w.rect.height == height) return w;
        return std::nullopt;
    }
    std::optional<ShownWindow> studioOf(Pid pid, x11::X11Connection* on = nullptr) {
        for (const auto& w : windowsOf(pid, on))
            if (x11::windowTitle(on ? *on : *x_, w.id) == "Pivora Studio") return w;
        return std::nullopt;
    }
    // The icon embedded in the tray: a window of the program whose parent is not the root.
    std::optional<ShownWindow> trayIconOf(Pid pid) {
        for (const auto& w : windowsOf(pid)) {
            auto* tree = xcb_query_tree_reply(x_->xcb(), xcb_query_tree(x_->xcb(), w.id), nullptr);
            if (!tree) continue;
            const x11::WindowId parent = tree->parent;
            std::free(tree);
            if (w.rect.width <= 32 && w.rect.height <= 32 && parent != x_->root() &&
                x11::windowPid(*x_, parent) != pid)
                return w;
        }
        return std::nullopt;
    }
    // The tray icon once the tray has stopped moving it: a tray lays its icons out again as
    // they dock, and a click aimed at where the icon first showed can miss it.
    std::optional<ShownWindow> settledTrayIconOf(Pid pid) {
        auto where = [&]() -> std::optional<std::pair<x11::WindowId, Rect>> {
            if (auto icon = trayIconOf(pid)) return std::pair(icon->id, icon->rect);
            return std::nullopt;
        };
        auto settled = testing::unchangedFor(where, std::chrono::milliseconds(150));
        if (!testing::waitUntil([&] { return where() && settled(); })) return std::nullopt;
        return trayIconOf(pid);
    }
    // The ghost preview of a workspace: the program's window over the whole screen, shown while a
    // workspace's slice is hovered.
    bool ghostShown(Pid pid, double screenWidth = 1920, double screenHeight = 1080) {
        for (const auto& w : windowsOf(pid))
            if (w.rect.width >= screenWidth - 20 && w.rect.height >= screenHeight - 180)
                return true;
        return false;
    }
    // Where the program's windows are, for a failure's message.
    std::string windowsSaid(Pid pid) {
        std::string said;
        for (const auto& w : windowsOf(pid))
            said += " [" + std::to_string(w.id) + " " + std::to_string(int(w.rect.x)) + "," +
                    std::to_string(int(w.rect.y)) + " " + std::to_string(int(w.rect.width)) + "x" +
                    std::to_string(int(w.rect.height)) + "]";
        return said;
    }
    // The Studio, which the program opens at launch, closed as its close button does (the
    // window manager asks the window to close).
    void closeStudio(Pid pivora) {
        ASSERT_TRUE(testing::waitUntil([&] { return studioOf(pivora).has_value(); }));
        auto close = processes_.spawn(
            "env",
            {"DISPLAY=" + name(), "wmctrl", "-i", "-c", std::to_string(studioOf(pivora)->id)},
            {.nullStdio = true});
        ASSERT_TRUE(close && processes_.waitForExit(*close, Seconds(20)));
        ASSERT_TRUE(testing::waitUntil([&] { return !studioOf(pivora); }));
    }

    // The workspace trigger held (Alt, Tab) with the pointer at the screen's centre, flicked
    // onto the slice straight up (the first workspace's) and released.
    void applyTopSlice(Pid pivora) {
        using testing::waitUntil;
        movePointer(960, 540);
        xdotool({"keydown", "alt", "key", "Tab"});
        ASSERT_TRUE(waitUntil([&] { return windowOfSize(pivora, 560, 610).has_value(); }))
            << "no wheel";
        for (int y = 520; y >= 420; y -= 20)
            movePointer(960, y);
        // Released once the slice lights: its workspace's ghost shows.
        ASSERT_TRUE(waitUntil([&] { return ghostShown(pivora); }, kLoaded)) << "no slice lit";
        xdotool({"keyup", "alt"});
    }

    // Quit from the tray's panel: its Quit button sits at the card's bottom right.
    void quitFromTray(Pid pivora) {
        using testing::waitUntil;
        const auto icon = settledTrayIconOf(pivora);
        ASSERT_TRUE(icon);
        movePointer(int(icon->rect.center().x), int(icon->rect.center().y));
        xdotool({"click", "1"});
        auto menuPanel = [&]() -> std::optional<ShownWindow> {
            for (const auto& w : windowsOf(pivora))
                if (w.rect.width == 380) return w;
            return std::nullopt;
        };
        ASSERT_TRUE(waitUntil([&] { return menuPanel().has_value(); }))
            << "no menu panel; clicked " << icon->rect.center().x << "," << icon->rect.center().y
            << "; windows now:" << windowsSaid(pivora);
        // Where it settles, by the icon.
        waitUntil(testing::unchangedFor([&] {
            const auto panel = menuPanel();
            return panel ? std::optional(panel->rect) : std::nullopt;
        }));
        const auto panel = menuPanel();
        ASSERT_TRUE(panel);
        const double cardPadding = 14;
        const Point quit{panel->rect.x + 20 + 340 - cardPadding - 14,
                         panel->rect.maxY() - 26 - cardPadding - 14};
        movePointer(int(quit.x), int(quit.y));
        xdotool({"click", "1"});
    }

    // Our children: the helpers, the display's server and window manager, and whatever the
    // program left behind when it ended (handed to us as the subreaper).
    static std::set<Pid> children() {
        std::set<Pid> mine;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, comm, state;
            Pid parent = 0;
            if (stat >> pid >> comm >> state >> parent && parent == getpid())
                mine.insert(std::stoi(pid));
        }
        return mine;
    }

    ManualScheduler scheduler_;
    fs::path root_;
    PosixProcesses processes_;
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::unique_ptr<x11::X11Connection> x_;
    std::unique_ptr<LinuxDesktopServices> services_;
    std::vector<Pid> helpers_;
    std::vector<Pid> programs_;
    std::vector<std::unique_ptr<ClientApp>> xterms_;
};

} // namespace vantory
