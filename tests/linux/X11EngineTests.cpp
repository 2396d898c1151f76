#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/X11Control.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"

#include <cmath>
#include <filesystem>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using testing::ClientApp;
using testing::waitUntil;

// The window engine on real windows. Capture takes every front-most window of the display, so
// these tests run on a display of their own.
class X11EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::testDisplayName().empty())
            GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        display_ = std::make_unique<testing::PrivateDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb with openbox did not start";
        auto conn = x11::X11Connection::open(display_->name());
        ASSERT_TRUE(conn);
        char pattern[] = "/tmp/vantory-x11-engine-XXXXXX";
        root_ = mkdtemp(pattern);
        services_ = std::make_unique<LinuxDesktopServices>(std::move(conn), scheduler_,
                                                           root_ / "settings.json");
        auto& s = *services_;
        ax_ = &s.accessibility;
        screens_ = &s.screens;
        // Input and haptics are not used here; the simulated ones stand in.
        sim_ = std::make_unique<SimulatedDesktop>(scheduler_);
        store_ = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler_, s.settings, s.accessibility, root_, {}});
        engine_ = std::make_unique<WindowEngine>(
            *store_, Desktop{scheduler_, s.accessibility, s.windowList, s.spaces, s.applications,
                             s.workspace, s.screens, *sim_, s.processes, s.settings, *sim_});
    }
    void TearDown() override {
        engine_.reset();
        store_.reset();
        if (!root_.empty()) fs::remove_all(root_);
    }

    x11::X11Connection& x() { return services_->context.x(); }
    // openbox may give a panel mapped while it is starting back and take it again: the tests
    // go on once the screen shows it.
    void awaitPanel() {
        const Rect visible(0, 0, 1920, 1080 - testing::panelHeight);
        EXPECT_TRUE(waitUntil([&] {
            auto all = screens_->screens();
            return !all.empty() && all.front().visibleFrame == visible;
        }));
    }
    ClientApp start(ClientApp::Kind kind, std::optional<std::string> geometry = std::nullopt) {
        return ClientApp(services_->processes, x(), kind, std::move(geometry), display_->name());
    }

    ManualScheduler scheduler_;
    std::unique_ptr<testing::PrivateDisplay> display_;
    fs::path root_;
    std::unique_ptr<LinuxDesktopServices> services_;
    X11Accessibility* ax_ = nullptr;
    X11Screens* screens_ = nullptr;
    std::unique_ptr<SimulatedDesktop> sim_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<WindowEngine> engine_;
};

TEST_F(X11EngineTest, FindsTheRightWindowAndSetsItsFrame) {
    ClientApp logo = start(ClientApp::Kind::xlogo);
    ClientApp term = start(ClientApp::Kind::xterm);
    ASSERT_NE(logo.window(), 0u);
    ASSERT_NE(term.window(), 0u);
    const Pid termPid = *term.pid();

    auto best = engine_->bestWindow(termPid, "debian-xterm", term.title(), std::nullopt, {});
    ASSERT_TRUE(best);
    EXPECT_EQ(ax_->windowNumber(*best), term.window());
    EXPECT_EQ(engine_->window(termPid, term.window()), best);
    EXPECT_EQ(engine_->window(termPid, logo.window()), std::nullopt);
    EXPECT_EQ(engine_->focusedWindow(*logo.pid()), X11Accessibility::windowElement(logo.window()));

    const Rect target(100, 80, 900, 600);
    engine_->setFrame(*best, termPid, target);
    auto inc = x11::sizeIncrements(x(), term.window());
    ASSERT_TRUE(inc);
    EXPECT_TRUE(waitUntil([&] {
        auto f = engine_->frame(*best);
        return f && f->origin() == target.origin() && f->width <= target.width &&
               f->width > target.width - inc->widthInc && f->height <= target.height &&
               f->height > target.height - inc->heightInc;
    }));
}

TEST_F(X11EngineTest, MinimisesOtherApplicationsWindowsAndMovesToTheActiveSpace) {
    ClientApp logo = start(ClientApp::Kind::xlogo);
    ClientApp term = start(ClientApp::Kind::xterm);
    ASSERT_NE(logo.window(), 0u);
    ASSERT_NE(term.window(), 0u);
    const AXElement logoWindow = X11Accessibility::windowElement(logo.window());
    const AXElement termWindow = X11Accessibility::windowElement(term.window());

    engine_->minimizeOtherAppsWindows({term.window()}, 0, Rect(0, 0, 1920, 1080));
    EXPECT_TRUE(waitUntil([&] { return engine_->boolAttribute(ax::minimized, logoWindow); }));
    EXPECT_FALSE(engine_->boolAttribute(ax::minimized, termWindow));
    ax_->setAttribute(logoWindow, ax::minimized, false);
    EXPECT_TRUE(waitUntil([&] { return !engine_->boolAttribute(ax::minimized, logoWindow); }));

    x11::requestDesktop(x(), logo.window(), 2);
    ASSERT_TRUE(waitUntil([&] { return !x11::isViewable(x(), logo.window()); }));
    EXPECT_TRUE(engine_->moveWindowToActiveSpace(logo.window()));
    EXPECT_TRUE(waitUntil([&] { return x11::isViewable(x(), logo.window()); }));
}

TEST_F(X11EngineTest, ScreenUnderThePointerAndItsUsableFrameWithAPanel) {
    testing::DockWindow dock(x());
    awaitPanel();
    screens_->warpPointer({1900, 0});
    auto screen = engine_->screenUnderMouse();
    ASSERT_TRUE(screen);
    const Screen primary = screens_->screens().front();
    EXPECT_EQ(*screen, primary);
    EXPECT_EQ(engine_->usableFrame(*screen, primary),
              Rect(0, testing::panelHeight, 1920, 1080 - testing::panelHeight));
}

TEST_F(X11EngineTest, CapturesTwoRealWindowsWhereTheyStand) {
    testing::DockWindow dock(x());
    awaitPanel();
    ClientApp logo = start(ClientApp::Kind::xlogo);
    ClientApp term = start(ClientApp::Kind::xterm);
    ASSERT_NE(logo.window(), 0u);
    ASSERT_NE(term.window(), 0u);
    screens_->warpPointer({960, 540});
    const Screen primary = screens_->screens().front();
    const Rect area = engine_->usableFrame(primary, primary);
    const Rect left(area.x, area.y, area.w() / 2, area.h());
    const Rect right(area.x + area.w() / 2, area.y, area.w() / 2, area.h());
    engine_->setFrame(X11Accessibility::windowElement(logo.window()), *logo.pid(), left);
    engine_->setFrame(X11Accessibility::windowElement(term.window()), *term.pid(), right);
    // The frame writes of one turn go out when the main queue runs on.
    ASSERT_TRUE(waitUntil([&] {
        scheduler_.runUntilIdle();
        auto f = x11::outerFrame(x(), term.window());
        // xterm takes whole character cells: its size lands within a cell of the half.
        return x11::outerFrame(x(), logo.window()) == left && f &&
               f->origin() == right.origin() && std::abs(f->w() - right.w()) < 20 &&
               std::abs(f->h() - right.h()) < 20;
    }));

    auto group = engine_->captureCurrentLayout();
    ASSERT_TRUE(group);
    ASSERT_EQ(group->slots.size(), 2u);
    // Reading order: the left window first. xterm's last partial character cell is within the
    // capture's snapping, so both halves read exactly.
    EXPECT_EQ(group->slots[0].bundleID, "XLogo");
    EXPECT_EQ(group->slots[0].rect, (NormalizedRect{0, 0, 0.5, 1}));
    EXPECT_EQ(group->slots[0].preferredWindowTitle, logo.title());
    EXPECT_EQ(group->slots[1].bundleID, "debian-xterm");
    EXPECT_EQ(group->slots[1].rect, (NormalizedRect{0.5, 0, 0.5, 1}));
    EXPECT_EQ(store_->groups().back().slots, group->slots);
}

TEST_F(X11EngineTest, ActivationMovesAndDesktopSwitchesReachTheEngine) {
    ClientApp first = start(ClientApp::Kind::xlogo);
    ClientApp second = start(ClientApp::Kind::xlogo);
    ASSERT_NE(first.window(), 0u);
    ASSERT_NE(second.window(), 0u);
    // The activation below must be a change the engine can see, whichever window the window
    // manager focused last: the other window is made the active one first.
    bool secondActive = false;
    for (int attempt = 0; attempt < 10 && !secondActive; ++attempt) {
        x11::requestActivate(x(), second.window());
        secondActive = waitUntil([&] { return x11::activeWindow(x()) == second.window(); },
                                 std::chrono::seconds(3));
    }
    ASSERT_TRUE(secondActive);
    int changes = 0;
    engine_->onFocusCutoutsChanged = [&] { ++changes; };
    engine_->start();
    auto pump = [&] {
        services_->context.pump();
        scheduler_.runUntilIdle();
    };

    // Activating an application makes the engine follow its windows. The window manager may
    // still be giving the focus to the window mapped last: ask again.
    bool followed = false;
    for (int attempt = 0; attempt < 10 && !followed; ++attempt) {
        ASSERT_TRUE(services_->applications.activate(*first.pid()));
        followed = waitUntil(
            [&] {
                pump();
                return engine_->observedPID() == *first.pid();
            },
            std::chrono::seconds(3));
    }
    EXPECT_TRUE(followed);

    // A move of the observed application's window arrives through the observer.
    const int before = changes;
    ax_->setAttribute(X11Accessibility::windowElement(first.window()), ax::position,
                      Point{600, 400});
    EXPECT_TRUE(waitUntil([&] {
        pump();
        return changes > before;
    }));

    // A switch of desktop arrives as a notification; so does the switch back.
    const SpaceID home = services_->spaces.activeSpace();
    ASSERT_GT(home, 0u);
    const int beforeSwitch = changes;
    x().sendRootMessage(x().root(), x().ewmh()->_NET_CURRENT_DESKTOP,
                        {static_cast<uint32_t>(home % 4), x().serverTime(), 0, 0, 0});
    x().flush();
    EXPECT_TRUE(waitUntil([&] {
        pump();
        return changes > beforeSwitch && services_->spaces.activeSpace() != home;
    }));
    engine_->stop();
}

TEST_F(X11EngineTest, BringingAStickyGroupForwardLeavesTheFocusOnTheClickedWindow) {
    ClientApp other = start(ClientApp::Kind::xlogo);
    ClientApp clicked = start(ClientApp::Kind::xlogo);
    ClientApp elsewhere = start(ClientApp::Kind::xlogo);
    ASSERT_NE(other.window(), 0u);
    ASSERT_NE(clicked.window(), 0u);
    ASSERT_NE(elsewhere.window(), 0u);
    WorkspaceGroup group;
    group.id = Uuid::random();
    group.name = "Pair";
    group.isSticky = true;
    std::vector<StickySlotBinding> bindings;
    for (const ClientApp* app : {&other, &clicked}) {
        LayoutSlot slot;
        slot.id = Uuid::random();
        slot.bundleID = "XLogo";
        slot.rect = {bindings.empty() ? 0.0 : 0.5, 0, 0.5, 1};
        group.slots.push_back(slot);
        bindings.push_back({slot.id, *app->pid(), app->window(), "XLogo"});
    }
    engine_->stickyState.activate(group, bindings, scheduler_.wallNow());
    scheduler_.advance(Seconds{1}); // past the cooldown activation starts
    auto pump = [&] {
        services_->context.pump();
        scheduler_.runUntilIdle();
    };
    auto activate = [&](x11::WindowId w) {
        bool active = false;
        for (int attempt = 0; attempt < 10 && !active; ++attempt) {
            x11::requestActivate(x(), w);
            active = waitUntil(
                [&] {
                    pump();
                    return x11::activeWindow(x()) == w;
                },
                std::chrono::seconds(3));
        }
        return active;
    };

    // The group's other window is minimised and the user works elsewhere; then the user clicks
    // the group's second window, and the engine brings the group forward.
    ax_->setAttribute(X11Accessibility::windowElement(other.window()), ax::minimized, true);
    ASSERT_TRUE(waitUntil([&] { return x11::isIconic(x(), other.window()); }));
    ASSERT_TRUE(activate(elsewhere.window()));
    // Sees what is asked of the window manager: requests to the root reach every client
    // selecting substructure notification there.
    auto watcher = x11::X11Connection::open(display_->name());
    ASSERT_TRUE(watcher);
    watcher->selectEvents(watcher->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    watcher->sync();
    engine_->start();
    pump();
    ASSERT_TRUE(activate(clicked.window()));
    EXPECT_TRUE(waitUntil([&] {
        pump();
        return x11::isViewable(x(), other.window());
    }));
    // The window manager handles requests in order: once a later one shows, it has acted on
    // the restore. Focus moves a little later still, so the check gives it time to go wrong.
    x11::requestState(x(), other.window(), true, x().ewmh()->_NET_WM_STATE_ABOVE);
    EXPECT_TRUE(waitUntil(
        [&] { return x11::hasState(x(), other.window(), x().ewmh()->_NET_WM_STATE_ABOVE); }));
    EXPECT_FALSE(waitUntil(
        [&] {
            pump();
            return x11::activeWindow(x()) != clicked.window();
        },
        std::chrono::seconds(1)));
    EXPECT_EQ(x11::activeWindow(x()), clicked.window());
    // Not even asked for (window managers differ in what they grant).
    int activations = 0;
    watcher->dispatchEvents([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
        const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(e);
        if (m.type == watcher->ewmh()->_NET_ACTIVE_WINDOW && m.window == other.window())
            ++activations;
    });
    EXPECT_EQ(activations, 0);
    engine_->stop();
}

} // namespace
} // namespace vantory
