/*
 * Takes the window engine through its life on the simulated desktop: start, changes of application
 * and Space, window notifications and stop. The engine watches one application at a time, and
 * observedPID is 0 when there is none. Tests change the desktop, let the scheduler deliver what
 * that queued, then compare the observed process, the desktop's event log and the running count in
 * cutoutsChanged.
 */
#include "tests/app/WindowEngineTestSupport.h"

#include <string>
#include <vector>

using namespace vantory;
using namespace vantory::testing;

namespace {

class LifecycleTest : public EngineTest {
protected:
    void activate(Pid pid) {
        desktop().setFrontmost(pid);
        fx.scheduler.runUntilIdle();
    }
    std::size_t observersMade() { return desktop().eventLog("createObserver").size(); }
};

// Stands in for a long layout change. It sets the flag only if nobody cancelled it during the
// sleep. The flag is held by reference, so it must outlive the task.
Task<void> longApply(bool& finished) {
    co_await sleep(Seconds{10});
    if (bool stop = co_await cancelled(); stop) co_return;
    finished = true;
}

} // namespace

TEST_F(LifecycleTest, StartObservesTheFrontmostApplication) {
    desktop().clearEventLog();
    engine->start();
    const auto t = std::to_string(fx.terminal);
    // No scheduler run comes before this check: the observer has to be in place when start
    // returns.
    EXPECT_EQ(desktop().eventLog("createObserver"),
              (std::vector<std::string>{"createObserver " + t}));
    EXPECT_EQ(desktop().eventLog("addNotification"),
              (std::vector<std::string>{"addNotification app" + t + " AXWindowResized",
                                        "addNotification app" + t + " AXWindowMoved"}));
    EXPECT_EQ(engine->observedPID(), fx.terminal);
    EXPECT_EQ(cutoutsChanged, 0);
}

TEST_F(LifecycleTest, ObserversFollowTheActiveApplication) {
    engine->start();
    const auto made = observersMade();

    activate(fx.browser);
    EXPECT_EQ(engine->observedPID(), fx.browser);
    EXPECT_EQ(desktop().eventLog("removeObserver"),
              (std::vector<std::string>{"removeObserver " + std::to_string(fx.terminal)}));
    EXPECT_EQ(cutoutsChanged, 1);

    activate(fx.own);
    EXPECT_EQ(engine->observedPID(), fx.browser) << "this program is never observed";
    EXPECT_EQ(cutoutsChanged, 1) << "nor does its activation move the cut-outs";

    // An activation raises the cut-outs even when the observer can stay as it is.
    activate(fx.browser);
    EXPECT_EQ(observersMade(), made + 1) << "the same application keeps its observer";
    EXPECT_EQ(cutoutsChanged, 2);
}

// Both failures leave nothing observed instead of keeping the previous application, and the next
// successful activation recovers without a restart.
TEST_F(LifecycleTest, NothingIsObservedWithoutTrustOrAnObserver) {
    engine->start();
    desktop().setTrusted(false);
    activate(fx.browser);
    EXPECT_EQ(engine->observedPID(), 0);
    EXPECT_EQ(cutoutsChanged, 1);

    desktop().setTrusted(true);
    desktop().failNext("createObserver");
    activate(fx.finder);
    EXPECT_EQ(engine->observedPID(), 0);

    activate(fx.terminal);
    EXPECT_EQ(engine->observedPID(), fx.terminal);
}

TEST_F(LifecycleTest, SpaceChangesAndWindowNotificationsRaiseTheCutouts) {
    engine->start();
    desktop().setActiveSpace(2);
    fx.scheduler.runUntilIdle();
    EXPECT_EQ(cutoutsChanged, 1) << "once per Space change";
    desktop().setActiveSpace(1);
    fx.scheduler.runUntilIdle();
    EXPECT_EQ(cutoutsChanged, 2);

    desktop().userSetFrame(fx.terminalWindow, Rect(120, 100, 800, 500)); // a move
    fx.scheduler.runUntilIdle();
    EXPECT_EQ(cutoutsChanged, 3);
    desktop().userSetFrame(fx.terminalWindow, Rect(100, 90, 700, 500)); // a move and a resize
    fx.scheduler.runUntilIdle();
    // Counts notifications, not user actions: this one change altered both position and size, so
    // it adds two.
    EXPECT_EQ(cutoutsChanged, 5);

    desktop().userSetFrame(fx.browserWindow, Rect(1500, -100, 1000, 700));
    fx.scheduler.runUntilIdle();
    EXPECT_EQ(cutoutsChanged, 5) << "windows of an application not observed";
}

TEST_F(LifecycleTest, NothingReachesTheEngineAfterStop) {
    engine->start();
    bool applyFinished = false;
    engine->activeApplyTask = spawn(fx.scheduler, longApply(applyFinished));
    // Copied because stop empties the engine's own handle, and the cancellation is checked
    // afterwards.
    auto apply = *engine->activeApplyTask;
    fx.scheduler.runUntilIdle();

    engine->stop();
    EXPECT_TRUE(apply.isCancelled());
    EXPECT_FALSE(engine->activeApplyTask);
    EXPECT_EQ(engine->observedPID(), 0);

    desktop().setFrontmost(fx.browser);
    desktop().setActiveSpace(2);
    desktop().userSetFrame(fx.terminalWindow, Rect(0, 0, 500, 500));
    desktop().simulateInput({.type = InputEventType::leftMouseUp});
    // Runs well past the 10 second sleep, so an apply that had not been cancelled would have set
    // its flag by now.
    fx.scheduler.advance(Seconds{20});
    EXPECT_EQ(cutoutsChanged, 0);
    EXPECT_FALSE(applyFinished);
    EXPECT_EQ(engine->observedPID(), 0);
}
