/*
 * Keeps at most one retry pending: a failure arms a one-shot timer and lengthens the next pause, a
 * success disarms it and resets the pause.
 */
#include "port/RetryTimer.h"

#include <algorithm>
#include <utility>

namespace vantory {

RetryTimer::RetryTimer(Scheduler& scheduler, std::function<void()> retry)
    : scheduler_(scheduler), retry_(std::move(retry)) {}

RetryTimer::~RetryTimer() {
    timer_.cancel();
}

void RetryTimer::failed() {
    if (waiting()) return;
    *armed_ = true;
    timer_ = scheduler_.after(pause_, [this, armed = armed_] {
        // Disarmed before retry_ runs, so that a retry failing at once can arm the next timer.
        if (!std::exchange(*armed, false)) return;
        retry_();
    });
    // Pauses run 2, 4, 8, 16, 32, then 60 seconds.
    pause_ = std::min(longestPause, pause_ * 2);
}

void RetryTimer::succeeded() {
    timer_.cancel();
    *armed_ = false;
    pause_ = firstPause;
}

} // namespace vantory
