#include "linux/FreedesktopFileReveal.h"
#include "linux/LinuxApplications.h"
#include "linux/ProcStartTimes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace vantory;
namespace fs = std::filesystem;

TEST(ProcStartTimes, ReadsTheTwentySecondFieldPastTheCommandName) {
    char pattern[] = "/tmp/vantory-proc-XXXXXX";
    fs::path proc = mkdtemp(pattern);
    fs::create_directories(proc / "42");
    // A command name with spaces and a closing parenthesis of its own.
    std::ofstream(proc / "42/stat")
        << "42 (evil) name) S 1 42 42 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 1000 10";
    fs::create_directories(proc / "43");
    std::ofstream(proc / "43/stat") << "43 (short) S 1";
    ProcStartTimes times(proc);
    EXPECT_EQ(times.startTime(42), 987654u);
    EXPECT_EQ(times.startTime(43), std::nullopt);
    EXPECT_EQ(times.startTime(44), std::nullopt);
    EXPECT_EQ(times.startTime(0), std::nullopt);
    fs::remove_all(proc);

    ProcStartTimes real;
    auto own = real.startTime(::getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(real.startTime(::getpid()), own);
}

TEST(FreedesktopFileReveal, WithoutAFileManagerTheFolderOpens) {
    // No session bus at all: the call fails at once and the folder is opened instead.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantory-bus", 1);
    std::vector<std::string> opened;
    bool shown = FreedesktopFileReveal::showOrOpen("/tmp/some folder/Report.zip",
                                                   [&](const std::string& uri) {
                                                       opened.push_back(uri);
                                                       return true;
                                                   });
    EXPECT_TRUE(shown);
    EXPECT_EQ(opened, (std::vector<std::string>{"file:///tmp/some%20folder"}));
}

// A relaunch after an upgrade: /proc/self/exe then reads "<path> (deleted)", and the program to
// start is the new file at <path>; with no file there, there is nothing to start.
TEST(RunnableExecutable, FindsTheFileThatReplacedTheRunningOne) {
    char pattern[] = "/tmp/vantory-exe-XXXXXX";
    const std::filesystem::path root = mkdtemp(pattern);
    const auto program = root / "pivora";
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(program.string() + " (deleted)", root / "replaced");
    std::filesystem::create_symlink(program, root / "running");
    std::filesystem::create_symlink(root / "gone (deleted)", root / "removed");
    EXPECT_EQ(runnableExecutable(root / "replaced"), program.string());
    EXPECT_EQ(runnableExecutable(root / "running"), program.string());
    EXPECT_EQ(runnableExecutable(root / "removed"), std::nullopt);
    EXPECT_EQ(runnableExecutable(root / "no-link"), std::nullopt);
    std::filesystem::remove_all(root);
}
