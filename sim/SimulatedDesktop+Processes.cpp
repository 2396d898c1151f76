// Child processes of the simulated desktop: scripted per executable, timed in virtual time.

#include "sim/SimFormat.h"
#include "sim/SimulatedDesktop.h"

namespace vantory {

namespace {

// Simulates child processes without running anything: an executable starts only if a script was
// registered for its path. A child's state is its script, its start time and a possible
// termination status, and its exit is worked out from these against the scheduler's clock. Waiting
// advances through the scheduler's blocking sleep, while spawn attempts are kept whether or not
// they succeed.
constexpr int terminationSignal = 15;

std::string commandLine(const std::string& executable, const std::vector<std::string>& args) {
    std::string out = executable;
    for (const auto& a : args)
        out += " " + a;
    return out;
}

} // namespace

// Replaces an earlier script for the same path; children already started keep their own copy.
void SimulatedDesktop::scriptExecutable(std::string path, SimProcessScript script) {
    executables_[std::move(path)] = script;
}

std::optional<Pid> SimulatedDesktop::spawn(const std::string& executable,
                                           const std::vector<std::string>& arguments,
                                           SpawnOptions options) {
    record("spawn " + commandLine(executable, arguments));
    auto script = executables_.find(executable);
    bool started = !shouldFail({"spawn"}) && script != executables_.end();
    // Failed attempts are stored too, with the last field telling them apart.
    spawns_.push_back({executable, arguments, options, false, started});
    if (!started) return std::nullopt;
    Pid pid = nextChildPid_++;
    children_[pid] = Child{script->second, scheduler_.monotonicNow(), std::nullopt};
    return pid;
}

// No child entry or pid is created, so a detached process cannot be waited for or terminated here.
bool SimulatedDesktop::spawnDetached(const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     SpawnOptions options) {
    record("spawnDetached " + commandLine(executable, arguments));
    bool started = !shouldFail({"spawnDetached"}) && executables_.contains(executable);
    spawns_.push_back({executable, arguments, options, true, started});
    return started;
}

// With a run time of 5 s and 2 s elapsed, 3 s remain: a timeout of 1 s sleeps 1 s and returns
// nothing, a timeout of 3 s sleeps 3 s and returns the exit code. The entry stays, so waiting
// again gives the same status.
std::optional<ExitStatus> SimulatedDesktop::waitForExit(Pid pid, Seconds timeout) {
    auto it = children_.find(pid);
    if (it == children_.end()) return std::nullopt;
    const Child& child = it->second;
    if (child.terminatedWith) return child.terminatedWith;
    // Without a run time the child never exits by itself, so the whole timeout is spent.
    if (!child.script.runTime) {
        scheduler_.blockingSleep(timeout);
        return std::nullopt;
    }
    const auto exitAt = child.startedAt +
                        std::chrono::duration_cast<MonotonicTime::duration>(*child.script.runTime);
    const Seconds remaining = exitAt - scheduler_.monotonicNow();
    if (remaining > timeout) {
        scheduler_.blockingSleep(timeout);
        return std::nullopt;
    }
    if (remaining > Seconds{0}) scheduler_.blockingSleep(remaining);
    return ExitStatus{child.script.exitCode, false};
}

void SimulatedDesktop::terminate(Pid pid) {
    record("terminate " + std::to_string(pid));
    auto it = children_.find(pid);
    if (it == children_.end() || it->second.terminatedWith) return;
    Child& child = it->second;
    if (child.script.runTime) {
        const auto exitAt = child.startedAt + std::chrono::duration_cast<MonotonicTime::duration>(
                                                  *child.script.runTime);
        // A child whose exit time has been reached keeps its scripted exit code.
        if (exitAt <= scheduler_.monotonicNow()) return;
    }
    child.terminatedWith = ExitStatus{terminationSignal, true};
}

} // namespace vantory
