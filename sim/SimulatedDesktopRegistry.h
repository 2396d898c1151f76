#pragma once

// The callbacks a SimulatedDesktop has handed out subscriptions for. Subscriptions and observers
// hold it weakly, so cancelling after the desktop is gone does nothing; deliveries hold each
// handler weakly, so a handler removed before its turn on the main queue is not called.

#include "sim/SimulatedDesktop.h"

#include <map>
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

    int nextId = 1;
    std::map<int, std::shared_ptr<ActivationHandler>> activation;
    std::map<int, std::shared_ptr<SpaceHandler>> spaceChange;
    std::map<int, std::shared_ptr<GlobalMonitor>> globalMonitors;
    std::map<int, std::shared_ptr<LocalMonitor>> localMonitors;
    std::map<int, std::shared_ptr<Observer>> observers;

    // Adds value to the registry's map member and returns the subscription that removes it.
    template <typename T>
    static Subscription add(const std::shared_ptr<Registry>& registry,
                            std::map<int, std::shared_ptr<T>> Registry::*member, T value) {
        int id = registry->nextId++;
        ((*registry).*member)[id] = std::make_shared<T>(std::move(value));
        std::weak_ptr<Registry> weak = registry;
        return Subscription([weak, member, id] {
            if (auto r = weak.lock()) ((*r).*member).erase(id);
        });
    }
};

} // namespace vantory
