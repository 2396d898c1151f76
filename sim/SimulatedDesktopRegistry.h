#pragma once

// The callbacks a SimulatedDesktop has handed out subscriptions for. Subscriptions and observers
// hold them weakly, so cancelling after the desktop is gone does nothing; deliveries hold each
// handler weakly, so a handler removed before its turn on the main queue is not called, and
// strongly while it runs, so it may unsubscribe itself.

#include "port/HandlerList.h"
#include "sim/SimulatedDesktop.h"

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace vantory {

struct SimulatedDesktop::Registry {
    struct GlobalMonitor {
        InputEventMask mask = 0;
        GlobalMonitorHandler handler;
    };
    struct LocalMonitor {
        InputEventMask mask = 0;
        LocalMonitorHandler handler;
    };
    struct Observer {
        Pid pid = 0;
        AXNotificationHandler handler;
        // (element token, notification name)
        std::set<std::pair<std::uint64_t, std::string>> registrations;
    };
    using ActivationHandler = std::function<void(std::optional<RunningApplication>)>;
    using SpaceHandler = std::function<void()>;

    HandlerList<ActivationHandler> activation;
    HandlerList<SpaceHandler> spaceChange;
    HandlerList<GlobalMonitor> globalMonitors;
    HandlerList<LocalMonitor> localMonitors;
    HandlerList<Observer> observers;
};

} // namespace vantory
