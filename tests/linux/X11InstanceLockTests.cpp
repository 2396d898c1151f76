/*
 * Checks that one instance at a time holds the lock on a display, first with several connections
 * inside one process, then with a forked holder that is killed. A refused start also notifies the
 * holder, which hears of it only by pumping its context.
 */
#include "linux/X11InstanceLock.h"
#include "port/ManualScheduler.h"

#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vantory {
namespace {

using testing::PrivateDisplay;
using testing::waitUntil;

// A server that has just written its number may still refuse the first connection.
std::unique_ptr<x11::X11Connection> openWhenReady(const std::string& display) {
    std::unique_ptr<x11::X11Connection> c;
    // If the limit passes without a connection, the result is null.
    testing::waitUntil([&] { return (c = x11::X11Connection::open(display)) != nullptr; });
    return c;
}

// One process's view of the display: its own connection and context.
struct Instance {
    // The context is declared before the lock because the lock is built from it and has to be
    // destroyed first.
    Instance(const std::string& display, Scheduler& scheduler)
        : context(openWhenReady(display), scheduler, DesktopEntryIndex{}), lock(context) {}
    X11Context context;
    X11InstanceLock lock;
};

TEST(X11InstanceLock, TheSecondStartSignalsTheFirstAndTheLockEndsWithItsHolder) {
    // Owning the selection is global to the display: keep it away from other tests.
    PrivateDisplay display(false);
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
    ManualScheduler scheduler;

    auto first = std::make_unique<Instance>(display.name(), scheduler);
    int requests = 0;
    auto subscription = first->lock.onActivationRequest([&] { ++requests; });
    ASSERT_TRUE(first->lock.acquireOrSignal());
    EXPECT_TRUE(first->lock.acquireOrSignal()) << "asking again keeps the lock";

    {
        Instance second(display.name(), scheduler);
        EXPECT_FALSE(second.lock.acquireOrSignal());
    }
    ASSERT_TRUE(waitUntil([&] {
        first->context.pump();
        scheduler.runUntilIdle();
        return requests == 1;
    }));

    first.reset();
    Instance third(display.name(), scheduler);
    EXPECT_TRUE(third.lock.acquireOrSignal());
}

TEST(X11InstanceLock, AKilledHolderLeavesTheLockFree) {
    PrivateDisplay display(false);
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens its own connection after the fork, and pause keeps it holding the lock until
    // the kill, so no destructor releases it.
    if (child == 0) {
        ManualScheduler scheduler;
        Instance holder(display.name(), scheduler);
        const char held = holder.lock.acquireOrSignal() ? '1' : '0';
        (void)!write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char held = 0;
    // Blocks until the child has tried for the lock, so the check below cannot run too early.
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    EXPECT_EQ(held, '1');

    ManualScheduler scheduler;
    {
        Instance while_held(display.name(), scheduler);
        EXPECT_FALSE(while_held.lock.acquireOrSignal());
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    Instance after(display.name(), scheduler);
    // The server may notice the dead connection slightly after waitpid returns, hence the repeated
    // attempts.
    EXPECT_TRUE(waitUntil([&] { return after.lock.acquireOrSignal(); }));
}

} // namespace
} // namespace vantory
