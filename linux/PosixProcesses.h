#pragma once

// Child processes through posix_spawn with an argument vector. One reaper thread waits on a
// pidfd per child (polling waitpid where pidfds are missing), so every child is reaped without
// a SIGCHLD handler and without waitpid(-1), which would steal the children of Qt or GLib.

#include "port/Processes.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

struct pollfd;

namespace vantory {

class PosixProcesses final : public Processes {
public:
    struct Options {
        // Exit statuses kept for children nobody has waited for yet; the oldest go first.
        std::size_t keptStatuses = 256;
        // The reaper's poll(2) (tests substitute one that fails).
        std::function<int(pollfd*, unsigned long, int)> poll;
    };

    PosixProcesses();
    explicit PosixProcesses(Options options);
    ~PosixProcesses() override;

    std::optional<Pid> spawn(const std::string& executable,
                             const std::vector<std::string>& arguments,
                             SpawnOptions options = {}) override;
    bool spawnDetached(const std::string& executable, const std::vector<std::string>& arguments,
                       SpawnOptions options = {}) override;
    std::optional<ExitStatus> waitForExit(Pid pid, Seconds timeout) override;
    void terminate(Pid pid) override;

    // A detached child (reaped by us, waited for by nobody), with its pid. environment holds
    // "NAME=value" entries added to (or replacing those of) the inherited environment.
    std::optional<Pid> spawnDetachedWithPid(const std::string& executable,
                                            const std::vector<std::string>& arguments,
                                            SpawnOptions options = {},
                                            const std::vector<std::string>& environment = {});

    // Detached children not reaped yet, and statuses kept (for tests).
    std::size_t runningDetachedCount();
    std::size_t keptStatusCount();

private:
    std::optional<Pid> start(const std::string& executable,
                             const std::vector<std::string>& arguments, SpawnOptions options,
                             bool detached, const std::vector<std::string>& environment = {});
    void reaperLoop();
    void reap();
    void wake();
    void keepStatus(Pid pid, ExitStatus status);
    std::optional<ExitStatus> takeStatus(Pid pid); // with mutex_ held

    struct Child {
        int pidfd = -1;
        bool detached = false;
    };

    std::mutex mutex_;
    std::condition_variable exited_;
    std::map<Pid, Child> running_;
    std::map<Pid, ExitStatus> finished_;
    std::deque<Pid> finishedOrder_; // oldest first
    Options options_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::thread reaper_;
};

} // namespace vantory
