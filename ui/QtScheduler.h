#pragma once

// The program's scheduler, on the Qt event loop of the thread that creates it (the main thread).
// Clocks are the system's: steady_clock for monotonic time, system_clock for the wall.

#include "port/Scheduler.h"

#include <chrono>
#include <deque>
#include <memory>

class QObject;
class QThread;
class QThreadPool;
class QTimer;

namespace vantory {

class QtScheduler : public Scheduler {
public:
    // Make it on the main thread, after the QCoreApplication.
    QtScheduler();
    // Waits for background work still running, then drops pending posts and timers without
    // running them (a task waiting on one is freed, see port/Task.h).
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    MonotonicTime monotonicNow() const override;
    WallTime wallNow() const override;
    // Thread-safe: background work and callbacks from other threads may post. Everything else,
    // timers included, is for the main thread.
    void post(std::function<void()> fn) override;
    TimerHandle after(Seconds delay, std::function<void()> fn) override;
    // One piece of idle work per pass of Qt's timers, through one zero timer: the zero timers of
    // several chains of steps would all fire in one pass, one step of each back to back.
    TimerHandle idle(std::function<void()> fn) override;
    // A tolerance of at least 5 % of the interval lets Qt batch the wake-up (a coarse timer,
    // which Qt keeps within 5 % of the interval either way); below that the timer is precise.
    TimerHandle every(Seconds interval, Seconds tolerance, std::function<void()> fn) override;
    // Runs work on this scheduler's thread pool; an exception escaping work ends the program.
    void background(std::function<std::function<void()>()> work) override;
    // Runs work on a thread of its own, kept waiting for it, beside the pool.
    void urgentBackground(std::function<std::function<void()>()> work) override;
    // Through a QSocketNotifier that ends at its first notice.
    TimerHandle whenReadable(int fd, std::function<void()> fn) override;
    // Through a timer on the wall clock, due in the far future, that the kernel cancels when the
    // clock is set (also as the machine wakes from sleep): no wake-up until then.
    TimerHandle whenWallClockSet(std::function<void()> fn) override;
    // Runs work on a thread of its own that ends once no such work is left, one piece at a
    // time in the order given; joined with the pool's.
    void isolatedBackground(std::function<std::function<void()>()> work) override;
    void blockingSleep(Seconds duration) override;
    bool isMainThread() const override;

    // Waits up to within for the background work still running (what it hands back is not run);
    // false when some is still running then. For the end of the program, once the event loop has
    // ended and that work was asked to stop: nothing it uses may be destroyed before it is done,
    // so work that is still running is left to the process's end, never destroyed under it.
    bool joinBackground(std::chrono::milliseconds within);

private:
    TimerHandle startTimer(Seconds interval, bool repeating, bool precise,
                           std::function<void()> fn);
    void runIdle();

    struct IdleWork {
        std::shared_ptr<bool> cancelled;
        std::function<void()> fn;
    };

    QThread* mainThread_;
    std::unique_ptr<QThreadPool> pool_;
    // One thread, for urgentBackground alone.
    std::unique_ptr<QThreadPool> urgent_;
    // At most one thread, for isolatedBackground alone, let go as soon as it is idle.
    std::unique_ptr<QThreadPool> isolated_;
    std::unique_ptr<QObject> context_; // receives posts and parents the timers
    QTimer* idleTimer_;                // a child of context_
    std::deque<IdleWork> idle_;
};

} // namespace vantory
