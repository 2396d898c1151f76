/*
 * Drives ManualScheduler, whose clocks move only when a test moves them, so timing can be checked
 * exactly and without real waiting. Timers and posted work are queued first and run inside
 * advance, runUntilIdle or advanceUntilIdle; blockingSleep moves the time but runs nothing. Most
 * tests log the elapsed time from inside the callbacks and compare it with the expected moments.
 */
#include "port/ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantory;
using namespace std::chrono_literals;

namespace {

double elapsed(const ManualScheduler& s) {
    return Seconds(s.monotonicNow() - MonotonicTime{}).count();
}

} // namespace

TEST(ManualScheduler, ClocksStartAtTheirOriginsAndMoveTogether) {
    ManualScheduler s;
    EXPECT_EQ(s.monotonicNow(), MonotonicTime{});
    EXPECT_EQ(s.wallNow(), ManualScheduler::defaultWallStart());
    EXPECT_EQ(std::chrono::system_clock::to_time_t(s.wallNow()), 1767225600); // 2026-01-01Z
    s.advance(1.5s);
    s.blockingSleep(0.018s);
    EXPECT_DOUBLE_EQ(elapsed(s), 1.518);
    EXPECT_EQ(s.wallNow() - ManualScheduler::defaultWallStart(),
              s.monotonicNow() - MonotonicTime{});
}

TEST(ManualScheduler, FiresTimersInTimeOrderThenCreationOrderWithPostedWorkBetween) {
    ManualScheduler s;
    std::vector<std::string> log;
    auto note = [&](const std::string& what) {
        // to_string gives six decimals, so the first four characters of "1.500000" leave "1.50".
        log.push_back(what + "@" + std::to_string(elapsed(s)).substr(0, 4));
    };
    s.after(2s, [&] { note("b"); });
    s.after(1s, [&] {
        note("a");
        s.post([&] { note("a-posted"); });
        s.after(0.5s, [&] { note("a-child"); });
    });
    s.after(2s, [&] { note("c"); });
    s.post([&] { note("p"); });
    // Posted work runs first at 0, then "a" at 1, the work it posted before time moves on, and its
    // child at 1 + 0.5 = 1.5. The two timers for 2 s stay pending.
    s.advance(1.9s);
    EXPECT_EQ(log, (std::vector<std::string>{"p@0.00", "a@1.00", "a-posted@1.00", "a-child@1.50"}));
    EXPECT_DOUBLE_EQ(elapsed(s), 1.9);
    log.clear();
    s.advance(0.1s);
    EXPECT_EQ(log, (std::vector<std::string>{"b@2.00", "c@2.00"}));
    EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(ManualScheduler, RunUntilIdleDoesNotMoveTime) {
    ManualScheduler s;
    int posted = 0, fired = 0;
    s.post([&] {
        ++posted;
        // Work posted by running work is still done in the same runUntilIdle call.
        s.post([&] { ++posted; });
    });
    s.after(0s, [&] { ++fired; });
    s.after(1s, [&] { ++fired; });
    s.runUntilIdle();
    EXPECT_EQ(posted, 2);
    // The zero-delay timer is already due; the one for 1 s would need time to move and stays
    // pending.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(s.monotonicNow(), MonotonicTime{});
    EXPECT_EQ(s.pendingTimers(), 1u);
}

TEST(ManualScheduler, CancelledTimersNeverFire) {
    ManualScheduler s;
    int fired = 0;
    auto a = s.after(1s, [&] { ++fired; });
    auto b = s.after(2s, [&] { ++fired; });
    EXPECT_TRUE(a.isActive());
    a.cancel();
    a.cancel();
    EXPECT_FALSE(a.isActive());
    // Runs at 1.5 s, before b is due at 2 s.
    s.after(1.5s, [&] { b.cancel(); }); // cancelled from inside another timer
    s.advance(5s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(ManualScheduler, RepeatingTimerFiresExactlyOnItsIntervalAndCancelsFromInside) {
    ManualScheduler s;
    std::vector<double> at;
    // Declared before the timer is made, because the callback cancels it through this variable.
    TimerHandle h;
    h = s.every(0.5s, 0.1s, [&] {
        at.push_back(elapsed(s));
        if (at.size() == 4) h.cancel();
    });
    s.advance(10s);
    EXPECT_EQ(at, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(ManualScheduler, RepeatingTimerSkipsPeriodsMissedInABlockingSleep) {
    ManualScheduler s;
    std::vector<double> at;
    auto h = s.every(1s, 0s, [&] { at.push_back(elapsed(s)); });
    s.blockingSleep(2.5s);
    EXPECT_TRUE(at.empty()); // a blocking sleep runs nothing
    s.advance(1s);
    // The periods at 1 and 2 s passed during the sleep and are made up by a single call at 2.5.
    // The next comes at 3.0, on the original rhythm, not at 3.5.
    EXPECT_EQ(at, (std::vector<double>{2.5, 3.0}));
    h.cancel();
}

TEST(ManualScheduler, ZeroIntervalRepeatingTimerCannotSpin) {
    ManualScheduler s;
    int fired = 0;
    auto h = s.every(0s, 0s, [&] { ++fired; });
    s.runUntilIdle();
    s.advance(0.01s);
    // Ten calls in 0.01 s is one per millisecond. With no lower bound on the interval, time would
    // never get past the timer.
    EXPECT_EQ(fired, 10);
    h.cancel();
}

TEST(ManualScheduler, AdvanceUntilIdleFollowsOneShotTimersOnly) {
    ManualScheduler s;
    int ticks = 0, fired = 0;
    auto repeating = s.every(1s, 0s, [&] { ++ticks; });
    s.after(3s, [&] {
        ++fired;
        s.after(4s, [&] { ++fired; });
    });
    // One-shot timers fire at 3 and 3 + 4 = 7 s, and the repeating one ticks 7 times on the way.
    // It doesn't count as work left, or this call would never end.
    s.advanceUntilIdle();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(ticks, 7);
    EXPECT_DOUBLE_EQ(elapsed(s), 7.0);

    s.after(100s, [&] { ++fired; });
    // The new timer is due at 107 s, so the limit ends the call at 7 + 10 = 17 s with it still
    // waiting.
    s.advanceUntilIdle(10s); // stops at the limit
    EXPECT_EQ(fired, 2);
    EXPECT_DOUBLE_EQ(elapsed(s), 17.0);
    repeating.cancel();
}

TEST(ManualScheduler, BackgroundRunsInlineAndHandsBackThroughTheQueue) {
    ManualScheduler s;
    std::vector<std::string> log;
    runInBackground(
        s,
        [&] {
            log.push_back("work");
            return 42;
        },
        [&](int v) { log.push_back("done " + std::to_string(v)); });
    // The work has already run inside the call, but its result waits in the queue until the
    // scheduler runs.
    EXPECT_EQ(log, (std::vector<std::string>{"work"}));
    s.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"work", "done 42"}));
}

TEST(ManualScheduler, HandlesOutliveTheScheduler) {
    TimerHandle h;
    {
        ManualScheduler s;
        h = s.after(1s, [] {});
    }
    h.cancel(); // no effect, no crash
    EXPECT_FALSE(h.isActive());
}
