#pragma once

// Instance locks of several simulated processes on one simulated display: the first to acquire
// holds it until it is destroyed; a later one signals the holder.

#include "port/InstanceLock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vantory {

class SimulatedInstanceLock : public InstanceLock {
public:
    // What the locks of one display share.
    struct Display {
        SimulatedInstanceLock* holder = nullptr;
    };

    explicit SimulatedInstanceLock(std::shared_ptr<Display> display);
    ~SimulatedInstanceLock() override;

    bool acquireOrSignal() override;
    Subscription onActivationRequest(std::function<void()> handler) override;

    int activationRequests() const { return requests_; }

private:
    void activate();

    std::shared_ptr<Display> display_;
    std::map<std::uint64_t, std::function<void()>> handlers_;
    std::uint64_t nextHandler_ = 1;
    int requests_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
