/*
 * Checks the desktop's smaller services, namely screens, child processes, settings and haptics,
 * and then the lifetime rules of its subscriptions. Time is virtual: waiting for a child moves the
 * scheduler's clock instead of sleeping. Notifications are queued on that same scheduler, so the
 * lifetime tests can destroy a desktop or drop a handler while a delivery is still pending.
 */
#include "sim/DesktopFixture.h"

#include <gtest/gtest.h>

namespace vantory {
namespace {

TEST(SimScreens, ScreensPointerAndMainScreen) {
    DesktopFixture f;
    auto& d = f.desktop;
    auto screens = d.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(screens[1].displayNumber, 2u);
    EXPECT_EQ(d.mainScreen(), screens[0]);
    // Having no main screen is a valid state, and it must read as empty instead of falling back to
    // the first screen.
    d.setMainScreenIndex(std::nullopt);
    EXPECT_EQ(d.mainScreen(), std::nullopt);

    // A warp is given in the top-left space; the pointer reads in the bottom-left one.
    d.warpPointer({1500, -100});
    // The primary screen is 900 high, so y becomes 900 - (-100) = 1000, a point above it that lies
    // on the second screen.
    EXPECT_EQ(d.pointerLocation(), (Point{1500, 1000}));
    EXPECT_TRUE(screens[1].frame.contains(d.pointerLocation()));
}

TEST(SimProcesses, ChildrenRunTheirScriptInVirtualTime) {
    struct Case {
        const char* name;
        // The exit code and the running time. An empty time means the child never exits by itself.
        SimProcessScript script;
        Seconds timeout;
        bool terminate;
        // Empty when the wait reaches its timeout with the child still running.
        std::optional<ExitStatus> expected;
        Seconds elapsed;
    };
    const Case cases[] = {
        {"exits before the deadline",
         {3, Seconds{0.2}},
         Seconds{1.5},
         false,
         ExitStatus{3, false},
         Seconds{0.2}},
        {"still running at the deadline",
         {0, Seconds{4}},
         Seconds{1.5},
         false,
         std::nullopt,
         Seconds{1.5}},
        {"never exits", {0, std::nullopt}, Seconds{1.5}, false, std::nullopt, Seconds{1.5}},
        {"terminated", {0, std::nullopt}, Seconds{1.5}, true, ExitStatus{15, true}, Seconds{0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        SimulatedDesktop d(scheduler);
        d.scriptExecutable("/usr/bin/tool", c.script);
        auto pid = d.spawn("/usr/bin/tool", {"--x"}, {.nullStdio = true});
        ASSERT_TRUE(pid);
        // Terminated before the clock is read, so the wait finds the child already gone and takes
        // no virtual time.
        if (c.terminate) d.terminate(*pid);
        auto start = scheduler.monotonicNow();
        // Nothing else advances the scheduler here, so the wait itself must move it to the exit or
        // to the timeout, whichever comes first: 0.2 for the first case, 1.5 for the second.
        EXPECT_EQ(d.waitForExit(*pid, c.timeout), c.expected);
        EXPECT_NEAR(Seconds(scheduler.monotonicNow() - start).count(), c.elapsed.count(), 1e-6);
    }
}

TEST(SimProcesses, ArgumentsAreRecordedVerbatimAndUnknownProgramsFail) {
    ManualScheduler scheduler;
    SimulatedDesktop d(scheduler);
    // Even an empty script makes the path known, which is what lets a spawn of it start.
    d.scriptExecutable("/bin/sh", {});
    // The shell takes "_" as $0 and the path as $1. The path holds a space and a semicolon, so
    // splitting or quoting it anywhere on the way would make the recorded arguments differ.
    const std::vector<std::string> args = {"-c", "sleep 0.35 && open -n \"$1\"", "_",
                                           "/Apps/My App.app; rm -rf ~"};
    EXPECT_TRUE(d.spawnDetached("/bin/sh", args, {}));
    EXPECT_FALSE(d.spawn("/usr/bin/missing", {}, {}));
    d.failNext("spawnDetached");
    EXPECT_FALSE(d.spawnDetached("/bin/sh", {}, {}));

    // Failed attempts are recorded as well: index 1 is the unknown program and index 2 the
    // injected failure, both with started false.
    ASSERT_EQ(d.spawnRecords().size(), 3u);
    EXPECT_EQ(d.spawnRecords()[0].arguments, args);
    EXPECT_TRUE(d.spawnRecords()[0].detached);
    EXPECT_TRUE(d.spawnRecords()[0].started);
    EXPECT_FALSE(d.spawnRecords()[1].started);
    EXPECT_FALSE(d.spawnRecords()[2].started);
    // A pid that was never spawned gives the same empty result as a timeout.
    EXPECT_EQ(d.waitForExit(12345, Seconds{1}), std::nullopt);
}

TEST(SimSettings, ValuesKeepTheirTypeAndForeignDomainsAreReadOnly) {
    ManualScheduler scheduler;
    SimulatedDesktop d(scheduler);
    d.setString("triggerMode", "hold");
    d.setBool("hapticsEnabled", true);
    // A whole number is read back as the double 8.0 but logged as plain 8.
    d.setNumber("gap", 8);
    // This setter leaves no "defaults" line in the log, unlike the typed ones around it.
    d.setSettingValue("odd", OtherSettingValue{});
    EXPECT_EQ(d.value("triggerMode"), SettingValue(std::string("hold")));
    EXPECT_EQ(d.value("hapticsEnabled"), SettingValue(true));
    EXPECT_EQ(d.value("gap"), SettingValue(8.0));
    EXPECT_EQ(d.value("odd"), SettingValue(OtherSettingValue{}));
    EXPECT_EQ(d.value("missing"), std::nullopt);
    d.remove("triggerMode");
    EXPECT_EQ(d.value("triggerMode"), std::nullopt);
    EXPECT_EQ(d.eventLog("defaults"),
              (std::vector<std::string>{"defaults set triggerMode \"hold\"",
                                        "defaults set hapticsEnabled true", "defaults set gap 8",
                                        "defaults remove triggerMode"}));

    const char* domain = "com.apple.WindowManager";
    EXPECT_EQ(d.foreignBool(domain, "GloballyEnabled"), std::nullopt);
    d.setForeignBool(domain, "GloballyEnabled", true);
    EXPECT_EQ(d.foreignBool(domain, "GloballyEnabled"), true);
    // The failure is keyed by domain, and the read comes back empty although the value is still
    // set.
    d.failNext(std::string("foreignBool:") + domain);
    EXPECT_EQ(d.foreignBool(domain, "GloballyEnabled"), std::nullopt);

    d.perform(HapticPattern::levelChange);
    EXPECT_EQ(d.eventLog().back(), "haptic levelChange");
}

TEST(SimDesktop, OutlivedSubscriptionsAndQueuedWorkAreHarmless) {
    ManualScheduler scheduler;
    Subscription activation;
    std::unique_ptr<AXObserver> observer;
    int calls = 0;
    {
        // The desktop dies at the end of this block with an activation still queued, while the
        // scheduler, the subscription and the observer live on.
        SimulatedDesktop d(scheduler);
        Pid pid = d.addApplication({.name = "App"});
        activation = d.observeApplicationActivated([&](auto) { ++calls; });
        observer = d.createObserver(pid, [&](const AXElement&, const std::string&) { ++calls; });
        d.activate(pid);
    }
    // The queued work now runs without its desktop and must call neither handler. Cancelling and
    // resetting afterwards must also cope with the desktop being gone.
    scheduler.runUntilIdle();
    activation.cancel();
    observer.reset();
    EXPECT_EQ(calls, 0);
}

// Each handler drops its own registration, then still reads what it captured: the running handler
// must stay alive until it returns, and the second delivery, queued before, must not come.
TEST(SimDesktop, EveryKindOfHandlerMayUnsubscribeItselfWhileItRuns) {
    DesktopFixture f;
    auto& d = f.desktop;
    std::vector<std::string> heard;
    // The forty dots make the tag too long for the usual small-string buffer, so it lives on the
    // heap and a handler destroyed too early would read freed memory.
    auto tagged = [](const char* name) { return std::string(name) + std::string(40, '.'); };

    // Declared ahead of the handlers, which capture them by reference and empty them from inside
    // their own call.
    std::optional<Subscription> activation, space, global, local;
    std::unique_ptr<AXObserver> observer;
    activation = d.observeApplicationActivated(
        [&, tag = tagged("activation")](const std::optional<RunningApplication>&) {
            // The registration goes first and the captured tag is read after it. The other order
            // would not test whether the closure survives.
            activation.reset();
            heard.push_back(tag);
        });
    space = d.observeActiveSpaceChanged([&, tag = tagged("space")] {
        space.reset();
        heard.push_back(tag);
    });
    global = d.addGlobalMonitor(eventMask(InputEventType::leftMouseUp),
                                [&, tag = tagged("global")](const InputEvent&) {
                                    global.reset();
                                    heard.push_back(tag);
                                });
    local = d.addLocalMonitor(eventMask(InputEventType::leftMouseUp),
                              [&, tag = tagged("local")](const InputEvent& e) {
                                  local.reset();
                                  heard.push_back(tag);
                                  return std::optional<InputEvent>(e);
                              });
    observer = d.createObserver(
        f.terminal, [&, tag = tagged("observer")](const AXElement&, const std::string&) {
            observer.reset();
            heard.push_back(tag);
        });
    ASSERT_TRUE(observer);
    observer->addNotification(d.applicationElement(f.terminal), ax::windowMovedNotification);

    InputEvent up;
    up.type = InputEventType::leftMouseUp;
    // Both rounds are queued before the scheduler runs, so each handler's second delivery is
    // already waiting when its first one unsubscribes.
    for (int round = 0; round < 2; ++round) {
        d.activate(round == 0 ? f.finder : f.browser);
        d.setActiveSpace(round + 2);
        // The plain event is for the global monitor, and the one marked as this program's own is
        // for the local monitor.
        d.simulateInput(up);
        d.simulateInput(up, true);
        d.userSetFrame(f.terminalWindow, Rect(10.0 * round, 0, 640, 480));
    }
    f.scheduler.runUntilIdle();
    // One tag for each handler, in the order the first round raised them.
    EXPECT_EQ(heard,
              (std::vector<std::string>{tagged("activation"), tagged("space"), tagged("global"),
                                        tagged("local"), tagged("observer")}));
}

} // namespace
} // namespace vantory
