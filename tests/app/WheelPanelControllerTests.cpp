// The wheel panel controller on the simulated desktop: placement, pointer tracking, clicks, quick
// fire, rings, closing, the ghost preview, the toast timeline and the Studio window.

#include "app/WheelPanelController.h"
#include "sim/SimulatedSurfaces.h"
#include "tests/app/WindowEngineTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace vantory::testing {
namespace {

using ::testing::ElementsAre;

// Forwards to the simulated desktop and counts the monitors that are installed and not yet
// removed, so a test sees monitors that a second open left behind.
class CountingInput final : public Input {
public:
    // Keeps a reference, so the wrapped input has to outlive this object.
    explicit CountingInput(Input& inner) : inner_(inner) {}
    // Counts the monitors the desktop granted whose subscriptions have not been cancelled. It
    // should return to zero once the wheel has closed.
    int live = 0;

    std::optional<Subscription> addGlobalMonitor(InputEventMask mask,
                                                 GlobalMonitorHandler handler) override {
        return track(inner_.addGlobalMonitor(mask, std::move(handler)));
    }
    std::optional<Subscription> addLocalMonitor(InputEventMask mask,
                                                LocalMonitorHandler handler) override {
        return track(inner_.addLocalMonitor(mask, std::move(handler)));
    }
    std::optional<InputEvent> makeKeyEvent(std::uint16_t keyCode, bool keyDown) override {
        return inner_.makeKeyEvent(keyCode, keyDown);
    }
    std::optional<InputEvent> makeMouseEvent(InputEventType type, Point topLeft,
                                             MouseButton button) override {
        return inner_.makeMouseEvent(type, topLeft, button);
    }
    void postEvent(const InputEvent& event) override { inner_.postEvent(event); }

private:
    // Wraps a granted subscription in one that also lowers the count. A refused monitor comes back
    // empty and is not counted, so live matches what the desktop accepted, not what was asked for.
    std::optional<Subscription> track(std::optional<Subscription> s) {
        if (!s) return s;
        ++live;
        // The callback below shares ownership of the desktop's own subscription, which keeps the
        // real monitor installed for as long as the wrapper may still have to cancel it.
        auto inner = std::make_shared<Subscription>(std::move(*s));
        // Captures this object, so the counter must outlive the subscriptions it hands out. In the
        // fixture that holds because the controller is reset in TearDown, while the counter is
        // still a live member.
        return Subscription([this, inner] {
            inner->cancel();
            --live;
        });
    }
    Input& inner_;
};

// Puts a real controller on the simulated desktop and simulated surfaces. Tests steer it through
// the pointer and input events, then read the store, the surfaces' log and the two recorders
// filled by the controller's callbacks.
class WheelTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Desktop d = fx.ports();
        // Passes on the fixture's ports unchanged except for the input, which is replaced by the
        // counting one so that the controller's monitors go through track.
        controller = std::make_unique<WheelPanelController>(
            *store, *engine,
            Desktop{d.scheduler, d.accessibility, d.windowList, d.spaces, d.applications,
                    d.workspace, d.screens, input, d.processes, d.settings, d.haptics},
            surfaces);
        controller->onExecuteSlice = [this](const WheelSlicePayload& p) { executed.push_back(p); };
        controller->onWheelClosed = [this] { ++closed; };
    }
    void TearDown() override {
        // The controller was built on the store and engine of the base fixture, so it goes before
        // the base class tears down.
        controller.reset();
        EngineTest::TearDown();
    }

    // Opens the wheel with the pointer already at the same place, then drains the scheduler so
    // that the presentation queued for the next turn has happened too. A test that needs the state
    // in between calls openWheel itself.
    void open(Point at, WheelRing ring = WheelRing::workspaces,
              std::vector<std::filesystem::path> urls = {}) {
        desktop().setPointerLocation(at);
        controller->openWheel(std::move(urls), ring, at);
        fx.scheduler.runUntilIdle();
    }
    // Moves the pointer to an offset from the wheel centre in the views' frame (y down), as the
    // user does over another application.
    void moveBy(Point v) {
        const Point c = controller->wheelCenterScreenPoint();
        // Screen coordinates grow upwards and the offset grows downwards, so y is subtracted. With
        // the centre at (720,470), the offset (30,40) puts the pointer at (750,430).
        moveTo({c.x + v.x, c.y - v.y});
    }
    // The event is given a type but no position, so the pointer has to be placed first: the
    // controller finds the new position by asking the desktop.
    void moveTo(Point bottomLeft) {
        desktop().setPointerLocation(bottomLeft);
        InputEvent e;
        e.type = InputEventType::mouseMoved;
        desktop().simulateInput(e);
        fx.scheduler.runUntilIdle();
    }
    // A point at distance r along the angle (degrees, clockwise from the right, y down).
    static Point polar(double degrees, double r) {
        const double a = degrees * std::numbers::pi / 180;
        return {r * std::cos(a), r * std::sin(a)};
    }
    // Sends a button event without moving the pointer. With onWheel true it lands on the wheel
    // itself, otherwise over another application, and the two are reported through different
    // monitors.
    void click(InputEventType type, bool onWheel) {
        InputEvent e;
        e.type = type;
        desktop().simulateInput(e, onWheel);
        fx.scheduler.runUntilIdle();
    }
    // A running total from the desktop's event log. Opening the wheel adds a tick of its own, so
    // tests count from one or compare with an earlier reading.
    std::size_t ticks() { return desktop().eventLog("haptic alignment").size(); }

    // Declared before the controller, because the controller's subscriptions call back into it
    // when they are cancelled.
    CountingInput input{fx.desktop};
    SimulatedSurfaces surfaces;
    std::unique_ptr<WheelPanelController> controller;
    std::vector<WheelSlicePayload> executed;
    int closed = 0;
};

// The margin on both axes is half the panel height plus 12, 610 / 2 + 12 = 317, so x runs from 0 +
// 317 to 1440 - 317 = 1123 and y from 70 + 317 = 387 to 875 - 317 = 558. The wheel centre is not
// the middle of the panel: the origin lies 280 left of it and 331 below. For the last case 700.5 -
// 280 = 420.5 becomes 421 and 480.5 - 331 = 149.5 becomes 150.
TEST_F(WheelTest, OpensClampedIntoTheVisibleFrameWithARoundedOrigin) {
    struct Case {
        const char* what;
        Point pointer;
        Point centre;
        Point origin;
    };
    // Primary visible frame (0,70,1440,805): centres stay within x 317…1123, y 387…558.
    // Secondary visible frame (1440,0,1920,1055): x 1757…3043, y 317…738.
    const Case cases[] = {
        {"bottom left", {0, 70}, {317, 387}, {37, 56}},
        {"top left", {2, 899}, {317, 558}, {37, 227}},
        {"bottom right", {1439, 71}, {1123, 387}, {843, 56}},
        {"top right", {1439.9, 899.9}, {1123, 558}, {843, 227}},
        {"secondary top right", {3359, 1079}, {3043, 738}, {2763, 407}},
        {"inside, halves round away from zero", {700.5, 480.5}, {700.5, 480.5}, {421, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.pointer);
        EXPECT_EQ(controller->wheelCenterScreenPoint(), c.centre);
        ASSERT_TRUE(surfaces.panel(WheelSurface::wheel).has_value());
        EXPECT_EQ(surfaces.panel(WheelSurface::wheel)->frame, Rect(c.origin, {560, 610}));
        EXPECT_TRUE(surfaces.panel(WheelSurface::wheel)->visible);
        controller->closeWheel();
    }
    // All six opens, on both screens, moved the same panel instead of making new ones.
    EXPECT_EQ(surfaces.panel(WheelSurface::wheel)->made, 1);

    // A screen shorter than 634 points takes the middle of its visible height.
    desktop().setScreens({Screen{{0, 0, 800, 600}, {0, 0, 800, 576}, 1}});
    // The limits for y would cross here, 317 from below and 576 - 317 = 259 from above, so y
    // becomes 576 / 2 = 288. The width still has room, and x is clamped to 800 - 317 = 483.
    open({790, 590});
    EXPECT_EQ(controller->wheelCenterScreenPoint(), (Point{483, 288}));
}

TEST_F(WheelTest, OpeningShowsTheWheelThenPresentsItOnTheNextTurn) {
    // Makes the three panels ahead of the first open and parks them off the screen, so opening has
    // only to set frames and order panels.
    controller->preparePanels();
    EXPECT_THAT(surfaces.log(), ElementsAre("make wheel (-2000,-2000,560,610) level=1000 mouse=1",
                                            "make ghost (-2000,-2000,1280,800) level=3 mouse=0",
                                            "make toast (-2000,-2000,560,96) level=25 mouse=0"));
    EXPECT_EQ(surfaces.panel(WheelSurface::wheel)->config.collectionBehavior, 265u);
    EXPECT_TRUE(surfaces.panel(WheelSurface::wheel)->config.floatingPanel);
    EXPECT_EQ(surfaces.panel(WheelSurface::ghost)->config.level, PanelLevel::floating);
    surfaces.clearLog();

    desktop().setPointerLocation({720, 470});
    // Called directly, because the open helper would run the scheduler and hide the state between
    // showing and presenting.
    controller->openWheel({}, WheelRing::tactical, {720, 470});
    EXPECT_TRUE(store->isWheelVisible());
    EXPECT_FALSE(store->wheelPresented());
    EXPECT_EQ(store->activeRing(), WheelRing::tactical);
    // The ghost panel gets its frame while opening but is not brought forward; that waits for a
    // hovered workspace. The wheel's origin follows from its centre: 720 - 280 = 440 and 470 - 331
    // = 139.
    EXPECT_THAT(surfaces.log(),
                ElementsAre("ghost frame (0,70,1440,805) redraw=0",
                            "wheel frame (440,139,560,610) redraw=0", "wheel front"));
    EXPECT_EQ(controller->cachedGhostAppKitFrame(), Rect(0, 70, 1440, 805));
    EXPECT_EQ(store->ghostState().screenSize(), (Size{1440, 805}));
    EXPECT_EQ(ticks(), 1u);
    // Counted on the desktop's side, whereas installedMonitorCount below is the controller's own
    // view. If a second open left the old monitors behind, this number would be 8 while the
    // controller might still report 4.
    EXPECT_EQ(input.live, 4);
    fx.scheduler.runUntilIdle();
    EXPECT_TRUE(store->wheelPresented());

    // A second open replaces the monitors and presents again; a close before the next turn
    // leaves the wheel unpresented.
    controller->openWheel({}, WheelRing::workspaces, {720, 470});
    EXPECT_EQ(input.live, 4);
    EXPECT_EQ(controller->installedMonitorCount(), 4);
    // Closes while the second presentation is still queued. When the scheduler then runs, that
    // late turn must not mark a closed wheel as presented.
    controller->closeWheel();
    fx.scheduler.runUntilIdle();
    EXPECT_FALSE(store->wheelPresented());
    EXPECT_EQ(input.live, 0);
}

// The screen has to be found before any state is written. The request names a file and the
// tactical ring, yet neither reaches the store, no panel is made and no monitor is installed.
TEST_F(WheelTest, NoScreenOrAnEmptyScreenListChangesNothing) {
    desktop().setScreens({});
    desktop().setMainScreenIndex(std::nullopt);
    controller->openWheel({"/tmp/a.txt"}, WheelRing::tactical, {10, 10});
    EXPECT_FALSE(store->isWheelVisible());
    EXPECT_TRUE(store->draggedFileURLs().empty());
    EXPECT_EQ(store->activeRing(), WheelRing::workspaces);
    EXPECT_TRUE(surfaces.log().empty());
    EXPECT_EQ(input.live, 0);
}

// The files override the requested workspaces ring. Closing keeps both the ring and the file list,
// so whatever runs after the close can still use them.
TEST_F(WheelTest, DraggedFilesForceTheTacticalRingAndOutliveTheClose) {
    open({720, 470}, WheelRing::workspaces, {"/tmp/a.txt", "/tmp/b.png"});
    EXPECT_EQ(store->activeRing(), WheelRing::tactical);
    controller->closeWheel();
    EXPECT_EQ(store->activeRing(), WheelRing::tactical);
    EXPECT_EQ(store->draggedFileURLs().size(), 2u);
}

// The steps run in order on one open wheel, and each depends on the hover left by the step before.
// A change of hover ticks once, including a change to nothing, while moving within a slice is
// silent.
TEST_F(WheelTest, PointerScriptHoversWithTicksAndShowsTheGhostForWorkspaces) {
    open({720, 470});
    ASSERT_EQ(store->currentSlices().size(), 6u);
    const auto groups = store->groups();
    struct Step {
        const char* what;
        Point offset;
        std::optional<int> hovered;
        // Includes the tick of the open itself, which is why the first step expects 1.
        std::size_t ticks; // since the open
        bool ghostShown;
    };
    // Six slices of 60°: slice 2 spans 0°…60° (clockwise from the right), slice 3 60°…120°,
    // slice 5 (save layout) 180°…240°.
    const Step steps[] = {
        {"inside the dead zone", polar(30, 51), std::nullopt, 1, false},
        {"out onto slice 2", polar(30, 100), 2, 2, true},
        {"past the boundary by less than 4°", polar(63.9, 100), 2, 2, true},
        {"far beyond the drawn ring", polar(63.9, 900), 2, 2, true},
        {"past it by more", polar(64.1, 100), 3, 3, true},
        {"back into the dead zone", polar(64.1, 20), std::nullopt, 4, false},
        {"onto slice 1", polar(-30, 100), 1, 5, true},
        {"onto save layout", polar(210, 100), 5, 6, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        moveBy(s.offset);
        EXPECT_EQ(store->hoveredSliceIndex(), s.hovered);
        EXPECT_EQ(ticks(), s.ticks);
        EXPECT_EQ(surfaces.panel(WheelSurface::ghost)->visible, s.ghostShown);
        if (s.ghostShown) {
            ASSERT_TRUE(store->ghostState().group());
            // For the workspace slices visited here, the slice index is also the index of the
            // group. Save layout has no group behind it, so its step expects the ghost hidden.
            EXPECT_EQ(store->ghostState().group()->id, groups.at(std::size_t(*s.hovered)).id);
        } else {
            EXPECT_FALSE(store->ghostState().group());
        }
    }
    // The pointer state follows the views' frame, y down.
    moveBy({30, 40});
    EXPECT_EQ(store->pointerState().vector(), (Point{30, 40}));
    // At distance 50 no slice is hovered, yet an angle is still reported. The angle disappears
    // much closer to the centre, as the move to (3,4) at distance 5 shows, so the two limits must
    // not be merged.
    EXPECT_EQ(store->pointerState().distance(), 50);
    EXPECT_DOUBLE_EQ(*store->pointerState().angle(), std::atan2(40.0, 30.0));
    moveBy({3, 4});
    EXPECT_FALSE(store->pointerState().angle());
}

TEST_F(WheelTest, TheGhostComesFrontOnceAndTheWheelAfterIt) {
    open({720, 470});
    // Drops the entries from opening, so the exact match below also proves that hovering does not
    // set the ghost's frame again.
    surfaces.clearLog();
    moveBy(polar(30, 100));
    moveBy(polar(-30, 100)); // another workspace: the group swaps, the panel stays
    EXPECT_THAT(surfaces.log(), ElementsAre("ghost front", "wheel front"));
}

// Both settings are changed before opening, since the open itself would tick. Hover tracking must
// go on without them, because clicks depend on it.
TEST_F(WheelTest, WithoutTheGhostSettingOrHapticsNothingShowsOrTicks) {
    store->setShowDesktopGhostPreview(false);
    store->setHapticsEnabled(false);
    open({720, 470});
    moveBy(polar(30, 100));
    EXPECT_EQ(store->hoveredSliceIndex(), 2);
    EXPECT_FALSE(store->ghostState().group());
    EXPECT_FALSE(surfaces.panel(WheelSurface::ghost)->visible);
    controller->selectRing(WheelRing::tactical);
    EXPECT_EQ(ticks(), 0u);
}

// Two kinds of event act: a press reported from another application and a release on the wheel
// itself. The opposite pairs are ignored, so a click made on the wheel acts on its release alone.
// An acting click closes the wheel even with nothing hovered, but then runs no slice.
TEST_F(WheelTest, ClicksActOnGlobalPressOrLocalRelease) {
    struct Case {
        const char* what;
        InputEventType type;
        bool onWheel;
        bool hovering;
        bool acts;
        bool executes;
    };
    const Case cases[] = {
        {"press over another application", InputEventType::leftMouseDown, false, true, true, true},
        {"release on the wheel", InputEventType::leftMouseUp, true, true, true, true},
        {"release over another application", InputEventType::leftMouseUp, false, true, false,
         false},
        {"press on the wheel", InputEventType::leftMouseDown, true, true, false, false},
        {"press with nothing hovered", InputEventType::leftMouseDown, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        executed.clear();
        // Reset for each case because the closeWheel call at the end of the loop may report a
        // close as well.
        closed = 0;
        open({720, 470});
        if (c.hovering) moveBy(polar(90, 100)); // slice 3
        click(c.type, c.onWheel);
        EXPECT_EQ(store->isWheelVisible(), !c.acts);
        EXPECT_EQ(closed, c.acts ? 1 : 0);
        if (c.executes) {
            ASSERT_EQ(executed.size(), 1u);
            // The wheel is closed by now, but the store still lists the slices of its ring, so the
            // payload can be compared.
            EXPECT_EQ(executed[0], store->currentSlices().at(3).payload);
        } else {
            EXPECT_TRUE(executed.empty());
        }
        // Closes the wheel for the cases whose click was ignored, so the next one starts from a
        // fresh open.
        controller->closeWheel();
    }
}

// The stored hover may be out of date when a click arrives, so the controller has to look up the
// pointer again before choosing a slice. Relying on the last motion would run slice 3 in both
// cases.
TEST_F(WheelTest, AClickActsWhereThePointerIsAfterAWarpNoMotionReported) {
    struct Case {
        const char* what;
        std::optional<double> warpedTo; // degrees; none: into the dead zone
        std::optional<int> executes;
    };
    const Case cases[] = {
        {"warped from slice 3 onto slice 0 (straight up)", -90, 0},
        {"warped from slice 3 into the dead zone", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        executed.clear();
        open({720, 470});
        moveBy(polar(90, 100)); // slice 3
        const Point centre = controller->wheelCenterScreenPoint();
        const Point v = c.warpedTo ? polar(*c.warpedTo, 100) : Point{0, 0};
        // Moves the pointer without sending an event, so the hover in the store still says slice 3
        // when the click comes.
        desktop().setPointerLocation({centre.x + v.x, centre.y - v.y});
        click(InputEventType::leftMouseDown, false);
        EXPECT_FALSE(store->isWheelVisible());
        if (c.executes) {
            ASSERT_EQ(executed.size(), 1u);
            EXPECT_EQ(executed[0], store->currentSlices().at(std::size_t(*c.executes)).payload);
        } else {
            EXPECT_TRUE(executed.empty());
        }
    }
}

TEST_F(WheelTest, AHoveredIndexOutsideTheRingOnlyCloses) {
    open({720, 470});
    store->setHoveredSliceIndex(9);
    click(InputEventType::leftMouseDown, false);
    EXPECT_FALSE(store->isWheelVisible());
    EXPECT_TRUE(executed.empty());
    EXPECT_EQ(closed, 1);
}

// Valid indexes are 0 to 5 for the six slices. One past the end and a negative index are ignored
// and leave the wheel open; index 5, the last, is save layout. No hover is needed.
TEST_F(WheelTest, QuickFireInsideTheRingClosesAndExecutes) {
    open({720, 470});
    controller->quickFire(6);
    controller->quickFire(-1);
    EXPECT_TRUE(store->isWheelVisible());
    EXPECT_EQ(closed, 0);
    controller->quickFire(5);
    EXPECT_FALSE(store->isWheelVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_THAT(executed, ElementsAre(WheelSlicePayload::saveCurrentLayout()));
}

TEST_F(WheelTest, SelectRingSwitchesClearsTheHoverAndTheGhost) {
    open({720, 470});
    moveBy(polar(30, 100));
    const auto before = ticks();
    // Choosing the ring that is already active does nothing: no tick, and the hover stays.
    controller->selectRing(WheelRing::workspaces);
    EXPECT_EQ(ticks(), before);
    EXPECT_EQ(store->hoveredSliceIndex(), 2);

    controller->selectRing(WheelRing::tactical);
    // One tick for the switch; clearing the hover along with it adds no second one.
    EXPECT_EQ(ticks(), before + 1);
    EXPECT_EQ(store->activeRing(), WheelRing::tactical);
    EXPECT_FALSE(store->hoveredSliceIndex());
    EXPECT_FALSE(store->ghostState().group());
    EXPECT_FALSE(surfaces.panel(WheelSurface::ghost)->visible);
    // The pointer has not moved, so its vector survives the switch. The hover comes back with the
    // next motion. The comparison is approximate because the offset came from a sine and a cosine.
    EXPECT_NEAR(store->pointerState().distance(), 100, 1e-9);
    moveBy(polar(30, 100));
    EXPECT_EQ(store->hoveredSliceIndex(), 2);
    EXPECT_FALSE(store->ghostState().group()); // a tactical slice
}

TEST_F(WheelTest, EveryCloseClearsTheWheelStateAndReportsOnce) {
    open({720, 470});
    moveBy(polar(30, 100));
    surfaces.clearLog();
    controller->closeWheel();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(store->isWheelVisible());
    EXPECT_FALSE(store->wheelPresented());
    EXPECT_FALSE(store->hoveredSliceIndex());
    EXPECT_EQ(store->pointerState().vector(), (Point{0, 0}));
    EXPECT_FALSE(store->ghostState().group());
    // The exact match rules out a second close or any other panel call, and fixes the order: the
    // wheel goes first, then the ghost.
    EXPECT_THAT(surfaces.log(), ElementsAre("wheel out", "ghost out"));
    EXPECT_EQ(input.live, 0);

    // With no monitors left, input changes nothing.
    moveBy(polar(30, 100));
    click(InputEventType::leftMouseDown, false);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(store->hoveredSliceIndex());
}

TEST_F(WheelTest, AMonitorTheDesktopRefusesLeavesTheOthersWorking) {
    // Armed before opening, so it hits the first global monitor the controller asks for, which is
    // the one for motion. The other three are still installed, and a press over another
    // application still closes the wheel.
    desktop().failNext("addGlobalMonitor");
    open({720, 470});
    EXPECT_EQ(controller->installedMonitorCount(), 3);
    moveBy(polar(30, 100)); // the global move monitor is missing
    EXPECT_FALSE(store->hoveredSliceIndex());
    click(InputEventType::leftMouseDown, false);
    EXPECT_FALSE(store->isWheelVisible());
}

// Each toast gets a random id, so two with the same text still compare as different and a test can
// tell which one is active.
ActionToastPayload toast(const char* title) {
    return {Uuid::random(), title, "", "checkmark.circle.fill", "#34D399"};
}

TEST_F(WheelTest, ToastsShowAtTheTopCentreAndOnlyTheNewestDismisses) {
    desktop().setPointerLocation({720, 470});
    const auto first = toast("First");
    const auto second = toast("Second");
    controller->showToast(first);
    // Centred on the visible width, (1440 - 560) / 2 = 440, with its top edge 6 below the top of
    // the visible frame: 875 - 6 - 96 = 773. On the second screen the same sums give 1440 + 680 =
    // 2120 and 1055 - 6 - 96 = 953.
    EXPECT_EQ(surfaces.panel(WheelSurface::toast)->frame, Rect(440, 773, 560, 96));
    EXPECT_TRUE(surfaces.panel(WheelSurface::toast)->visible);
    EXPECT_EQ(surfaces.panel(WheelSurface::toast)->config.level, PanelLevel::status);
    EXPECT_TRUE(surfaces.panel(WheelSurface::toast)->config.ignoresMouseEvents);

    fx.scheduler.advance(Seconds{1});
    desktop().setPointerLocation({2000, 500}); // now over the second screen
    controller->showToast(second);
    EXPECT_EQ(store->activeToast(), second);
    EXPECT_EQ(surfaces.panel(WheelSurface::toast)->frame, Rect(2120, 953, 560, 96));

    // The first toast's 2.2 seconds have run out by now. Its dismissal must not take down the
    // second, which is due at 1 + 2.2 = 3.2 seconds.
    fx.scheduler.advance(Seconds{1.3}); // 2.3 s after the first
    EXPECT_TRUE(surfaces.panel(WheelSurface::toast)->visible);
    EXPECT_EQ(store->activeToast(), second);
    fx.scheduler.advance(Seconds{0.85}); // 3.15 s
    EXPECT_TRUE(surfaces.panel(WheelSurface::toast)->visible);
    fx.scheduler.advance(Seconds{0.05}); // 3.2 s
    EXPECT_FALSE(surfaces.panel(WheelSurface::toast)->visible);
    EXPECT_FALSE(store->activeToast());
    EXPECT_EQ(surfaces.panel(WheelSurface::toast)->made, 1);
}

// On the real desktop a toast shows once its picture is made, a moment after the request; its
// 2.2 seconds run from that show. A toast replaced before it showed never starts a time of its
// own: only the newest one's show does.
TEST_F(WheelTest, AToastsTimeRunsFromWhenItShows) {
    desktop().setPointerLocation({720, 470});
    // Holds back the show of every toast until showHeld is called, which stands in for the time
    // the picture takes to make.
    surfaces.holdShows(true);
    const auto visible = [&] { return surfaces.panel(WheelSurface::toast)->visible; };
    const auto late = toast("Late");
    controller->showToast(late);
    fx.scheduler.advance(Seconds{0.5});
    EXPECT_EQ(store->activeToast(), late);
    surfaces.showHeld(); // shown 0.5 s after the request
    // 2.65 seconds after the request, but only 2.15 after the show. A time counted from the
    // request would have removed the toast already.
    fx.scheduler.advance(Seconds{2.15});
    EXPECT_EQ(store->activeToast(), late);
    EXPECT_TRUE(visible());
    fx.scheduler.advance(Seconds{0.05}); // 2.2 s after the show
    EXPECT_FALSE(store->activeToast());
    EXPECT_FALSE(visible());

    // Replaced while its picture was made: the first never counts, the second from its show.
    const auto first = toast("First");
    const auto second = toast("Second");
    controller->showToast(first);
    fx.scheduler.advance(Seconds{0.3});
    controller->showToast(second);
    fx.scheduler.advance(Seconds{0.2});
    surfaces.showHeld();
    // One timer, although two toasts were requested: the replaced one must not have started its
    // own.
    EXPECT_EQ(fx.scheduler.pendingTimers(), 1u);
    fx.scheduler.advance(Seconds{2.15});
    EXPECT_EQ(store->activeToast(), second);
    fx.scheduler.advance(Seconds{0.05});
    EXPECT_FALSE(store->activeToast());
    EXPECT_FALSE(visible());

    // Dismissed before it showed (no screen for the next one): its show never comes.
    controller->showToast(toast("Gone"));
    desktop().setScreens({});
    desktop().setMainScreenIndex(std::nullopt);
    // With no screen this toast cannot be shown, so its time runs from the request. It also
    // cancels the held show of the toast before it, and no timer may be left at the end.
    controller->showToast(toast("Nowhere"));
    surfaces.showHeld();
    fx.scheduler.advance(Seconds{2.2});
    EXPECT_FALSE(store->activeToast());
    EXPECT_EQ(fx.scheduler.pendingTimers(), 0u);
}

// Sizes and margins are in points and are multiplied by the screen's ratio to give frames in
// pixels. The store's ghost size goes the other way: 3840 / 2 by 2112 / 2 gives 1920 by 1056.
TEST_F(WheelTest, OnAScreenAtRatioTwoEverySurfaceKeepsItsSizeInPoints) {
    // A 4K primary at ratio 2 and a plain screen to its right; frames are in device pixels.
    Screen hidpi{{0, 0, 3840, 2160}, {0, 0, 3840, 2112}, 1};
    hidpi.backingScaleFactor = 2;
    const Screen plain{{3840, 0, 1920, 1080}, {3840, 0, 1920, 1080}, 2};
    desktop().setScreens({hidpi, plain});

    open({0, 0});
    // Clamped 610 / 2 + 12 points inside the visible frame; the canvas is 560 x 610 points.
    EXPECT_EQ(controller->wheelCenterScreenPoint(), (Point{634, 634}));
    // The panel is 560 x 610 points doubled, and its origin offsets double as well: 634 - 560 = 74
    // and 634 - 662 = -28.
    EXPECT_EQ(surfaces.panel(WheelSurface::wheel)->frame, Rect(74, -28, 1120, 1220));
    EXPECT_EQ(store->ghostState().screenSize(), (Size{1920, 1056}));
    // The hit radii are in points: 50 points out (100 pixels) is still the dead zone.
    moveBy({100, 0});
    EXPECT_FALSE(store->hoveredSliceIndex());
    // 140 pixels are 70 points, outside the dead zone.
    moveBy({140, 0});
    EXPECT_TRUE(store->hoveredSliceIndex());
    controller->closeWheel();

    struct Case {
        const char* what;
        Point pointer;
        Rect toast;
    };
    // The 6 point gap at the top scales too. At ratio 2 the toast starts at 2112 - 12 - 192 =
    // 1908, at ratio 1 at 1080 - 6 - 96 = 978.
    const Case cases[] = {
        {"ratio 2", {100, 100}, {1360, 1908, 1120, 192}},
        {"ratio 1", {4000, 100}, {4520, 978, 560, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        desktop().setPointerLocation(c.pointer);
        controller->showToast(toast(c.what));
        EXPECT_EQ(surfaces.panel(WheelSurface::toast)->frame, c.toast);
    }
}

// The new toast replaces the old one in the store even though it cannot be shown, so the panel
// hides at once instead of keeping the old picture. The dismissal timer still has to start, or the
// store would hold the toast for good.
TEST_F(WheelTest, AToastWithNoScreenNeverStaysPending) {
    desktop().setPointerLocation({720, 470});
    controller->showToast(toast("Shown"));
    desktop().setScreens({});
    desktop().setMainScreenIndex(std::nullopt);
    const auto lost = toast("Nowhere");
    controller->showToast(lost);
    EXPECT_EQ(store->activeToast(), lost);
    EXPECT_FALSE(surfaces.panel(WheelSurface::toast)->visible);
    fx.scheduler.advance(Seconds{2.2});
    EXPECT_FALSE(store->activeToast());
    EXPECT_FALSE(surfaces.panel(WheelSurface::toast)->visible);
}

// The first open makes and centres the window; later ones bring it forward, so it stays where the
// user left it. Closing does not discard it, and opening again shows the same window.
TEST_F(WheelTest, TheStudioWindowIsMadeOnceAndFollowsTheTab) {
    controller->openEditor(EditorTab::settings);
    EXPECT_EQ(store->selectedEditorTab(), EditorTab::settings);
    EXPECT_THAT(surfaces.log(), ElementsAre("studio make", "studio center", "studio forward"));
    surfaces.clearLog();

    controller->openEditor(EditorTab::workspaces);
    EXPECT_EQ(store->selectedEditorTab(), EditorTab::workspaces);
    surfaces.closeStudio();
    controller->openEditor(EditorTab::workspaces);
    EXPECT_THAT(surfaces.log(), ElementsAre("studio forward", "studio closed", "studio forward"));
    EXPECT_EQ(surfaces.studioWindowsMade(), 1);
    EXPECT_TRUE(surfaces.studioVisible());
}

} // namespace
} // namespace vantory::testing
