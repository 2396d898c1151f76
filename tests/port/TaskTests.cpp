/*
 * Runs coroutine tasks on a scheduler whose clock moves only when a test advances it, so wake-up
 * times can be compared exactly. Spawning only queues a task; the test then advances or drains the
 * scheduler and compares the time-stamped lines the bodies wrote to a log. The scheduler is
 * declared before the log and before whatever the bodies capture by reference, and all of these
 * must outlive the tasks. The later tests cancel, abandon or stop tasks at each kind of wait
 * (sleep, callback, background work, child task) and check that frames are freed and late results
 * are ignored.
 */
#include "port/ManualScheduler.h"
#include "port/Task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vantory;
using namespace std::chrono_literals;

namespace {

double elapsed(const Scheduler& s) {
    return Seconds(s.monotonicNow() - MonotonicTime{}).count();
}

// Stamps each line with the virtual time, cut to two decimals and not rounded: 1.5 prints as
// "1.500000", and keeping three characters from the point gives "1.50". The clock is held by
// reference, so the scheduler must outlive the log.
struct Log {
    const Scheduler& clock;
    std::vector<std::string> lines;
    void operator()(const std::string& what) {
        auto t = std::to_string(elapsed(clock));
        lines.push_back(what + "@" + t.substr(0, t.find('.') + 3));
    }
};

using Lines = std::vector<std::string>;

// Sets a flag when destroyed, to see a frame's locals go.
struct Sentinel {
    // Shared with the test, so the flag can still be read once the frame that held the sentinel is
    // gone.
    std::shared_ptr<bool> destroyed;
    ~Sentinel() {
        if (destroyed) *destroyed = true;
    }
};

// The name is taken by value because the body first runs after the spawning statement has ended; a
// reference to a temporary string would dangle by then. The log is a reference and must outlive
// the task.
Task<void> sleeper(Log& log, std::string name, Seconds first, Seconds second) {
    log(name + " start");
    co_await sleep(first);
    log(name + " woke");
    co_await sleep(second);
    log(name + " end");
}

} // namespace

TEST(Task, SleepsAndTimersFireInVirtualTimeOrder) {
    ManualScheduler s;
    Log log{s, {}};
    // Task a sleeps from 0 to 1 and then to 3; b sleeps from 0 to 1.5 and then to 2. So b starts
    // second but ends first.
    spawnDetached(s, sleeper(log, "a", 1s, 2s));
    spawnDetached(s, sleeper(log, "b", 1.5s, 0.5s));
    // Made before the tasks first run, so it goes ahead of a's sleep that ends at the same time.
    s.after(1s, [&] { log("timer"); });
    EXPECT_TRUE(log.lines.empty()); // spawning posts; nothing runs inside spawn
    s.advance(10s);
    EXPECT_EQ(log.lines, (Lines{"a start@0.00", "b start@0.00", "timer@1.00", "a woke@1.00",
                                "b woke@1.50", "b end@2.00", "a end@3.00"}));
    EXPECT_EQ(s.pendingTimers(), 0u);
}

namespace {

// The quarter second makes each call show on the clock, so the caller's time stamp tells how many
// of these ran one after another.
Task<int> twice(int x) {
    co_await sleep(0.25s);
    co_return 2 * x;
}

// The result can only be moved, so this also checks that a task hands its value over without a
// copy.
Task<std::unique_ptr<int>> boxed(int x) {
    co_return std::make_unique<int>(co_await twice(x));
}

Task<int> failing() {
    co_await sleep(0.1s);
    throw std::runtime_error("boom");
}

Task<std::vector<int>> doubledAndSame(int x) {
    const int doubled = co_await twice(x);
    co_return std::vector<int>{doubled, x};
}

// With x = 3, a becomes 6 at 0.25 and b holds 12 at 0.50. The child in the loop gets 6 and returns
// {12, 6} at 0.75, so a ends as 6 + 12 + 6 = 24 and the logged sum is 24 + 12 = 36. The failing
// child then sleeps 0.1 more, and its exception comes out of the co_await at 0.85.
Task<std::string> sumThenFail(Log& log) {
    int a = co_await twice(3);
    auto b = co_await boxed(a);
    for (int v : co_await doubledAndSame(a))
        a += v; // the range outlives the child's frame
    log("sum " + std::to_string(a + *b));
    try {
        co_await failing();
    } catch (const std::runtime_error& e) {
        co_return e.what();
    }
    co_return "no error";
}

// Each child returns without ever suspending, so the parent goes on straight from the child's end.
// If that nested one call inside another, a large n would use up the stack.
Task<int> countDown(int n) {
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += co_await [](int v) -> Task<int> { co_return v; }(1);
    co_return total;
}

} // namespace

TEST(Task, NestedTasksReturnValuesAndPropagateExceptions) {
    ManualScheduler s;
    Log log{s, {}};
    std::string outcome;
    // The closure is a named local on purpose: a coroutine lambda reads its captures through the
    // closure object, which must live until the task ends. Where a lambda is called as a temporary
    // in these tests, it captures nothing and takes its data as parameters, which are kept in the
    // frame.
    auto body = [&]() -> Task<void> { outcome = co_await sumThenFail(log); };
    spawnDetached(s, body());
    s.advanceUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"sum 36@0.75"}));
    EXPECT_EQ(outcome, "boom");
    EXPECT_DOUBLE_EQ(elapsed(s), 0.85);
}

// The count is high enough that even a small amount of stack left behind by each child would
// overflow it.
TEST(Task, ChildrenThatFinishAtOnceDoNotGrowTheStack) {
    ManualScheduler s;
    int total = 0;
    auto body = [&]() -> Task<void> { total = co_await countDown(200000); };
    spawnDetached(s, body());
    s.runUntilIdle();
    EXPECT_EQ(total, 200000);
}

namespace {

// A cancelled sleep returns early but normally and throws nothing. The task has to ask for the
// cancellation itself and leave; without the check it would carry on.
Task<void> sleepThenCheck(Log& log, Seconds d) {
    co_await sleep(d);
    log("after sleep");
    if (bool stop = co_await cancelled(); stop) {
        log("stopped");
        co_return;
    }
    log("carried on");
}

} // namespace

// The cancel comes at 1s, with 4s of the sleep left. runUntilIdle does not move the clock, so both
// lines carry 1.00, and the count of zero timers shows that the sleep's own timer went too.
TEST(Task, CancellationCutsASleepShortAndTheCheckEndsTheTask) {
    ManualScheduler s;
    Log log{s, {}};
    auto handle = spawn(s, sleepThenCheck(log, 5s));
    s.advance(1s);
    EXPECT_FALSE(handle.isDone());
    handle.cancel();
    EXPECT_TRUE(log.lines.empty()); // the wake-up goes through the queue, not inside cancel()
    EXPECT_TRUE(handle.isCancelled());
    s.runUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"after sleep@1.00", "stopped@1.00"}));
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(s.pendingTimers(), 0u);
    handle.cancel(); // again, after the end: nothing
}

// Cancelling a task that is still queued does not remove it from the queue. The body starts as
// usual, so code ahead of the first check runs even in a task cancelled at once.
TEST(Task, CancelBeforeStartStillRunsTheBodyUpToTheCheck) {
    ManualScheduler s;
    Log log{s, {}};
    auto handle = spawn(s, sleepThenCheck(log, 5s));
    handle.cancel();
    s.runUntilIdle(); // the sleep returns at once
    EXPECT_EQ(log.lines, (Lines{"after sleep@0.00", "stopped@0.00"}));
    EXPECT_TRUE(handle.isDone());
}

// At 2s the child has 1s left of its first sleep. After the cancel, that rest, the child's second
// 3s and the parent's 10s all take no time. The half second advanced afterwards is shorter than
// any of them, so a sleep that still waited would leave its line out of the log.
TEST(Task, CancellationReachesASleepingChildAndLaterSleepsReturnAtOnce) {
    ManualScheduler s;
    Log log{s, {}};
    auto body = [&]() -> Task<void> {
        co_await sleeper(log, "child", 3s, 3s); // both sleeps cut short, the child runs on
        co_await sleep(10s);
        const bool stop = co_await cancelled();
        log(stop ? "parent sees cancel" : "parent missed it");
    };
    auto handle = spawn(s, body());
    s.advance(2s);
    handle.cancel();
    s.advance(0.5s);
    EXPECT_EQ(log.lines, (Lines{"child start@0.00", "child woke@2.00", "child end@2.00",
                                "parent sees cancel@2.00"}));
    EXPECT_TRUE(handle.isDone());
}

// The handle only observes and cancels; it does not own the task, which goes on to its end with
// cancelled() giving false.
TEST(Task, DroppingTheHandleDoesNotCancel) {
    ManualScheduler s;
    Log log{s, {}};
    spawn(s, sleepThenCheck(log, 1s)); // handle discarded at once
    s.advance(1s);
    EXPECT_EQ(log.lines, (Lines{"after sleep@1.00", "carried on@1.00"}));
}

// The clock is moved 4s before the spawn, so start + 5s shows that the task reads this scheduler's
// running time and not a clock of its own: 4s plus its 1s sleep.
TEST(Task, CurrentSchedulerGivesTheTaskItsClock) {
    ManualScheduler s;
    s.advance(4s);
    WallTime seen{};
    auto body = [&]() -> Task<void> {
        Scheduler& sched = co_await currentScheduler();
        co_await sleep(1s);
        seen = sched.wallNow();
    };
    spawnDetached(s, body());
    s.advanceUntilIdle();
    EXPECT_EQ(seen, ManualScheduler::defaultWallStart() + 5s);
}

// The first call to resume decides the value, whether it comes while the operation is being
// started or later from outside. For a type the result is an optional, for void a bool, and an
// empty or false one means that no call came.
TEST(Task, AwaitCallbackResumesOnTheQueueWhetherCalledInlineOrLater) {
    ManualScheduler s;
    Log log{s, {}};
    std::function<void(std::string)> pending;
    std::function<void()> pendingVoid;
    auto body = [&]() -> Task<void> {
        auto inlineValue = co_await awaitCallback<int>([](const std::function<void(int)>& resume) {
            resume(7);
            resume(8); // a second call is ignored
        });
        log("inline " + std::to_string(inlineValue.value_or(-1)));
        auto later = co_await awaitCallback<std::string>(
            [&](std::function<void(std::string)> resume) { pending = std::move(resume); });
        log("later " + later.value_or("none"));
        const bool came = co_await awaitCallback<void>(
            [&](std::function<void()> resume) { pendingVoid = std::move(resume); });
        log(came ? "void" : "void none");
    };
    spawnDetached(s, body());
    s.runUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"inline 7@0.00"}));
    ASSERT_TRUE(pending);
    s.advance(2s);
    // Both calls come before the queue runs, so "y" finds the wait already answered, though the
    // task has not resumed yet. The log must show "x".
    pending("x");
    pending("y");
    EXPECT_EQ(log.lines.size(), 1u); // not resumed inside the callback
    s.runUntilIdle();
    ASSERT_TRUE(pendingVoid);
    pendingVoid();
    s.runUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"inline 7@0.00", "later x@2.00", "void@2.00"}));
}

// An exception thrown by the work is carried back and thrown again at the co_await, where the task
// can catch it like one from a child.
TEST(Task, BackgroundWorkHandsItsResultBackOnTheQueue) {
    ManualScheduler s;
    Log log{s, {}};
    auto body = [&]() -> Task<void> {
        auto v = co_await background([] { return 6 * 7; });
        log("got " + std::to_string(v.value_or(-1)));
        try {
            // The return type is written out because a body that only throws would be deduced as
            // void, and the other form of background would be used.
            co_await background([]() -> int { throw std::runtime_error("scan failed"); });
        } catch (const std::runtime_error& e) {
            log(e.what());
        }
    };
    spawnDetached(s, body());
    s.runUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"got 42@0.00", "scan failed@0.00"}));
}

// Two ways a wait can never end: the scheduler is destroyed while a task sleeps, and an operation
// drops its resume function without calling it. Both must destroy the frame. The flags and the
// handle are declared outside the block so they can be checked after the scheduler is gone.
TEST(Task, AbandonedTasksAreFreed) {
    auto sleeping = std::make_shared<bool>(false);
    auto waiting = std::make_shared<bool>(false);
    TaskHandle sleepingHandle;
    {
        ManualScheduler s;
        sleepingHandle = spawn(s, [](std::shared_ptr<bool> flag) -> Task<void> {
            // The sentinel is in the parent while the child does the sleeping, so the flag is set
            // only if the whole chain of waiting frames is freed, not just the innermost one.
            Sentinel local{flag};
            co_await [](std::shared_ptr<bool>) -> Task<void> { co_await sleep(60s); }(flag);
        }(sleeping));
        std::function<void(int)> dropped;
        spawnDetached(s,
                      [](std::shared_ptr<bool> flag, std::function<void(int)>& out) -> Task<void> {
                          Sentinel local{flag};
                          co_await awaitCallback<int>(
                              [&](std::function<void(int)> r) { out = std::move(r); });
                      }(waiting, dropped));
        s.advance(1s);
        EXPECT_FALSE(*sleeping);
        EXPECT_FALSE(sleepingHandle.isDone());
        // This drops the last copy of the resume function. The frame goes at that moment, with no
        // run of the queue in between.
        dropped = nullptr; // the operation gave up without calling back
        EXPECT_TRUE(*waiting);
    } // the scheduler goes with a task asleep
    EXPECT_TRUE(*sleeping);
    EXPECT_TRUE(sleepingHandle.isDone());
    sleepingHandle.cancel(); // harmless
}

TEST(Task, AwaitingOutsideASpawnedTaskIsAnError) {
    // A child awaited by hand, without spawn, has no scheduler: the sleep throws into it.
    std::string error;
    auto body = [&]() -> Task<void> {
        try {
            co_await sleep(1s);
        } catch (const std::logic_error& e) {
            error = e.what();
        }
    };
    // A task does not start by itself, so the raw handle is resumed by hand. After release() the
    // test owns the frame: it stays suspended at its end, where done() may be asked, until
    // destroy() frees it.
    auto h = body().release();
    h.resume();
    EXPECT_TRUE(h.done());
    h.destroy();
    EXPECT_FALSE(error.empty());
}

TEST(TaskDeathTest, AnExceptionEscapingASpawnedTaskEndsTheProgram) {
    // The threadsafe style runs the test program again for the child process instead of going on
    // from a plain fork. The scheduler and the task are made inside the death statement, so they
    // live and die in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ManualScheduler s;
            spawnDetached(s, []() -> Task<void> {
                co_await sleep(1s);
                throw std::runtime_error("unhandled");
            }());
            s.advance(1s);
        },
        "exception escaped a spawned task");
}

namespace {

// Keeps background jobs until the test runs them, as a worker pool that is still busy would.
class HeldBackgroundScheduler : public ManualScheduler {
public:
    // The work returns a second function that delivers its result. Only the work is held back
    // here; finishJobs runs it and posts what it returns, so the result arrives when the queue
    // next runs.
    void background(std::function<std::function<void()>()> work) override {
        jobs.push_back(std::move(work));
    }
    void finishJobs() {
        // The list is emptied before the loop, so a job that asks for more background work adds to
        // a fresh list and not to the one being walked.
        for (auto& job : std::exchange(jobs, {}))
            post(job());
    }
    std::vector<std::function<std::function<void()>()>> jobs;
};

} // namespace

TEST(Task, CancellationEndsCallbackAndBackgroundWaitsWithNoValue) {
    HeldBackgroundScheduler s;
    Log log{s, {}};
    std::function<void(int)> pending;
    std::function<void()> pendingVoid;
    int workRuns = 0;
    auto body = [&]() -> Task<void> {
        auto value = co_await awaitCallback<int>(
            [&](std::function<void(int)> resume) { pending = std::move(resume); });
        log(value ? "value" : "no value");
        // Already cancelled: neither the operation nor the work starts; both return at once.
        const bool came = co_await awaitCallback<void>(
            [&](std::function<void()> resume) { pendingVoid = std::move(resume); });
        log(came ? "void came" : "void cut");
        auto result = co_await background([&] { return ++workRuns; });
        log(result ? "work done" : "work skipped");
    };
    auto handle = spawn(s, body());
    s.advance(1s);
    ASSERT_TRUE(pending);
    handle.cancel();
    s.runUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"no value@1.00", "void cut@1.00", "work skipped@1.00"}));
    EXPECT_TRUE(handle.isDone());
    EXPECT_FALSE(pendingVoid);
    EXPECT_EQ(workRuns, 0);
    pending(5); // the operation ends late: ignored, the frame is long gone
    s.runUntilIdle();
    EXPECT_EQ(log.lines.size(), 3u);
}

// The vector is shared because the work may outlive the frame that made it: finishJobs reads its
// size after the task has ended, through the closure's own pointer. The second work never starts,
// so its exception is never thrown and the void form gives false.
TEST(Task, CancellationEndsABackgroundWaitWhileTheWorkStillRuns) {
    HeldBackgroundScheduler s;
    Log log{s, {}};
    auto handle = spawn(s, [](Log& log) -> Task<void> {
        auto big = std::make_shared<std::vector<int>>(1000, 1);
        auto count = [big] { return big->size(); };
        auto sum = co_await background(count);
        log(sum ? "sum" : "cut short");
        try {
            const bool ran =
                co_await background([]() -> void { throw std::runtime_error("lost"); });
            log(ran ? "ran" : "not run");
        } catch (const std::exception& e) {
            log(e.what());
        }
    }(log));
    s.runUntilIdle();
    ASSERT_EQ(s.jobs.size(), 1u);
    handle.cancel();
    s.runUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"cut short@0.00", "not run@0.00"}));
    EXPECT_TRUE(handle.isDone());
    s.finishJobs(); // the work ends after its task: its result is dropped on the main queue
    s.runUntilIdle();
    EXPECT_EQ(log.lines.size(), 2u);
}

// Parent and child are cancelled together: the token the child took before its sleep reports the
// cancel made later through the parent's handle. The parent's own callback is registered first and
// logs first.
TEST(Task, ATaskReadsItsOwnCancellationToken) {
    ManualScheduler s;
    Log log{s, {}};
    auto body = [&]() -> Task<void> {
        CancellationToken token = co_await currentToken();
        token.onCancel([&] { log("wake-up"); });
        co_await [](Log& log) -> Task<void> {
            CancellationToken mine = co_await currentToken();
            co_await sleep(5s);
            log(mine.isCancelled() ? "child sees it" : "child missed it");
        }(log);
    };
    auto handle = spawn(s, body());
    s.advance(1s);
    handle.cancel();
    s.runUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"wake-up@1.00", "child sees it@1.00"}));
}

namespace {

// A component with member coroutines on itself; the test deletes it while they wait.
struct Owner {
    Owner(Scheduler& s, Log& l, std::shared_ptr<bool> gone)
        : scheduler(s), log(l), localsGone(std::move(gone)) {}
    Scheduler& scheduler;
    Log& log;
    std::shared_ptr<bool> localsGone;
    std::function<void(int)> pending;
    std::string name = "owner";
    // Must stay the last member. Members are destroyed in reverse order, so the scope destroys the
    // waiting frames while the name, the log and the flag they use are still there.
    TaskScope tasks;

    Task<void> sleeper() {
        Sentinel local{localsGone};
        co_await sleep(10s);
        log(name + " woke"); // would read a freed owner
    }
    Task<void> caller() {
        auto v = co_await awaitCallback<int>(
            [this](std::function<void(int)> resume) { pending = std::move(resume); });
        log(name + " got " + std::to_string(v.value_or(-1)));
    }
    Task<void> worker() {
        auto v = co_await background([] { return 1; });
        log(name + " worked " + std::to_string(v.value_or(-1)));
    }
    Task<void> parent() {
        co_await sleeper();
        log(name + " parent");
    }
    // Leaves one task at each kind of wait: a timer, a callback, background work and a child that
    // sleeps.
    void start() {
        tasks.spawn(scheduler, sleeper());
        tasks.spawn(scheduler, caller());
        tasks.spawn(scheduler, worker());
        tasks.spawn(scheduler, parent());
    }
};

} // namespace

TEST(TaskScope, StoppingTheOwnerDestroysItsTasksWhereTheyWaitAndNoneResumes) {
    HeldBackgroundScheduler s;
    Log log{s, {}};
    auto gone = std::make_shared<bool>(false);
    auto owner = std::make_unique<Owner>(s, log, gone);
    owner->start();
    s.advance(1s);
    ASSERT_TRUE(owner->tasks.isBusy());
    // A copy, because the member goes with the owner. It stands for an outside operation that
    // still holds its resume function and calls it too late.
    auto late = owner->pending;
    owner.reset();      // the destructor stops the scope
    EXPECT_TRUE(*gone); // the locals went with the frames, at once
    late(3);
    s.finishJobs();
    // Goes past the 10s sleeps, so a sleeper that had survived would wake here and log.
    s.advance(20s);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(s.pendingTimers(), 0u);
}

// A running frame cannot be destroyed under its own feet, so stop() lets the task go on to its
// next co_await and ends it there. The callback offered there answers at once, and still the task
// must not resume.
TEST(TaskScope, ATaskThatStopsItsOwnScopeEndsAtItsNextWaitAndTheScopeServesAgain) {
    ManualScheduler s;
    Log log{s, {}};
    TaskScope scope;
    auto gone = std::make_shared<bool>(false);
    auto handle =
        scope.spawn(s, [](TaskScope& scope, Log& log, std::shared_ptr<bool> flag) -> Task<void> {
            Sentinel local{flag};
            scope.stop();
            log("runs on to its wait");
            co_await awaitCallback<void>([](std::function<void()> resume) { resume(); });
            log("resumed after stop");
        }(scope, log, gone));
    s.runUntilIdle();
    EXPECT_EQ(log.lines, (Lines{"runs on to its wait@0.00"}));
    EXPECT_TRUE(*gone);
    EXPECT_TRUE(handle.isDone());
    EXPECT_FALSE(scope.isBusy());

    // Stopping is not final: the same scope takes a new task, which sleeps its full second and is
    // not treated as cancelled.
    auto again = scope.spawn(s, [](Log& log) -> Task<void> {
        co_await sleep(1s);
        log("second");
    }(log));
    s.advance(1s);
    EXPECT_EQ(log.lines.back(), "second@1.00");
    EXPECT_TRUE(again.isDone());
}
