#pragma once

#include "port/ManualScheduler.h"

#include <deque>
#include <functional>

namespace vantory {

// Background work waits until the test runs it, as a busy thread pool would keep it waiting.
class DeferredScheduler : public ManualScheduler {
public:
    void background(std::function<std::function<void()>()> work) override {
        queued.push_back(std::move(work));
    }
    void runBackground() {
        while (!queued.empty()) {
            auto work = std::move(queued.front());
            queued.pop_front();
            post(work());
            runUntilIdle();
        }
    }
    std::deque<std::function<std::function<void()>()>> queued;
};

} // namespace vantory
