#pragma once

#include "port/ManualScheduler.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vantory::bench {

// Virtual time on the bench's thread, background work on one real thread: what the writer does
// off the main thread really happens off it.
class ThreadedScheduler : public ManualScheduler {
public:
    ThreadedScheduler() : worker_([this] { work(); }) {}
    ~ThreadedScheduler() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    void background(std::function<std::function<void()>()> work) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_all();
    }
    // Waits until the worker has nothing queued or running (what comes back is kept for drain).
    void waitForWorker() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return queue_.empty() && !running_; });
    }
    // Runs the outcomes that came back.
    void drain() {
        std::deque<std::function<void()>> done;
        {
            std::lock_guard lock(mutex_);
            done.swap(done_);
        }
        for (auto& fn : done)
            post(std::move(fn));
        runUntilIdle();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            auto job = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
            lock.unlock();
            auto result = job();
            lock.lock();
            running_ = false;
            if (result) done_.push_back(std::move(result));
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<std::function<void()>()>> queue_;
    std::deque<std::function<void()>> done_;
    bool stopping_ = false;
    bool running_ = false;
    std::thread worker_;
};

} // namespace vantory::bench
