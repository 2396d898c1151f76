#pragma once

// The one source of time and of the main queue. Everything stateful runs on the main thread;
// the program gets a scheduler on the Qt event loop, tests a manual one with virtual time.

#include <chrono>
#include <functional>
#include <memory>

namespace vantory {

using Seconds = std::chrono::duration<double>;
using MonotonicTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// Cancels a timer; cancelling twice, or after a one-shot timer fired, does nothing.
// Dropping the handle does not cancel.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancel)
        : cancel_(std::make_shared<std::function<void()>>(std::move(cancel))) {}
    void cancel() {
        if (cancel_ && *cancel_) {
            auto f = std::move(*cancel_);
            *cancel_ = nullptr;
            f();
        }
    }
    bool isActive() const { return cancel_ && *cancel_; }

private:
    std::shared_ptr<std::function<void()>> cancel_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual MonotonicTime monotonicNow() const = 0;
    virtual WallTime wallNow() const = 0;

    // Runs fn on the main queue after the work already queued.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once on the main queue after delay (no tolerance).
    virtual TimerHandle after(Seconds delay, std::function<void()> fn) = 0;
    // Runs fn on the main queue as work that can wait (a step of a warm-up, of a staged build):
    // such work runs one piece a turn, in the order given, so that steps of several of them
    // never line up into one long turn. Here, as soon as after(0) would.
    virtual TimerHandle idle(std::function<void()> fn) { return after(Seconds(0), std::move(fn)); }
    // Runs fn on the main queue every interval; each firing may come up to tolerance late.
    virtual TimerHandle every(Seconds interval, Seconds tolerance, std::function<void()> fn) = 0;
    // Runs fn once on the main queue when fd has something to read (an inotify queue, a socket),
    // so that nothing need poll it; watching again is the caller's, once it has read. An
    // inactive handle where this scheduler cannot watch descriptors.
    virtual TimerHandle whenReadable(int fd, std::function<void()> fn) {
        (void)fd;
        (void)fn;
        return {};
    }
    // Runs fn on the main queue each time the wall clock is set (a jump, not its steady run),
    // until the handle is cancelled: what is timed by the wall clock then need not look again
    // and again in case it jumped. An inactive handle where this scheduler cannot tell.
    virtual TimerHandle whenWallClockSet(std::function<void()> fn) {
        (void)fn;
        return {};
    }
    // Runs work off the main thread; the function it returns runs on the main queue.
    virtual void background(std::function<std::function<void()>()> work) = 0;
    // The same on a worker of its own, for work a person waits to see (a toast's picture): it
    // never queues behind `background` work, however much of it there is. One piece at a time,
    // in the order given. A scheduler without such a worker runs it as background work.
    virtual void urgentBackground(std::function<std::function<void()>()> work) {
        background(std::move(work));
    }
    // The same on a thread that ends with the work, for work that leaves caches behind on the
    // thread it runs on (a painting's font engines and glyphs): they go with it, where a pool's
    // thread would keep them. A scheduler without such threads runs it as background work.
    virtual void isolatedBackground(std::function<std::function<void()>()> work) {
        background(std::move(work));
    }
    // Blocks the main thread for a short while (a few milliseconds), running nothing else.
    virtual void blockingSleep(Seconds duration) = 0;
    virtual bool isMainThread() const = 0;
};

// Runs work in the background and hands its result to done on the main queue.
template <typename Work, typename Done>
void runInBackground(Scheduler& scheduler, Work work, Done done) {
    scheduler.background([work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        return std::function<void()>(
            [done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
}

} // namespace vantory
