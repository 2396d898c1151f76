/*
 * Starts children with posix_spawn and collects their exit statuses on one thread. A started child
 * is entered in running_ and the reaper is woken through an eventfd to watch it; once it has
 * ended, reap() removes it and keeps the status of a non-detached child in finished_. waitForExit
 * sleeps on exited_ until the status it wants is there, and takes it out. mutex_ guards both maps,
 * finishedOrder_ and stopping_, and is not held during poll.
 */
#include "linux/PosixProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace vantory {

namespace {

// Without pidfds the reaper looks at its children this often.
constexpr int pollIntervalMs = 50;

// Returns -1 when the headers or the kernel lack the call; the reaper then checks that child on a
// timer.
int openPidfd(Pid pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// On Linux a raw status of 768 is exit code 3, giving {3, false}; a child ended by SIGTERM gives
// {15, true}.
ExitStatus statusFrom(int raw) {
    if (WIFSIGNALED(raw)) return {WTERMSIG(raw), true};
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 0, false};
}

} // namespace

PosixProcesses::PosixProcesses() : PosixProcesses(Options{}) {}

PosixProcesses::PosixProcesses(Options options) : options_(std::move(options)) {
    if (!options_.poll)
        options_.poll = [](pollfd* fds, unsigned long n, int timeout) {
            return ::poll(fds, n, timeout);
        };
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because the thread uses the poll function and wakeFd_ at once.
    reaper_ = std::thread([this] { reaperLoop(); });
}

PosixProcesses::~PosixProcesses() {
    {
        // Set under the mutex, so the reaper can't miss it between testing the flag and going to
        // sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    exited_.notify_all();
    // The notification above ends the reaper's sleep after a failed poll, while this ends the poll
    // itself. Both are needed, as it may be in either.
    wake();
    reaper_.join();
    // Only after the join, since the reaper uses these descriptors until it returns. Children
    // still running are left running.
    for (auto& [pid, child] : running_) {
        if (child.pidfd >= 0) close(child.pidfd);
    }
    if (wakeFd_ >= 0) close(wakeFd_);
}

void PosixProcesses::wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    // The count stays until it is read, so a wake sent just before poll starts is not lost. A
    // write can fail on a full counter, but then the descriptor is readable anyway.
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
}

std::optional<Pid> PosixProcesses::spawn(const std::string& executable,
                                         const std::vector<std::string>& arguments,
                                         SpawnOptions options) {
    return start(executable, arguments, options, false);
}

bool PosixProcesses::spawnDetached(const std::string& executable,
                                   const std::vector<std::string>& arguments,
                                   SpawnOptions options) {
    return start(executable, arguments, options, true).has_value();
}

std::optional<Pid> PosixProcesses::start(const std::string& executable,
                                         const std::vector<std::string>& arguments,
                                         SpawnOptions options, bool detached,
                                         const std::vector<std::string>& environment) {
    if (executable.empty()) return std::nullopt;
    std::vector<char*> argv;
    // posix_spawn takes non-const pointers but doesn't change the text. The strings belong to the
    // caller and outlive the call.
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.nullStdio) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals are inherited across exec. The child starts with an empty mask
    // and default SIGPIPE and SIGCHLD handling, whatever this program has set for itself.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A detached child gets its own session, so it outlives us and our terminal's signals.
    if (detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    // The inherited environment, less the names the options set anew.
    std::vector<char*> envp;
    if (!environment.empty()) {
        // Names are compared up to the "=", so "LANG=C" replaces an inherited "LANG=de_DE" instead
        // of standing beside it.
        auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
        for (char** e = environ; *e; ++e) {
            const bool replaced =
                std::any_of(environment.begin(), environment.end(),
                            [&](const std::string& set) { return nameOf(set) == nameOf(*e); });
            if (!replaced) envp.push_back(*e);
        }
        for (auto& set : environment)
            envp.push_back(const_cast<char*>(set.c_str()));
        envp.push_back(nullptr);
    }
    // Without entries of its own the child gets our environment unchanged. Otherwise envp holds at
    // least the closing null and is not empty.
    char** env = envp.empty() ? environ : envp.data();

    pid_t pid = 0;
    // A bare name is looked up on PATH; anything with a slash is taken as it stands.
    const bool search = executable.find('/') == std::string::npos;
    const int rc = search
                       ? posix_spawnp(&pid, executable.c_str(), &actions, &attr, argv.data(), env)
                       : posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), env);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error as a number. On failure there is no child, so nothing
    // is recorded.
    if (rc != 0) return std::nullopt;

    {
        // The child may already have ended. It then stays a zombie until waitpid is called for it,
        // so its pid isn't reused before it is entered here.
        std::lock_guard lock(mutex_);
        running_[pid] = Child{openPidfd(pid), detached};
        // A status kept for an earlier child with this pid is not this child's.
        if (finished_.erase(pid) > 0) std::erase(finishedOrder_, pid);
    }
    // The reaper may be in a poll without a time limit over the older children, and would not
    // watch this one until woken.
    wake();
    return pid;
}

void PosixProcesses::reaperLoop() {
    std::vector<pollfd> fds;
    bool pollFailed = false;
    for (;;) {
        bool anyWithoutPidfd = false;
        fds.clear();
        // The wake descriptor must stay first, as fds[0] is tested below. If it is -1, poll skips
        // it.
        fds.push_back({wakeFd_, POLLIN, 0});
        {
            // Released before poll, so that spawning and waiting aren't held up. The copied pidfds
            // stay open meanwhile, because only reap(), on this same thread, closes them while the
            // reaper runs.
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (auto& [pid, child] : running_) {
                if (child.pidfd >= 0)
                    fds.push_back({child.pidfd, POLLIN, 0});
                else
                    anyWithoutPidfd = true;
            }
        }
        // After a failed poll the reaper looks at its children on a timer until poll works again.
        const int timeout = anyWithoutPidfd || wakeFd_ < 0 || pollFailed ? pollIntervalMs : -1;
        const int ready = options_.poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            // Saved at once, since printing may change errno.
            const int error = errno;
            // One message for each run of failures; a poll that works again resets the flag.
            if (!std::exchange(pollFailed, true))
                std::fprintf(stderr,
                             "Pivora: waiting for child processes failed (%s); checking them "
                             "every %d ms instead\n",
                             std::strerror(error), pollIntervalMs);
            // A failing poll returns immediately, so without this pause the loop would spin.
            // Waiting on the condition lets the destructor cut it short.
            std::unique_lock lock(mutex_);
            exited_.wait_for(lock, std::chrono::milliseconds(pollIntervalMs),
                             [this] { return stopping_; });
            if (stopping_) return;
        } else if (ready >= 0) {
            pollFailed = false;
            if (fds[0].revents & POLLIN) {
                // Reading sets the counter back to zero; otherwise every later poll would return
                // at once.
                uint64_t count = 0;
                [[maybe_unused]] auto n = read(wakeFd_, &count, sizeof count);
            }
        }
        // Done each round, also after a timeout or an interrupted poll, since children without a
        // pidfd are noticed only here.
        reap();
    }
}

void PosixProcesses::reap() {
    std::lock_guard lock(mutex_);
    bool any = false;
    for (auto it = running_.begin(); it != running_.end();) {
        int raw = 0;
        // Asks about this one child without blocking; 0 means that it is still running.
        const pid_t done = waitpid(it->first, &raw, WNOHANG);
        // ECHILD means that the child is no longer ours to wait for, so it is dropped without a
        // status, and a waiter for it gets nothing.
        if (done == it->first || (done < 0 && errno == ECHILD)) {
            if (it->second.pidfd >= 0) close(it->second.pidfd);
            if (!it->second.detached && done == it->first) keepStatus(it->first, statusFrom(raw));
            it = running_.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    // Waiters may be after different pids, so all are woken and each looks for its own.
    if (any) exited_.notify_all();
}

// Needs mutex_ held, as reap() does. A pid goes into the order list only when it is new to the
// map, so the two hold the same pids.
void PosixProcesses::keepStatus(Pid pid, ExitStatus status) {
    if (finished_.insert_or_assign(pid, status).second) finishedOrder_.push_back(pid);
    // Statuses nobody waited for would pile up for as long as the program runs.
    while (finished_.size() > std::max<std::size_t>(options_.keptStatuses, 1)) {
        // At least one status is kept even with a limit of 0, so the newest isn't lost at once.
        // With a limit of 2 and pids 7 and 8 kept, adding 9 drops 7.
        finished_.erase(finishedOrder_.front());
        finishedOrder_.pop_front();
    }
}

std::optional<Pid> PosixProcesses::spawnDetachedWithPid(
    const std::string& executable, const std::vector<std::string>& arguments, SpawnOptions options,
    const std::vector<std::string>& environment) {
    return start(executable, arguments, options, true, environment);
}

std::optional<ExitStatus> PosixProcesses::waitForExit(Pid pid, Seconds timeout) {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    for (;;) {
        // Looked for first, because the child may have ended before the call. The status is taken
        // out, so a second wait for the same pid finds nothing.
        if (auto status = takeStatus(pid)) return status;
        auto child = running_.find(pid);
        // No status will come for an unknown or detached child, so waiting would only use up the
        // timeout.
        if (child == running_.end() || child->second.detached) return std::nullopt;
        // The status may have arrived just as the time ran out, hence one last look. An empty
        // answer can mean a timeout as well as an unknown child.
        if (exited_.wait_until(lock, deadline) == std::cv_status::timeout) return takeStatus(pid);
    }
}

void PosixProcesses::terminate(Pid pid) {
    std::lock_guard lock(mutex_);
    // Only our own living children: a recycled pid of a stranger must never be signalled.
    if (auto it = running_.find(pid); it != running_.end() && !it->second.detached) {
        // A pidfd refers to the process itself, not to a number that could be reused.
        if (it->second.pidfd >= 0) {
#ifdef SYS_pidfd_send_signal
            syscall(SYS_pidfd_send_signal, it->second.pidfd, SIGTERM, nullptr, 0);
            return;
#endif
        }
        // Without a pidfd the number has to do. The held mutex keeps reap() from collecting the
        // child, and so freeing its pid, before the signal is sent.
        kill(pid, SIGTERM);
    }
}

std::optional<ExitStatus> PosixProcesses::takeStatus(Pid pid) {
    auto it = finished_.find(pid);
    if (it == finished_.end()) return std::nullopt;
    const ExitStatus status = it->second;
    finished_.erase(it);
    // Keeps the order list in step with the map, so that trimming doesn't meet pids already taken.
    std::erase(finishedOrder_, pid);
    return status;
}

std::size_t PosixProcesses::keptStatusCount() {
    std::lock_guard lock(mutex_);
    return finished_.size();
}

std::size_t PosixProcesses::runningDetachedCount() {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (auto& [pid, child] : running_)
        n += child.detached ? 1 : 0;
    return n;
}

} // namespace vantory
