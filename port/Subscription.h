#pragma once

// Keeps an observer, monitor or notification registration alive. Cancelling (or destroying the
// subscription) removes the registration: once cancel() returns, no further callback starts, so
// a component that drops its subscriptions is never called back after it is gone.

#include <functional>
#include <utility>

namespace vantory {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto f = std::exchange(cancel_, nullptr)) f();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

} // namespace vantory
