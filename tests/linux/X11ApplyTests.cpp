// Workspaces applied to real windows: xterm and xlogo under openbox on a display of the test's
// own, with the real session launchers and the user's terminal emulator.

#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "app/BrowserLauncher.h"
#include "app/TerminalLauncher.h"
#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "core/TerminalKind.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/X11Control.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedBrowserData.h"
#include "sim/SimulatedDesktop.h"
#include "tests/app/ApplyTestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using testing::ClientApp;
using testing::waitUntil;

using testing::xdgFolder;
using vantory::testing::columnsOf;

class X11ApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::testDisplayName().empty())
            GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        xdgFolder();
        logoTitle_ = testing::uniqueTitle("applied-logo");
        std::ofstream(xdgFolder() / "data" / "applications" / "vantory-apply-logo.desktop")
            << "[Desktop Entry]\nType=Application\nName=Apply Logo\nExec=xlogo -geometry 300x200 "
               "-title "
            << logoTitle_ << "\n";
        // xterm's own entry, as Debian installs it.
        std::ofstream(xdgFolder() / "data" / "applications" / "debian-xterm.desktop")
            << "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nTerminal=false\n"
               "Categories=System;TerminalEmulator;\n";
        // Terminals known only by their category: one that starts xterm with options of its
        // own, and one whose program takes options nobody knows.
        std::ofstream(xdgFolder() / "data" / "applications" / "vantory-mono-xterm.desktop")
            << "[Desktop Entry]\nType=Application\nName=Mono XTerm\nExec=xterm -fa Mono\n"
               "Categories=TerminalEmulator;\n";
        std::ofstream(xdgFolder() / "data" / "applications" / "vantory-odd-term.desktop")
            << "[Desktop Entry]\nType=Application\nName=Odd Term\nExec=vantory-odd-term\n"
               "Categories=System;TerminalEmulator;\n";
        display_ = std::make_unique<testing::PrivateDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb with openbox did not start";
        // What the program launches opens its windows on this display.
        setenv("DISPLAY", display_->name().c_str(), 1);
        // Terminal sessions run a login shell: it reads the test's own home, not the profile of
        // whoever runs the tests (whose start-up scripts can wait on locks of their own).
        setenv("HOME", home().c_str(), 1);
        auto conn = x11::X11Connection::open(display_->name());
        ASSERT_TRUE(conn);
        services_ = std::make_unique<LinuxDesktopServices>(std::move(conn), scheduler_,
                                                           xdgFolder() / "settings.json");
        auto& s = *services_;
        sim_ = std::make_unique<SimulatedDesktop>(scheduler_);
        store_ = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler_, s.settings, s.accessibility, xdgFolder(), {}});
        store_->setHideOtherAppsOnApply(false);
        terminalLauncher_ =
            std::make_unique<TerminalLauncher>(s.workspace, home(), xdgFolder() / "data");
        browserLauncher_ = std::make_unique<BrowserLauncher>(
            BrowserLauncherServices{s.workspace, s.applications, s.processes, s.settings,
                                    browserData_, browserData_, browserData_});
        engine_ = std::make_unique<WindowEngine>(
            *store_,
            Desktop{scheduler_, s.accessibility, s.windowList, s.spaces, s.applications,
                    s.workspace, s.screens, *sim_, s.processes, s.settings, *sim_},
            ApplyServices{terminalLauncher_.get(), browserLauncher_.get(), home().string()});
    }
    static void TearDownTestSuite() { fs::remove_all(xdgFolder()); }
    void TearDown() override {
        if (services_)
            for (Pid pid : services_->context.launchedAlive())
                ::kill(pid, SIGTERM);
        engine_.reset();
        store_.reset();
    }

    fs::path home() const {
        fs::create_directories(xdgFolder() / "home");
        return xdgFolder() / "home";
    }
    x11::X11Connection& x() { return services_->context.x(); }
    ClientApp start(ClientApp::Kind kind, std::string geometry) {
        return ClientApp(services_->processes, x(), kind, std::move(geometry), display_->name());
    }
    // The identifier the desktop reports the client's application under.
    std::string bundleIDOf(const ClientApp& client) {
        auto app = runningApplication(services_->applications, client.pid().value_or(0));
        return app && app->bundleID ? *app->bundleID : std::string();
    }
    // Runs the program's main queue with virtual time following the real clock, until done.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        auto last = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Awake when the server says something, or when the next step may be due.
            pollfd fd{x().fileDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, 5);
            const auto now = std::chrono::steady_clock::now();
            services_->context.pump();
            // At most a short step a turn: on a loaded machine one late turn must not carry the
            // run through several of its pauses before the test has looked.
            scheduler_.advance(std::min(std::chrono::duration_cast<Seconds>(now - last),
                                        Seconds(0.02)));
            last = now;
        }
        return true;
    }
    std::optional<WorkspaceApplyReport> applyToEnd(const WorkspaceGroup& group) {
        std::optional<WorkspaceApplyReport> report;
        engine_->applyGroup(group, std::nullopt, false,
                            [&](const WorkspaceApplyReport& r) { report = r; });
        runUntil([&] { return report.has_value(); });
        return report;
    }
    FrameMap targets(const WorkspaceGroup& group) {
        auto screen = engine_->screenUnderMouse();
        EXPECT_TRUE(screen);
        return LayoutResolver::frames(
            LayoutResolver::repairLayout(group),
            engine_->usableFrame(*screen, services_->screens.screens().front()));
    }
    // At the slot's origin, and no larger than the slot by less than one size increment.
    void expectWithinSlot(x11::WindowId window, const Rect& slot) {
        auto inc = x11::sizeIncrements(x(), window);
        const double wInc = inc ? inc->widthInc : 1;
        const double hInc = inc ? inc->heightInc : 1;
        EXPECT_TRUE(waitUntil([&] {
            auto f = engine_->frame(X11Accessibility::windowElement(window));
            return f && f->origin() == slot.origin() && f->width <= slot.width &&
                   f->width > slot.width - wInc && f->height <= slot.height &&
                   f->height > slot.height - hInc;
        })) << "window "
            << window << " slot " << slot.x << "," << slot.y << " " << slot.width << "x"
            << slot.height;
    }

    ManualScheduler scheduler_;
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::unique_ptr<LinuxDesktopServices> services_;
    std::unique_ptr<SimulatedDesktop> sim_;
    SimulatedBrowserData browserData_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<TerminalLauncher> terminalLauncher_;
    std::unique_ptr<BrowserLauncher> browserLauncher_;
    std::unique_ptr<WindowEngine> engine_;
    std::string logoTitle_;
};

TEST_F(X11ApplyTest, ThreeRunningApplicationsAreTiled) {
    ClientApp left = start(ClientApp::Kind::xterm, "60x15+50+50");
    ClientApp logo = start(ClientApp::Kind::xlogo, "300x200+400+300");
    ClientApp right = start(ClientApp::Kind::xterm, "60x15+700+500");
    ASSERT_NE(left.window(), 0u);
    ASSERT_NE(logo.window(), 0u);
    ASSERT_NE(right.window(), 0u);
    auto group = columnsOf(
        "Three",
        {{bundleIDOf(left), "XTerm"}, {bundleIDOf(logo), "xlogo"}, {bundleIDOf(right), "XTerm"}});
    // Each terminal slot asks for its own window by title.
    group.slots[0].preferredWindowTitle = left.title();
    group.slots[2].preferredWindowTitle = right.title();
    const auto report = applyToEnd(group);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->tiledCount, 3);
    EXPECT_TRUE(report->missingApps.empty());
    const auto t = targets(group);
    expectWithinSlot(left.window(), t.at(group.slots[0].id));
    expectWithinSlot(logo.window(), t.at(group.slots[1].id));
    expectWithinSlot(right.window(), t.at(group.slots[2].id));
}

TEST_F(X11ApplyTest, ASlotWhoseApplicationIsNotRunningIsLaunched) {
    ClientApp term = start(ClientApp::Kind::xterm, "60x15+50+50");
    ASSERT_NE(term.window(), 0u);
    auto group = columnsOf("Launch", {{bundleIDOf(term), "XTerm"}, {"vantory-apply-logo", "Logo"}});
    const auto report = applyToEnd(group);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->tiledCount, 2);
    EXPECT_TRUE(report->missingApps.empty());
    const auto launched = testing::findClient(x(), logoTitle_);
    ASSERT_TRUE(launched);
    expectWithinSlot(*launched, targets(group).at(group.slots[1].id));
}

// The system terminal, xterm's own desktop entry and one known only by its category as terminals
// of their own; a terminal that cannot be driven leaves the session to the system terminal.
TEST_F(X11ApplyTest, TerminalSessionRunsItsCommandInItsFolderAndIsReused) {
    ASSERT_TRUE(services_->workspace.applicationPath("debian-xterm"));
    struct Terminal {
        std::string bundleID;
        std::string name;
        std::string opener;
    };
    const Terminal terminals[] = {
        {"com.apple.Terminal", "Terminal", "com.apple.Terminal"},
        {"debian-xterm", "XTerm", "debian-xterm"},
        {"vantory-mono-xterm", "Mono XTerm", "vantory-mono-xterm"},
        {"vantory-odd-term", "Odd Term", "com.apple.Terminal"},
    };
    for (const auto& [bundleID, name, opener] : terminals) {
        SCOPED_TRACE(bundleID);
        ASSERT_EQ(terminalAppKind(bundleID).has_value(), true);
        const std::vector<std::string> notes =
            opener == bundleID ? std::vector<std::string>{}
                               : std::vector<std::string>{
                                     name + " could not be driven: the system terminal was used"};
        const fs::path folder = home() / ("project of " + name);
        fs::create_directories(folder);
        fs::remove(folder / "proof");
        auto group = columnsOf("Session", {{bundleID, name}});
        group.slots[0].workingDirectory = folder.string();
        group.slots[0].startupCommand = "pwd > proof";
        const auto report = applyToEnd(group);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->launchedTerminalCount, 1);
        EXPECT_EQ(report->tiledCount, 1);
        EXPECT_EQ(report->notes, notes);
        // The shell makes the file before pwd writes to it: wait for the whole line.
        std::string written;
        ASSERT_TRUE(waitUntil([&] {
            std::ifstream in(folder / "proof");
            std::string line;
            if (!std::getline(in, line) || in.eof())
                return false;
            written = line;
            return true;
        }));
        EXPECT_EQ(fs::path(written), folder);
        const std::uint32_t session = engine_->slotSessionWindowIDs.at(group.slots[0].id);
        const auto owner =
            runningApplication(services_->applications, x11::windowPid(x(), session).value_or(0));
        EXPECT_EQ(owner ? owner->bundleID : std::nullopt, std::optional<std::string>(opener));
        expectWithinSlot(session, targets(group).at(group.slots[0].id));

        // Moved away, then applied again: the same window comes back; no terminal is opened.
        const auto launchedBefore = services_->context.launchedAlive().size();
        engine_->setFrame(X11Accessibility::windowElement(session), 0, Rect(300, 300, 500, 300));
        const auto again = applyToEnd(group);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->reusedTerminalCount, 1);
        EXPECT_EQ(again->launchedTerminalCount, 0);
        EXPECT_EQ(services_->context.launchedAlive().size(), launchedBefore);
        expectWithinSlot(session, targets(group).at(group.slots[0].id));
    }
}

TEST_F(X11ApplyTest, ASecondApplyCancelsTheFirstAndItsLayoutWins) {
    ClientApp term = start(ClientApp::Kind::xterm, "60x15+50+50");
    ClientApp logo = start(ClientApp::Kind::xlogo, "300x200+400+300");
    ASSERT_NE(term.window(), 0u);
    ASSERT_NE(logo.window(), 0u);
    // The second swaps the columns while the first is still checking where its windows went.
    const auto first =
        columnsOf("First", {{bundleIDOf(term), "XTerm"}, {bundleIDOf(logo), "xlogo"}});
    const auto second =
        columnsOf("Second", {{bundleIDOf(logo), "xlogo"}, {bundleIDOf(term), "XTerm"}});
    std::vector<std::string> reported;
    const auto termBefore = x11::outerFrame(x(), term.window());
    const auto logoBefore = x11::outerFrame(x(), logo.window());
    engine_->applyGroup(first, std::nullopt, false,
                        [&](const WorkspaceApplyReport& r) { reported.push_back(r.groupName); });
    // Once a window of the first has moved, it is checking where they went.
    ASSERT_TRUE(runUntil([&] {
        return x11::outerFrame(x(), term.window()) != termBefore ||
               x11::outerFrame(x(), logo.window()) != logoBefore;
    }));
    ASSERT_TRUE(reported.empty());
    engine_->applyGroup(second, std::nullopt, false,
                        [&](const WorkspaceApplyReport& r) { reported.push_back(r.groupName); });
    ASSERT_TRUE(runUntil([&] { return !reported.empty(); }));
    // Whatever the first run still had pending ends without a report: what is checked is that
    // nothing comes within this while.
    runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(reported, std::vector<std::string>{"Second"});
    const auto t = targets(second);
    expectWithinSlot(logo.window(), t.at(second.slots[0].id));
    expectWithinSlot(term.window(), t.at(second.slots[1].id));
}

} // namespace
} // namespace vantory
