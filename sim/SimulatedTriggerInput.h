#pragma once

// The trigger's input on the simulated desktop: a user's event goes to the event tap first
// (while one is installed and enabled), then to a matching hot key, then to the front
// application. Everything runs synchronously on the test's thread.

#include "port/Accessibility.h"
#include "port/Input.h"

#include <memory>
#include <vector>

namespace vantory {

class SimulatedTriggerInput final : public TriggerInput {
public:
    // Trust is read from accessibility: without it no tap can be made.
    explicit SimulatedTriggerInput(Accessibility& accessibility);
    ~SimulatedTriggerInput() override;
    SimulatedTriggerInput(const SimulatedTriggerInput&) = delete;
    SimulatedTriggerInput& operator=(const SimulatedTriggerInput&) = delete;

    enum class Outcome { swallowed, hotKey, delivered };
    // The user makes the event.
    Outcome simulate(const TapEvent& event);
    // The desktop turns the tap off and tells it so (the notice itself is passed on).
    void disableTap(TapEvent::Kind reason);

    // Another client holds the combination: neither a tap nor a hot key can take it.
    void holdElsewhere(KeyCombination combination);
    // The other client lets it go. As on X11, those observing are told only once told to tell
    // (tellWhenHeldMayBeFree); otherwise only asking again finds out.
    void releaseElsewhere(KeyCombination combination);
    void tellWhenHeldMayBeFree(bool tell) { tells_ = tell; }
    void setDraggedFileURLs(std::vector<std::filesystem::path> urls) { dragged_ = std::move(urls); }

    bool tapInstalled() const;
    bool tapEnabled() const;
    // The interest of the installed tap (empty without one).
    TapInterest tapInterest() const;
    std::vector<KeyCombination> hotKeys() const;
    // Every tap made so far, including removed ones.
    int tapsCreated() const { return tapsCreated_; }
    // The events that reached the front application, in order.
    const std::vector<TapEvent>& delivered() const { return delivered_; }

    // ---- TriggerInput
    std::unique_ptr<EventTap> createEventTap(const TapInterest& interest,
                                             EventTapHandler handler) override;
    std::optional<Subscription> registerHotKey(KeyCombination combination,
                                               std::function<void()> onPressed) override;
    std::vector<std::filesystem::path> draggedFileURLs() override { return dragged_; }
    std::optional<Subscription>
    observeHeldCombinationsMayBeFree(std::function<void()> onMaybeFree) override;

    struct State;

private:
    Accessibility& accessibility_;
    std::shared_ptr<State> state_;
    std::vector<std::filesystem::path> dragged_;
    std::vector<TapEvent> delivered_;
    int tapsCreated_ = 0;
    bool tells_ = false;
};

} // namespace vantory
