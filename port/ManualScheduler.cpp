/*
 * Runs posted functions and timers on the calling thread against a clock that moves only when told
 * to. Posted functions go first, in order; when none is left, the earliest due timer fires with
 * the clock set to its due time, and what it posted runs before the next timer. The advance
 * methods repeat those two steps up to a target time. Timers, posts and clock watchers live in one
 * shared state, which handles refer to weakly, so cancelling after the scheduler is gone does
 * nothing.
 */
#include "port/ManualScheduler.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace vantory {

namespace {

using Ticks = std::chrono::steady_clock::duration;

// Keeps a repeating timer's step above zero: a zero interval marks a one-shot, and the catch-up
// loop could not move forward by it.
constexpr Ticks kMinimumInterval = std::chrono::milliseconds{1};

// Negative delays become zero, so such a timer is due at once and the clock never goes back.
Ticks toTicks(Seconds d) {
    return std::max(Ticks::zero(), std::chrono::round<Ticks>(d));
}

} // namespace

struct ManualScheduler::State {
    struct Timer {
        Ticks due{};
        Ticks interval{}; // zero for one-shot timers
        // Shared so that a callback that cancels its own timer is not destroyed while it runs.
        std::shared_ptr<std::function<void()>> fn;
    };

    Ticks now{};
    std::deque<std::function<void()>> posted;
    std::uint64_t nextId = 0; // ids grow in creation order and break ties between due times
    std::map<std::uint64_t, Timer> timers;
    // Holds a (due, id) pair for each entry of timers, earliest first. The pair must match the
    // timer's due, since cancel finds it by that value.
    std::set<std::pair<Ticks, std::uint64_t>> queue;
    // Told when the wall clock is set; not timers: they never come due.
    std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> clockWatchers;

    void cancel(std::uint64_t id) {
        auto it = timers.find(id);
        if (it == timers.end()) return;
        queue.erase({it->second.due, id});
        // Move the function out first: destroying it may run destructors that touch the timers.
        auto fn = std::move(it->second.fn);
        timers.erase(it);
    }

    TimerHandle add(Ticks delay, Ticks interval, std::function<void()> fn,
                    const std::shared_ptr<State>& self) {
        const auto id = nextId++;
        const Ticks due = now + delay;
        timers.emplace(
            id, Timer{due, interval, std::make_shared<std::function<void()>>(std::move(fn))});
        queue.insert({due, id});
        return TimerHandle([weak = std::weak_ptr<State>(self), id] {
            if (auto s = weak.lock()) s->cancel(id);
        });
    }
};

WallTime ManualScheduler::defaultWallStart() {
    using namespace std::chrono;
    return sys_days{year{2026} / January / 1};
}

ManualScheduler::ManualScheduler(WallTime wallStart)
    : state_(std::make_shared<State>()), wallStart_(wallStart) {}

ManualScheduler::~ManualScheduler() {
    // Destroying pending functions can post or cancel (a task frame unwinding); do it while the
    // state is still whole, then drop whatever that added.
    while (!state_->timers.empty() || !state_->posted.empty()) {
        // Emptied into locals, which are destroyed at the end of each round; whatever their
        // destructors add lands in the cleared state and is picked up by the next round.
        auto timers = std::move(state_->timers);
        auto posted = std::move(state_->posted);
        auto watchers = std::move(state_->clockWatchers);
        state_->timers.clear();
        state_->posted.clear();
        state_->queue.clear();
        state_->clockWatchers.clear();
    }
}

MonotonicTime ManualScheduler::monotonicNow() const {
    return MonotonicTime{} + state_->now;
}

WallTime ManualScheduler::wallNow() const {
    return wallStart_ + std::chrono::duration_cast<WallTime::duration>(state_->now);
}

void ManualScheduler::post(std::function<void()> fn) {
    if (fn) state_->posted.push_back(std::move(fn));
}

TimerHandle ManualScheduler::after(Seconds delay, std::function<void()> fn) {
    return state_->add(toTicks(delay), Ticks::zero(), std::move(fn), state_);
}

TimerHandle ManualScheduler::every(Seconds interval, Seconds /*tolerance*/,
                                   std::function<void()> fn) {
    const Ticks step = std::max(kMinimumInterval, toTicks(interval));
    return state_->add(step, step, std::move(fn), state_);
}

TimerHandle ManualScheduler::whenWallClockSet(std::function<void()> fn) {
    if (!fn) return {};
    const auto id = state_->nextId++;
    state_->clockWatchers[id] = std::make_shared<std::function<void()>>(std::move(fn));
    return TimerHandle([weak = std::weak_ptr<State>(state_), id] {
        if (auto s = weak.lock()) {
            auto it = s->clockWatchers.find(id);
            if (it == s->clockWatchers.end()) return;
            auto fn = std::move(it->second);
            s->clockWatchers.erase(it);
        }
    });
}

void ManualScheduler::setWallClock(Seconds jump) {
    // Only the wall clock jumps. Timers count from the monotonic clock, so their due times stay as
    // they are.
    wallStart_ += std::chrono::duration_cast<WallTime::duration>(jump);
    for (const auto& [id, fn] : state_->clockWatchers)
        post([weak = std::weak_ptr<std::function<void()>>(fn)] {
            // Not when cancelled meanwhile.
            if (auto f = weak.lock()) (*f)();
        });
}

void ManualScheduler::background(std::function<std::function<void()>()> work) {
    if (!work) return;
    // The work runs here, before the call returns; only the function it returns waits its turn
    // among the posted ones.
    post(work());
}

void ManualScheduler::urgentBackground(std::function<std::function<void()>()> work) {
    if (!work) return;
    post(work());
}

void ManualScheduler::blockingSleep(Seconds duration) {
    // Moves the clock without running anything, as a blocked thread would. Timers passed over fire
    // late, at the next run or advance.
    state_->now += toTicks(duration);
}

std::size_t ManualScheduler::pendingTimers() const {
    return state_->timers.size();
}

bool ManualScheduler::runOnePosted() {
    auto& s = *state_;
    if (s.posted.empty()) return false;
    auto fn = std::move(s.posted.front());
    s.posted.pop_front();
    fn();
    return true;
}

bool ManualScheduler::fireOneTimerDueBy(Ticks limit) {
    auto& s = *state_;
    if (s.queue.empty() || s.queue.begin()->first > limit) return false;
    const auto [due, id] = *s.queue.begin();
    s.queue.erase(s.queue.begin());
    auto it = s.timers.find(id);
    // This copy keeps the function alive when the callback cancels its own timer.
    auto fn = it->second.fn;
    // After a blocking sleep the clock may already be past the due time; it must not be set back.
    s.now = std::max(s.now, due);
    if (it->second.interval == Ticks::zero()) {
        s.timers.erase(it);
    } else {
        // Keep the phase; periods missed during a blocking sleep are skipped, not replayed.
        Ticks next = due + it->second.interval;
        // With a 10 ms interval, due at 10 and the clock at 35, the next due time is 40: 20 and 30
        // are dropped.
        while (next <= s.now)
            next += it->second.interval;
        it->second.due = next;
        s.queue.insert({next, id});
    }
    (*fn)();
    return true;
}

void ManualScheduler::runUntilIdle() {
    // The limit is read anew each round, so timers that a callback's blocking sleep made due fire
    // too. A function that keeps posting itself would never let this return.
    while (runOnePosted() || fireOneTimerDueBy(state_->now)) {
    }
}

void ManualScheduler::advanceTo(Ticks target) {
    for (;;) {
        while (runOnePosted()) {
        }
        if (!fireOneTimerDueBy(target)) break;
    }
    // A callback may have slept past the target; the run that follows then fires what became due
    // in between.
    state_->now = std::max(state_->now, target);
    runUntilIdle();
}

void ManualScheduler::advance(Seconds d) {
    advanceTo(state_->now + toTicks(d));
}

void ManualScheduler::advanceUntilIdle(Seconds limit) {
    auto& s = *state_;
    const Ticks deadline = s.now + toTicks(limit);
    runUntilIdle();
    for (;;) {
        // Repeating timers never count as work left, or this would always run to the limit. They
        // still fire on the way to each one-shot.
        std::optional<Ticks> nextOneShot;
        for (const auto& [due, id] : s.queue) {
            if (s.timers.at(id).interval == Ticks::zero()) {
                nextOneShot = due;
                break;
            }
        }
        if (!nextOneShot) return;
        // With one-shots due in 3 s and 8 s and a limit of 5 s, the first fires, the clock stops
        // at 5 s and the second stays pending.
        if (*nextOneShot > deadline) {
            advanceTo(deadline);
            return;
        }
        advanceTo(*nextOneShot);
    }
}

} // namespace vantory
