/*
 * Runs real child processes through PosixProcesses and checks what becomes of their exit statuses.
 * A child from spawn gives a pid, and waitForExit trades that pid for its status once, or gives
 * nullopt when the time runs out. Children are reaped even if nobody waits, so the tests also
 * watch the count of kept statuses and, for spawnDetached, the count of those still running. Each
 * test makes its own PosixProcesses, so no counts carry over between them.
 */
#include "linux/PosixProcesses.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace vantory {
namespace {

struct ExitCase {
    const char* name;
    std::string executable;
    std::vector<std::string> arguments;
    // The exit code with false, or the signal number with true when a signal ended the child.
    ExitStatus expected;
};

TEST(PosixProcesses, ReportsExitStatusOfChildren) {
    // Bare names such as "false" and "test" need a search of PATH; the others are full paths. In
    // "spaces kept", test compares "a b" with "a" and exits with 1; split at the space it would
    // get four arguments and fail differently.
    const ExitCase cases[] = {
        {"success", "/bin/true", {}, {0, false}},
        {"failure", "false", {}, {1, false}},
        {"exit code", "/bin/sh", {"-c", "exit 3"}, {3, false}},
        {"killed", "/bin/sh", {"-c", "kill -9 $$"}, {SIGKILL, true}},
        // Arguments reach the program as they stand: no shell splits or interprets them.
        {"argv untouched", "test", {"a; exit 5", "=", "a; exit 5"}, {0, false}},
        {"spaces kept", "test", {"a b", "=", "a"}, {1, false}},
    };
    PosixProcesses processes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pid = processes.spawn(c.executable, c.arguments, {.nullStdio = true});
        ASSERT_TRUE(pid);
        EXPECT_EQ(processes.waitForExit(*pid, Seconds(10)), c.expected);
        // The status is handed out once; the pid is no child of ours any more.
        EXPECT_EQ(processes.waitForExit(*pid, Seconds(0)), std::nullopt);
    }
}

// Reaped: the zombie is gone (a pid could be reused meanwhile, but not this quickly).
void waitUntilReaped(Pid pid) {
    // Signal 0 delivers nothing and only asks whether the pid exists, which a zombie still does.
    testing::waitUntil([&] { return ::kill(pid, 0) != 0; });
}

TEST(PosixProcesses, StatusesNobodyWaitsForDoNotPileUp) {
    PosixProcesses processes({.keptStatuses = 3, .poll = {}});
    std::vector<Pid> pids;
    for (int code = 0; code < 6; ++code) {
        auto pid = processes.spawn("/bin/sh", {"-c", "exit " + std::to_string(code)});
        ASSERT_TRUE(pid);
        // Waiting here makes the children end in the order they were spawned, so it is certain
        // which statuses are oldest.
        waitUntilReaped(*pid);
        pids.push_back(*pid);
    }
    EXPECT_EQ(processes.keptStatusCount(), 3u);
    EXPECT_EQ(processes.waitForExit(pids[0], Seconds(0)), std::nullopt); // the oldest went
    EXPECT_EQ(processes.waitForExit(pids[5], Seconds(0)), (ExitStatus{5, false}));
    // Of codes 0 to 5 the last three were kept; taking 5 leaves 3 and 4.
    EXPECT_EQ(processes.keptStatusCount(), 2u);
}

TEST(PosixProcesses, AReaperWhosePollFailsSaysSoOnceAndStillReaps) {
    ::testing::internal::CaptureStderr();
    {
        // Every poll fails with ENOMEM, so reaping has to work without it, for waited and detached
        // children alike.
        PosixProcesses processes({.keptStatuses = 256, .poll = [](pollfd*, unsigned long, int) {
                                      errno = ENOMEM;
                                      return -1;
                                  }});
        for (int code : {4, 5}) {
            auto pid = processes.spawn("/bin/sh", {"-c", "exit " + std::to_string(code)});
            ASSERT_TRUE(pid);
            EXPECT_EQ(processes.waitForExit(*pid, Seconds(10)), (ExitStatus{code, false}));
        }
        ASSERT_TRUE(processes.spawnDetached("/bin/true", {}));
        EXPECT_TRUE(testing::waitUntil([&] { return processes.runningDetachedCount() == 0; }));
    }
    // Read after the inner block, so that output from the destructor counts too.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(std::strerror(ENOMEM)), std::string::npos) << said;
}

TEST(PosixProcesses, MissingExecutableDoesNotStart) {
    PosixProcesses processes;
    EXPECT_EQ(processes.spawn("/nonexistent/program", {}), std::nullopt);
    EXPECT_EQ(processes.spawn("", {}), std::nullopt);
    EXPECT_FALSE(processes.spawnDetached("/nonexistent/program", {}));
}

TEST(PosixProcesses, WaitTimesOutThenTerminateEndsTheChild) {
    PosixProcesses processes;
    auto pid = processes.spawn("sleep", {"30"});
    ASSERT_TRUE(pid);
    // A wait that times out must leave the child waitable, as the second wait shows.
    EXPECT_EQ(processes.waitForExit(*pid, Seconds(0.05)), std::nullopt);
    processes.terminate(*pid);
    EXPECT_EQ(processes.waitForExit(*pid, Seconds(10)), (ExitStatus{SIGTERM, true}));
}

TEST(PosixProcesses, DetachedChildrenAreReapedWithoutAWait) {
    PosixProcesses processes;
    ASSERT_TRUE(processes.spawnDetached("/bin/true", {}, {.nullStdio = true}));
    ASSERT_TRUE(processes.spawnDetached("/bin/sh", {"-c", "exit 7"}, {.nullStdio = true}));
    EXPECT_TRUE(testing::waitUntil([&] { return processes.runningDetachedCount() == 0; }));
}

TEST(PosixProcesses, TerminateIgnoresPidsThatAreNotOurChildren) {
    PosixProcesses processes;
    // Our own pid is no child: it must survive the call.
    processes.terminate(getpid());
    // SIGTERM to our own pid would by default end the test program, so getting past these calls is
    // the check.
    processes.terminate(1);
    SUCCEED();
}

} // namespace
} // namespace vantory
