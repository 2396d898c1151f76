/*
 * Holds the installed tap, the hot keys and the combinations held elsewhere in one State, which
 * simulate consults for each event. The EventTap and the hot key subscriptions handed out refer
 * back to State weakly, so they may outlive this object. Handlers are called in the middle of
 * simulate and may remove the very tap or hot key that is running.
 */
#include "sim/SimulatedTriggerInput.h"

#include "port/HandlerList.h"

#include <algorithm>
#include <map>

namespace vantory {

struct SimulatedTriggerInput::State {
    struct Tap {
        TapInterest interest;
        EventTapHandler handler;
        bool enabled = true;
    };
    // At most one tap; nullptr when none is installed.
    std::shared_ptr<Tap> tap;
    std::map<int, std::pair<KeyCombination, std::shared_ptr<std::function<void()>>>> hotKeys;
    int nextHotKey = 1;
    std::vector<KeyCombination> heldElsewhere;
    HandlerList<std::function<void()>> mayBeFree;

    bool takenElsewhere(const KeyCombination& c) const {
        return std::find(heldElsewhere.begin(), heldElsewhere.end(), c) != heldElsewhere.end();
    }
};

namespace {

class SimTap final : public EventTap {
public:
    SimTap(std::weak_ptr<SimulatedTriggerInput::State> state,
           std::shared_ptr<SimulatedTriggerInput::State::Tap> tap)
        : state_(std::move(state)), tap_(std::move(tap)) {}
    ~SimTap() override {
        // Destroying the EventTap uninstalls the tap, and only then can createEventTap make
        // another.
        if (auto s = state_.lock(); s && s->tap == tap_) s->tap.reset();
    }
    void enable() override { tap_->enabled = true; }
    void setInterest(const TapInterest& interest) override { tap_->interest = interest; }

private:
    std::weak_ptr<SimulatedTriggerInput::State> state_;
    std::shared_ptr<SimulatedTriggerInput::State::Tap> tap_;
};

} // namespace

SimulatedTriggerInput::SimulatedTriggerInput(Accessibility& accessibility)
    : accessibility_(accessibility), state_(std::make_shared<State>()) {}

SimulatedTriggerInput::~SimulatedTriggerInput() = default;

SimulatedTriggerInput::Outcome SimulatedTriggerInput::simulate(const TapEvent& event) {
    // The local copy keeps the tap and its handler alive if the handler destroys its own EventTap.
    // The tap's interest is recorded but does not filter what the handler sees here.
    if (auto tap = state_->tap; tap && tap->enabled) {
        if (tap->handler(event) == TapDecision::swallow) return Outcome::swallowed;
    }
    const auto& e = event.event;
    // A repeat from a key held down does not fire a hot key; unless the tap swallowed it, it is
    // delivered.
    if (e.type == InputEventType::keyDown && !e.isRepeat) {
        const KeyCombination pressed{e.keyCode, e.flags & modifier::heldMask};
        // Ids rise, so if a combination is registered twice the earlier one wins. Returning right
        // after the handler also means the loop never goes on from an entry the handler erased.
        for (const auto& [id, entry] : state_->hotKeys) {
            if (entry.first != pressed) continue;
            auto handler = entry.second; // the handler may unregister its own hot key
            (*handler)();
            return Outcome::hotKey;
        }
    }
    delivered_.push_back(event);
    return Outcome::delivered;
}

void SimulatedTriggerInput::disableTap(TapEvent::Kind reason) {
    auto tap = state_->tap;
    if (!tap) return;
    // Turned off before the notice, so a handler that answers by calling enable leaves the tap on.
    tap->enabled = false;
    TapEvent notice;
    notice.kind = reason;
    tap->handler(notice);
}

void SimulatedTriggerInput::holdElsewhere(KeyCombination combination) {
    state_->heldElsewhere.push_back(combination);
}

void SimulatedTriggerInput::releaseElsewhere(KeyCombination combination) {
    // Removes every copy, so a combination held twice is free after one release.
    std::erase(state_->heldElsewhere, combination);
    if (tells_) state_->mayBeFree.forEach([](const auto& tell) { tell(); });
}

std::optional<Subscription>
SimulatedTriggerInput::observeHeldCombinationsMayBeFree(std::function<void()> onMaybeFree) {
    // The handler is not kept in this case, so switching the notices on later does not reach it;
    // the caller must ask again.
    if (!tells_) return std::nullopt;
    return state_->mayBeFree.add(std::move(onMaybeFree));
}

bool SimulatedTriggerInput::tapInstalled() const {
    return state_->tap != nullptr;
}

bool SimulatedTriggerInput::tapEnabled() const {
    return state_->tap && state_->tap->enabled;
}

TapInterest SimulatedTriggerInput::tapInterest() const {
    return state_->tap ? state_->tap->interest : TapInterest{};
}

std::vector<KeyCombination> SimulatedTriggerInput::hotKeys() const {
    std::vector<KeyCombination> out;
    for (const auto& [id, entry] : state_->hotKeys)
        out.push_back(entry.first);
    return out;
}

std::unique_ptr<EventTap> SimulatedTriggerInput::createEventTap(const TapInterest& interest,
                                                                EventTapHandler handler) {
    if (!accessibility_.isProcessTrusted() || state_->tap) return nullptr;
    // One combination held elsewhere is enough to refuse the whole tap; tapsCreated_ does not
    // count refusals.
    if (std::any_of(interest.combinations.begin(), interest.combinations.end(),
                    [&](const KeyCombination& c) { return state_->takenElsewhere(c); }))
        return nullptr;
    ++tapsCreated_;
    state_->tap = std::make_shared<State::Tap>(State::Tap{interest, std::move(handler), true});
    return std::make_unique<SimTap>(state_, state_->tap);
}

std::optional<Subscription> SimulatedTriggerInput::registerHotKey(KeyCombination combination,
                                                                  std::function<void()> onPressed) {
    if (state_->takenElsewhere(combination)) return std::nullopt;
    const int id = state_->nextHotKey++;
    state_->hotKeys[id] = {combination,
                           std::make_shared<std::function<void()>>(std::move(onPressed))};
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
        if (auto s = weak.lock()) s->hotKeys.erase(id);
    });
}

} // namespace vantory
