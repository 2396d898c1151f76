#pragma once

// A scheduler on virtual time for tests: nothing happens until the test moves time or asks for
// queued work to run, so a multi-second wait takes microseconds and repeats exactly.
// Single-threaded: call it only from the test's thread.

#include "port/Scheduler.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace vantory {

class ManualScheduler : public Scheduler {
public:
    static WallTime defaultWallStart();

    // Virtual time: monotonic starts at steady_clock::time_point{} and wall at wallStart;
    // both move together, only when told to.
    explicit ManualScheduler(WallTime wallStart = defaultWallStart());
    // Pending work and timers are dropped (their functions destroyed, not run).
    ~ManualScheduler() override;
    ManualScheduler(const ManualScheduler&) = delete;
    ManualScheduler& operator=(const ManualScheduler&) = delete;

    // Moves time forward by d, firing due timers in time order (ties in creation order) and
    // running posted work as it goes.
    void advance(Seconds d);
    // Runs posted work and timers already due, without moving time.
    void runUntilIdle();
    // Jumps to each next one-shot timer until none is left (repeating timers don't keep it
    // going) or limit has passed.
    void advanceUntilIdle(Seconds limit = Seconds{3600});
    std::size_t pendingTimers() const;
    // Sets the wall clock by jump, either way, as a person or a time service does; the
    // monotonic clock stays. Those watching for it are told through the queue.
    void setWallClock(Seconds jump);

    MonotonicTime monotonicNow() const override;
    WallTime wallNow() const override;
    void post(std::function<void()> fn) override;
    TimerHandle after(Seconds delay, std::function<void()> fn) override;
    // Fires exactly on the interval; the tolerance only permits lateness, which virtual time
    // never needs. Intervals below a millisecond count as a millisecond, so that a zero interval
    // cannot spin forever at one instant.
    TimerHandle every(Seconds interval, Seconds tolerance, std::function<void()> fn) override;
    TimerHandle whenWallClockSet(std::function<void()> fn) override;
    // Runs work inline, then posts the function it returns.
    void background(std::function<std::function<void()>()> work) override;
    // The same; a subclass that holds background work back does not hold this.
    void urgentBackground(std::function<std::function<void()>()> work) override;
    // Moves both clocks by duration without running anything; timers that became due fire on
    // the next advance or runUntilIdle.
    void blockingSleep(Seconds duration) override;
    bool isMainThread() const override { return true; }

    struct State;

private:
    using Ticks = std::chrono::steady_clock::duration;
    void advanceTo(Ticks target);
    bool runOnePosted();
    bool fireOneTimerDueBy(Ticks limit);

    std::shared_ptr<State> state_;
    WallTime wallStart_;
};

} // namespace vantory
