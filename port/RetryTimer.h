#pragma once

// Tries a failed write again after a pause that doubles with each failure in a row, up to a
// minute; a success ends the series. A timer exists only while a retry waits, so nothing wakes
// the program while all is written. Main thread only.

#include "port/Scheduler.h"

#include <functional>
#include <memory>

namespace vantory {

class RetryTimer {
public:
    static constexpr Seconds firstPause{2};
    static constexpr Seconds longestPause{60};

    // retry runs on the main queue when a pause is over.
    RetryTimer(Scheduler& scheduler, std::function<void()> retry);
    ~RetryTimer();
    RetryTimer(const RetryTimer&) = delete;
    RetryTimer& operator=(const RetryTimer&) = delete;

    // A write failed: a retry is set for after the next pause (unless one is already waiting).
    void failed();
    // A write worked: the waiting retry is dropped, and the next failure starts the series anew.
    void succeeded();
    bool waiting() const { return timer_.isActive() && *armed_; }
    Seconds nextPause() const { return pause_; }

private:
    Scheduler& scheduler_;
    std::function<void()> retry_;
    TimerHandle timer_;
    std::shared_ptr<bool> armed_ = std::make_shared<bool>(false);
    Seconds pause_ = firstPause;
};

} // namespace vantory
