/*
 * Settles ownership through one raw pointer in the shared display state; a refused lock calls
 * straight into the holder, whose handlers run before acquireOrSignal returns false.
 */
#include "sim/SimulatedInstanceLock.h"

#include <vector>

namespace vantory {

SimulatedInstanceLock::SimulatedInstanceLock(std::shared_ptr<Display> display)
    : display_(std::move(display)) {}

SimulatedInstanceLock::~SimulatedInstanceLock() {
    // A lock that was refused must not clear another lock's hold.
    if (display_->holder == this) display_->holder = nullptr;
}

bool SimulatedInstanceLock::acquireOrSignal() {
    if (display_->holder == this) return true;
    if (display_->holder) {
        display_->holder->activate();
        return false;
    }
    display_->holder = this;
    return true;
}

Subscription SimulatedInstanceLock::onActivationRequest(std::function<void()> handler) {
    return handlers_.add(std::move(handler));
}

void SimulatedInstanceLock::activate() {
    ++requests_;
    handlers_.forEach([](const auto& handler) { handler(); });
}

} // namespace vantory
