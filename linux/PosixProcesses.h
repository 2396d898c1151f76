#pragma once

// Child processes through posix_spawn with an argument vector. One reaper thread waits on a
// pidfd per child (polling waitpid where pidfds are missing), so every child is reaped without
// a SIGCHLD handler and without waitpid(-1), which would steal the children of Qt or GLib.

#include "port/Processes.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace vantory {

class PosixProcesses final : public Processes {
public:
    PosixProcesses();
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

    // Detached children not reaped yet (for tests).
    std::size_t runningDetachedCount();

private:
    std::optional<Pid> start(const std::string& executable,
                             const std::vector<std::string>& arguments, SpawnOptions options,
                             bool detached, const std::vector<std::string>& environment = {});
    void reaperLoop();
    void wake();

    struct Child {
        int pidfd = -1;
        bool detached = false;
    };

    std::mutex mutex_;
    std::condition_variable exited_;
    std::map<Pid, Child> running_;
    std::map<Pid, ExitStatus> finished_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::thread reaper_;
};

} // namespace vantory
