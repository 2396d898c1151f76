#pragma once

// Writes handed over on the main thread run on the scheduler's background queue, one at a time
// and in order; one that a newer one replaces before its write starts is skipped, so the last
// write is always of the latest value. What a write returns runs on the main queue after it.

#include "port/Scheduler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantory {

template <typename T> class LatestWriter {
public:
    // Runs on a background thread, or on the caller's once finished; so does what it returns,
    // on the main queue, or at once on the caller's thread once finished.
    using Write = std::function<std::function<void()>(T)>;

    LatestWriter(Scheduler& scheduler, Write write)
        : scheduler_(scheduler), state_(std::make_shared<State>(std::move(write))) {}
    // Finishes the writes first.
    ~LatestWriter() { finish(); }
    LatestWriter(const LatestWriter&) = delete;
    LatestWriter& operator=(const LatestWriter&) = delete;

    void submit(T value) {
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        if (s.finished) {
            lock.unlock();
            s.writeNow(std::move(value));
            return;
        }
        s.pending = std::move(value); // replaces one that no write has taken: it is skipped
        if (std::exchange(s.queued, true)) return;
        lock.unlock();
        scheduler_.background([state = state_]() -> std::function<void()> {
            std::lock_guard writing(state->writeMutex);
            auto value = state->takePending();
            if (!value) return {};
            return state->write(std::move(*value));
        });
    }

    // For the program's end: waits for the write in flight, then writes what is pending on the
    // calling thread. Values submitted afterwards are written at once, on the calling thread.
    void finish() {
        auto& s = *state_;
        {
            std::lock_guard lock(s.mutex);
            s.finished = true;
        }
        std::function<void()> after;
        {
            std::lock_guard writing(s.writeMutex); // after the write in flight
            if (auto value = s.takePending()) after = s.write(std::move(*value));
        }
        if (after) after();
    }

private:
    struct State {
        explicit State(Write w) : write(std::move(w)) {}
        Write write;
        // Held for each write, and while a write takes the pending value: the one who writes
        // first took the older value, so writes keep the order of the submits.
        std::mutex writeMutex;
        std::mutex mutex; // guards the three below
        std::optional<T> pending;
        bool queued = false; // a job is queued that has not taken the pending value yet
        bool finished = false;

        std::optional<T> takePending() {
            std::lock_guard lock(mutex);
            queued = false;
            std::optional<T> value;
            value.swap(pending);
            return value;
        }
        void writeNow(T value) {
            std::function<void()> after;
            {
                std::lock_guard writing(writeMutex);
                after = write(std::move(value));
            }
            if (after) after();
        }
    };

    Scheduler& scheduler_;
    std::shared_ptr<State> state_;
};

} // namespace vantory
