/*
 * Feeds mouse and key events into the simulated desktop and checks what follows: Dock activation,
 * the pointer, the event log and the monitors. Events enter by postEvent, for those built with the
 * make functions, or by simulateInput, whose second argument marks them as this program's own.
 * Monitor callbacks are queued on the fixture's scheduler, so a test has to run it before looking
 * at what they heard.
 */
#include "sim/DesktopFixture.h"

#include <gtest/gtest.h>

namespace vantory {
namespace {

class SimInput : public ::testing::Test {
protected:
    DesktopFixture f;
    SimulatedDesktop& d = f.desktop;

    // A Shift-click as the window engine posts it: Shift down, mouse down, mouse up, Shift up.
    void shiftClick(Point topLeft, std::uint64_t mouseFlags) {
        auto shiftDown = d.makeKeyEvent(56, true);
        auto shiftUp = d.makeKeyEvent(56, false);
        auto down = d.makeMouseEvent(InputEventType::leftMouseDown, topLeft, MouseButton::left);
        auto up = d.makeMouseEvent(InputEventType::leftMouseUp, topLeft, MouseButton::left);
        // Both halves of the click carry the modifier in their own flags. Zero flags also leave
        // out the Shift key events around it.
        down->flags = up->flags = mouseFlags;
        if (mouseFlags) d.postEvent(*shiftDown);
        d.postEvent(*down);
        d.postEvent(*up);
        if (mouseFlags) d.postEvent(*shiftUp);
    }
};

TEST_F(SimInput, ShiftClickOnADockTileActivatesAndUnhidesItsApplication) {
    struct Case {
        const char* name;
        Point at;
        std::uint64_t flags;
        // A pointer to member, because each case builds its own fixture and the pids exist only
        // then. Empty means that the click activates nothing.
        std::optional<Pid DesktopFixture::*> activated;
    };
    const Case cases[] = {
        {"browser tile centre", {572, 865}, modifier::shift, &DesktopFixture::browser},
        {"terminal tile corner", {470, 833}, modifier::shift, &DesktopFixture::terminal},
        {"without Shift", {572, 865}, 0, std::nullopt},
        {"beside the tiles", {700, 865}, modifier::shift, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopFixture fresh;
        auto& desk = fresh.desktop;
        // With the browser hidden and Finder in front, an activation shows up both as a new
        // frontmost application and as an unhidden one.
        desk.hide(fresh.browser);
        desk.setFrontmost(fresh.finder);
        desk.clearEventLog();
        auto down = *desk.makeMouseEvent(InputEventType::leftMouseDown, c.at, MouseButton::left);
        auto up = *desk.makeMouseEvent(InputEventType::leftMouseUp, c.at, MouseButton::left);
        down.flags = up.flags = c.flags;
        if (c.flags) desk.postEvent(*desk.makeKeyEvent(56, true));
        desk.postEvent(down);
        desk.postEvent(up);
        if (c.flags) desk.postEvent(*desk.makeKeyEvent(56, false));

        // One star opens the optional, the other belongs to the member access on this case's
        // fixture. Without a target, Finder has to stay in front.
        Pid expected = c.activated ? fresh.**c.activated : fresh.finder;
        EXPECT_EQ(desk.frontmostApplication()->pid, expected);
        // The browser stays hidden in the terminal case too, so unhiding is limited to the
        // application whose tile was clicked.
        EXPECT_EQ(desk.application(fresh.browser)->hidden, expected != fresh.browser);
        EXPECT_EQ(desk.eventLog("dock").size(), c.activated ? 1u : 0u);
    }
}

TEST_F(SimInput, PostedEventsAreLoggedAndMoveThePointerUntilWarpedBack) {
    Point before = d.pointerLocation();
    shiftClick({572, 865}, modifier::shift);
    EXPECT_EQ(d.pointerLocation(), (Point{572, 35})); // bottom-left space of the primary
    // The pointer is read from the bottom-left but warped from the top-left, so the saved point
    // has to be flipped. Here 900 - 450 gives 450 again, which is why the log shows the same
    // numbers.
    d.warpPointer(flipPoint(before, 900));
    EXPECT_EQ(d.pointerLocation(), before);
    EXPECT_EQ(d.eventLog(), (std::vector<std::string>{
                                "post keyDown 56",
                                "post leftMouseDown (572,865) flags=0x20000",
                                "post leftMouseUp (572,865) flags=0x20000",
                                "dock activates " + std::to_string(f.browser),
                                "post keyUp 56",
                                "warp (720,450)",
                            }));

    d.failNext("makeKeyEvent");
    EXPECT_EQ(d.makeKeyEvent(56, true), std::nullopt);
    d.failNext("makeMouseEvent");
    EXPECT_EQ(d.makeMouseEvent(InputEventType::leftMouseUp, {0, 0}, MouseButton::left),
              std::nullopt);
}

TEST_F(SimInput, GlobalMonitorsHearMatchingEventsOnTheMainQueue) {
    std::vector<InputEventType> heard;
    auto monitor = d.addGlobalMonitor(eventMask(InputEventType::leftMouseUp),
                                      [&](const InputEvent& e) { heard.push_back(e.type); });
    ASSERT_TRUE(monitor);

    d.simulateInput({.type = InputEventType::leftMouseDown});
    // The button state changes during the call, while the monitor still waits for the scheduler.
    EXPECT_EQ(d.pressedMouseButtons() & leftMouseButtonMask, leftMouseButtonMask);
    d.simulateInput({.type = InputEventType::leftMouseUp});
    EXPECT_EQ(d.pressedMouseButtons(), 0u);
    d.postEvent(*d.makeMouseEvent(InputEventType::leftMouseUp, {5, 5}, MouseButton::left));
    d.simulateInput({.type = InputEventType::leftMouseUp}, true); // this program's own
    EXPECT_TRUE(heard.empty());
    f.scheduler.runUntilIdle();
    // The two are the simulated release and the posted one. The press fails the mask, and the
    // program's own release does not reach a global monitor.
    EXPECT_EQ(heard.size(), 2u);

    d.simulateInput({.type = InputEventType::leftMouseUp});
    // The release above is already queued when the monitor goes away, and the count must still
    // stay at 2.
    monitor.reset();
    f.scheduler.runUntilIdle();
    EXPECT_EQ(heard.size(), 2u);

    d.failNext("addGlobalMonitor");
    EXPECT_FALSE(
        d.addGlobalMonitor(eventMask(InputEventType::leftMouseDown), [](const InputEvent&) {}));
}

TEST_F(SimInput, LocalMonitorsMaySwallowThisProgramsEvents) {
    constexpr std::uint16_t escape = 53;
    auto monitor = d.addLocalMonitor(eventMask(InputEventType::keyDown),
                                     [](const InputEvent& e) -> std::optional<InputEvent> {
                                         // An empty result swallows the event, and a returned
                                         // event is delivered.
                                         if (e.keyCode == escape) return std::nullopt;
                                         return e;
                                     });
    ASSERT_TRUE(monitor);
    d.simulateInput({.type = InputEventType::keyDown, .keyCode = escape}, true);
    d.simulateInput({.type = InputEventType::keyDown, .keyCode = 0}, true);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(d.eventLog("local"),
              (std::vector<std::string>{"local keyDown swallowed", "local keyDown delivered"}));
}

} // namespace
} // namespace vantory
