#pragma once

// Child processes. A program and its arguments always go as an argument vector; nothing is
// ever handed to a shell as one string. Every child is reaped by the implementation, also the
// ones nobody waits for.

#include "port/Pid.h"
#include "port/Scheduler.h"

#include <optional>
#include <string>
#include <vector>

namespace vantory {

struct SpawnOptions {
    // Standard input, output and error on the null device.
    bool nullStdio = false;
    friend bool operator==(const SpawnOptions&, const SpawnOptions&) = default;
};

struct ExitStatus {
    // The exit code, or the signal number when the child was killed by a signal.
    int code = 0;
    bool bySignal = false;
    bool succeeded() const { return !bySignal && code == 0; }
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

class Processes {
public:
    virtual ~Processes() = default;

    // Starts executable with arguments (argv[1…]); nullopt when it could not be started.
    virtual std::optional<Pid> spawn(const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     SpawnOptions options = {}) = 0;
    // Starts a child that nobody waits for; false when it could not be started.
    virtual bool spawnDetached(const std::string& executable,
                               const std::vector<std::string>& arguments,
                               SpawnOptions options = {}) = 0;
    // Blocks up to timeout for a child made by spawn; nullopt while it is still running (or
    // when pid is no child of ours). Call it off the main thread.
    virtual std::optional<ExitStatus> waitForExit(Pid pid, Seconds timeout) = 0;
    // Asks a child made by spawn to terminate.
    virtual void terminate(Pid pid) = 0;
};

} // namespace vantory
