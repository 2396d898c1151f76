#pragma once

// Instance locks of several simulated processes on one simulated display: the first to acquire
// holds it until it is destroyed; a later one signals the holder.

#include "port/HandlerList.h"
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
    HandlerList<std::function<void()>> handlers_;
    int requests_ = 0;
};

} // namespace vantory
