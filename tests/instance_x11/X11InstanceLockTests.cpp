/*
 * Checks that one selection on an X display admits a single holder at a time, and that the lock
 * comes free however the holder ends. Each Instance stands for one program start with its own
 * connection. The first test plays several starts inside one process and passes the activation
 * request by hand; the second needs a real child process, so that it can be killed.
 */
#include "linux/X11InstanceLock.h"
#include "port/ManualScheduler.h"

#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vantory {
namespace {

using testing::waitUntil;

// Xvfb refuses a connection now and then when many come and go (XCB_CONN_ERROR): try again.
std::unique_ptr<x11::X11Connection> openWhenAccepted() {
    std::unique_ptr<x11::X11Connection> c;
    waitUntil([&] { return (c = testing::openTestDisplay()) != nullptr; });
    return c;
}

// One process's view of the test display: its own connection and context, and a selection of
// the test's own, so that tests sharing the display never meet.
struct Instance {
    Instance(Scheduler& scheduler, const std::string& selection)
        : context(openWhenAccepted(), scheduler, DesktopEntryIndex{}), lock(context, selection) {}
    // Declared before the lock, which is built from it, so it is also destroyed after it.
    X11Context context;
    X11InstanceLock lock;
};

TEST(X11InstanceLock, TheSecondStartSignalsTheFirstAndTheLockEndsWithItsHolder) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    const std::string selection = testing::uniqueTitle("instance");
    ManualScheduler scheduler;

    auto first = std::make_unique<Instance>(scheduler, selection);
    int requests = 0;
    auto subscription = first->lock.onActivationRequest([&] { ++requests; });
    ASSERT_TRUE(first->lock.acquireOrSignal());
    EXPECT_TRUE(first->lock.acquireOrSignal()) << "asking again keeps the lock";

    {
        // Gone before the first pumps its events, so the request must outlast its sender.
        Instance second(scheduler, selection);
        EXPECT_FALSE(second.lock.acquireOrSignal());
    }
    ASSERT_TRUE(waitUntil([&] {
        first->context.pump();
        scheduler.runUntilIdle();
        return requests == 1;
    }));

    first.reset();
    Instance third(scheduler, selection);
    EXPECT_TRUE(third.lock.acquireOrSignal());
}

TEST(X11InstanceLock, AKilledHolderLeavesTheLockFree) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    const std::string selection = testing::uniqueTitle("instance");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Forked before the parent opens its connection below, so that the two do not share one X
    // socket.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ManualScheduler scheduler;
        Instance holder(scheduler, selection);
        const char held = holder.lock.acquireOrSignal() ? '1' : '0';
        (void)!write(ready[1], &held, 1);
        // Keeps the holder alive until the kill.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, read returns 0 instead of blocking forever if the child
    // dies before it writes.
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    EXPECT_EQ(held, '1');

    ManualScheduler scheduler;
    {
        Instance whileHeld(scheduler, selection);
        EXPECT_FALSE(whileHeld.lock.acquireOrSignal());
    }
    // SIGKILL runs no destructors, so the lock can only come free through the X server closing the
    // dead client's connection.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    Instance after(scheduler, selection);
    // The server notices the lost connection in its own time, hence the repeated tries.
    EXPECT_TRUE(waitUntil([&] { return after.lock.acquireOrSignal(); }));
}

} // namespace
} // namespace vantory
