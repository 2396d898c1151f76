#include "linux/PosixProcesses.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vantory {
namespace {

struct ExitCase {
    const char* name;
    std::string executable;
    std::vector<std::string> arguments;
    ExitStatus expected;
};

TEST(PosixProcesses, ReportsExitStatusOfChildren) {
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
    EXPECT_EQ(processes.waitForExit(*pid, Seconds(0.05)), std::nullopt);
    processes.terminate(*pid);
    EXPECT_EQ(processes.waitForExit(*pid, Seconds(10)), (ExitStatus{SIGTERM, true}));
}

TEST(PosixProcesses, DetachedChildrenAreReapedWithoutAWait) {
    PosixProcesses processes;
    ASSERT_TRUE(processes.spawnDetached("/bin/true", {}, {.nullStdio = true}));
    ASSERT_TRUE(processes.spawnDetached("/bin/sh", {"-c", "exit 7"}, {.nullStdio = true}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (processes.runningDetachedCount() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(processes.runningDetachedCount(), 0u);
}

TEST(PosixProcesses, TerminateIgnoresPidsThatAreNotOurChildren) {
    PosixProcesses processes;
    // Our own pid is no child: it must survive the call.
    processes.terminate(getpid());
    processes.terminate(1);
    SUCCEED();
}

} // namespace
} // namespace vantory
