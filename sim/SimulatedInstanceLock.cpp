#include "sim/SimulatedInstanceLock.h"

#include <vector>

namespace vantory {

SimulatedInstanceLock::SimulatedInstanceLock(std::shared_ptr<Display> display)
    : display_(std::move(display)) {}

SimulatedInstanceLock::~SimulatedInstanceLock() {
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
    const auto id = nextHandler_++;
    handlers_[id] = std::move(handler);
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, id, alive] {
        if (alive.lock()) handlers_.erase(id);
    });
}

void SimulatedInstanceLock::activate() {
    ++requests_;
    std::vector<std::function<void()>> handlers;
    for (auto& [id, fn] : handlers_)
        handlers.push_back(fn);
    for (auto& fn : handlers)
        fn();
}

} // namespace vantory
