#pragma once

// One running instance per user and display. The first start holds the lock for as long as its
// process lives (a crashed process does not leave it held); a later start finds it held, asks the
// holder to come forward and stops.

#include "port/Subscription.h"

#include <functional>

namespace vantory {

class InstanceLock {
public:
    virtual ~InstanceLock() = default;

    // True when this process now holds the lock. False when another instance holds it; that
    // instance has then been asked to come forward.
    virtual bool acquireOrSignal() = 0;

    // Runs the handler on the main queue each time a later start asks this instance to come
    // forward. Only the holder is ever asked.
    virtual Subscription onActivationRequest(std::function<void()> handler) = 0;
};

} // namespace vantory
