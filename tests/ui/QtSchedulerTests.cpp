#include "port/Task.h"
#include "ui/QtScheduler.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vantory;
using namespace std::chrono_literals;

namespace {

class QtSchedulerTest : public ::testing::Test {
protected:
    // Other tests in this program may already have made an application; use theirs then.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance()) return;
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    // Runs the event loop until done() holds; the long limit only stops a broken test from
    // hanging, it is not a timing check.
    template <typename Pred> static bool runUntil(Pred done) {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    static QCoreApplication* app_;
};

QCoreApplication* QtSchedulerTest::app_ = nullptr;

} // namespace

TEST_F(QtSchedulerTest, PostsAndTimersRunOnTheLoopInOrder) {
    QtScheduler s;
    std::vector<std::string> log;
    s.after(0.03s, [&] { log.push_back("late timer"); });
    s.after(0.001s, [&] { log.push_back("early timer"); });
    auto cancelled = s.after(0.005s, [&] { log.push_back("cancelled timer"); });
    s.post([&] { log.push_back("post 1"); });
    s.post([&] { log.push_back("post 2"); });
    cancelled.cancel();
    EXPECT_TRUE(log.empty()); // nothing runs until the loop does
    ASSERT_TRUE(runUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"post 1", "post 2", "early timer", "late timer"}));
}

TEST_F(QtSchedulerTest, IdleWorkRunsAPieceAPassInOrderAndTimersDueMeanwhileComeBetween) {
    QtScheduler s;
    std::vector<std::string> log;
    s.idle([&] {
        log.push_back("idle 1");
        s.idle([&] { log.push_back("idle 3, queued by idle 1"); });
    });
    auto cancelled = s.idle([&] { log.push_back("cancelled"); });
    s.idle([&] { log.push_back("idle 2"); });
    // Made after the idle work, due at once: as zero timers, all of it would run in one pass.
    s.after(0s, [&] { log.push_back("timer"); });
    cancelled.cancel();
    ASSERT_TRUE(runUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log,
              (std::vector<std::string>{"idle 1", "timer", "idle 2", "idle 3, queued by idle 1"}));
}

TEST_F(QtSchedulerTest, RepeatingTimersCancelFromInsideTheirCallback) {
    for (Seconds tolerance : {Seconds{0}, Seconds{0.005}}) { // precise, then coarse
        QtScheduler s;
        int fired = 0;
        TimerHandle h;
        h = s.every(0.005s, tolerance, [&] {
            if (++fired == 3) h.cancel();
        });
        ASSERT_TRUE(runUntil([&] { return fired == 3; }));
        bool later = false;
        s.after(0.03s, [&] { later = true; });
        ASSERT_TRUE(runUntil([&] { return later; }));
        EXPECT_EQ(fired, 3);
    }
}

TEST_F(QtSchedulerTest, BackgroundWorkRunsOffTheMainThreadAndHandsBack) {
    QtScheduler s;
    EXPECT_TRUE(s.isMainThread());
    bool workOnMain = true, doneOnMain = false;
    int result = 0;
    runInBackground(
        s,
        [&] {
            workOnMain = s.isMainThread();
            return 42;
        },
        [&](int v) {
            doneOnMain = s.isMainThread();
            result = v;
        });
    ASSERT_TRUE(runUntil([&] { return result != 0; }));
    EXPECT_FALSE(workOnMain);
    EXPECT_TRUE(doneOnMain);
}

TEST_F(QtSchedulerTest, TasksSleepAndAwaitCallbacksFromOtherThreads) {
    QtScheduler s;
    std::vector<std::string> log;
    std::thread worker;
    auto body = [&]() -> Task<void> {
        const auto start = s.monotonicNow();
        co_await sleep(0.01s);
        log.push_back(s.monotonicNow() - start >= 10ms ? "slept" : "woke early");
        const auto v = co_await awaitCallback<int>([&](std::function<void(int)> resume) {
            worker = std::thread([resume] { resume(7); });
        });
        log.push_back(s.isMainThread() ? "resumed on main " + std::to_string(v.value_or(-1))
                                       : "wrong thread");
        const auto w = co_await background([] { return 5; });
        log.push_back("background " + std::to_string(w.value_or(-1)));
    };
    auto handle = spawn(s, body());
    ASSERT_TRUE(runUntil([&] { return handle.isDone(); }));
    worker.join();
    EXPECT_EQ(log, (std::vector<std::string>{"slept", "resumed on main 7", "background 5"}));
}

TEST_F(QtSchedulerTest, CancellingEndsABackgroundWaitWhileTheWorkerStillRuns) {
    QtScheduler s;
    std::vector<std::string> log;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto work = [released, started, owned = std::make_shared<int>(5)] {
        *started = true;
        released.wait();
        return *owned;
    };
    auto body = [&]() -> Task<void> {
        const auto v = co_await background(work);
        log.push_back(v ? "value" : "cut short");
    };
    auto handle = spawn(s, body());
    ASSERT_TRUE(runUntil([&] { return started->load(); }));
    handle.cancel();
    ASSERT_TRUE(runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"cut short"}));
    release.set_value(); // the work ends after its task; its result is dropped
}

TEST_F(QtSchedulerTest, DestroyingTheSchedulerFreesASleepingTask) {
    auto freed = std::make_shared<bool>(false);
    struct Flag {
        std::shared_ptr<bool> f;
        ~Flag() { *f = true; }
    };
    TaskHandle handle;
    {
        QtScheduler s;
        handle = spawn(s, [](std::shared_ptr<bool> f) -> Task<void> {
            Flag local{std::move(f)};
            co_await sleep(3600s);
        }(freed));
        bool started = false;
        s.post([&] { started = true; });
        ASSERT_TRUE(runUntil([&] { return started; }));
        EXPECT_FALSE(*freed);
    }
    EXPECT_TRUE(*freed);
    EXPECT_TRUE(handle.isDone());
}

// Work that leaves caches on the thread it ran on (a painting's font engines and glyphs) runs,
// one piece after the other, on a thread that ends once no such work is left: what it left there
// is freed then, not kept by a pool's thread until the program ends.
TEST_F(QtSchedulerTest, IsolatedWorkRunsInOrderOnAThreadThatEndsWithIt) {
    static std::atomic<int> cachesFreed{0};
    struct Cache {
        ~Cache() { ++cachesFreed; }
    };
    cachesFreed = 0;
    QtScheduler s;
    std::vector<std::string> log;
    bool workOnMain = false;
    for (const std::string piece : {"first", "second"})
        s.isolatedBackground([&, piece] {
            thread_local Cache cache;
            (void)cache;
            workOnMain = workOnMain || s.isMainThread();
            return std::function<void()>([&, piece] { log.push_back(piece); });
        });
    ASSERT_TRUE(runUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(workOnMain);
    // Without joining: the thread ends by itself.
    EXPECT_TRUE(runUntil([&] { return cachesFreed >= 1; }));
}

// The program's end waits a bounded while: work stuck in a read that never returns is left
// running, and the join says so, instead of waiting for it for ever; work that ends is joined.
TEST_F(QtSchedulerTest, JoiningAtTheEndLeavesWorkThatNeverReturnsBehind) {
    using Start = void (QtScheduler::*)(std::function<std::function<void()>()>);
    for (const Start start : {&QtScheduler::background, &QtScheduler::urgentBackground,
                              &QtScheduler::isolatedBackground}) {
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        std::atomic<bool> readReturned{false};
        {
            QtScheduler s;
            (s.*start)([&] {
                char byte = 0;
                [[maybe_unused]] auto n = ::read(pipe[0], &byte, 1);
                readReturned = true;
                return std::function<void()>{};
            });
            s.background([] { return std::function<void()>{}; });
            EXPECT_FALSE(s.joinBackground(200ms));
            EXPECT_FALSE(readReturned);
            // Once the read returns the work ends, and the join sees it done.
            ASSERT_EQ(::write(pipe[1], "x", 1), 1);
            EXPECT_TRUE(s.joinBackground(10s));
            EXPECT_TRUE(readReturned);
        }
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
}

// A descriptor is watched once: the notice comes when it turns readable, and not again until
// asked again, however long it stays readable; a cancelled watch tells nothing.
TEST_F(QtSchedulerTest, AReadableDescriptorIsToldOnceAndACancelledWatchNever) {
    QtScheduler s;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    int told = 0;
    auto watch = s.whenReadable(fds[0], [&] { ++told; });
    ASSERT_TRUE(watch.isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    ASSERT_TRUE(runUntil([&] { return told == 1; }));
    // Still unread: the loop turns without a second notice.
    bool turned = false;
    s.after(0.05s, [&] { turned = true; });
    ASSERT_TRUE(runUntil([&] { return turned; }));
    EXPECT_EQ(told, 1);
    // Asked again while readable: told at once.
    s.whenReadable(fds[0], [&] { ++told; });
    ASSERT_TRUE(runUntil([&] { return told == 2; }));
    // Cancelled before the loop turns.
    s.whenReadable(fds[0], [&] { ++told; }).cancel();
    turned = false;
    s.after(0.05s, [&] { turned = true; });
    ASSERT_TRUE(runUntil([&] { return turned; }));
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(s.whenReadable(-1, [] {}).isActive());
    ::close(fds[0]);
    ::close(fds[1]);
}

// The watch for a set wall clock is a timer the kernel holds: nothing wakes the loop until the
// clock is set, and a cancelled watch gives its descriptor back.
TEST_F(QtSchedulerTest, AWallClockWatchTellsNothingUntilTheClockIsSetAndLetsGoWhenCancelled) {
    QtScheduler s;
    auto openDescriptors = [] {
        int n = 0;
        for (int fd = 0; fd < 1024; ++fd)
            n += ::fcntl(fd, F_GETFD) != -1;
        return n;
    };
    const int before = openDescriptors();
    int told = 0;
    auto watch = s.whenWallClockSet([&] { ++told; });
    ASSERT_TRUE(watch.isActive());
    EXPECT_EQ(openDescriptors(), before + 1);
    bool turned = false;
    s.after(0.05s, [&] { turned = true; });
    ASSERT_TRUE(runUntil([&] { return turned; }));
    EXPECT_EQ(told, 0);
    watch.cancel();
    watch.cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openDescriptors(), before);
}
