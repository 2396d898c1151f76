/*
 * Input arrives through the event tap, or through two hot keys while there is no tap, and leaves
 * as calls to the callbacks. Two pieces of state steer an open wheel: the hold source, which names
 * the key or button whose release ends it, and the latch, which keeps it open after a quick
 * release. Visibility, ring and hovered slice are only read from the store, so whoever receives
 * the callbacks has to update the store before the next event is judged. Permission refreshes
 * bring the tap, the hot keys and the poll rate into line with the current trust.
 */
#include "app/TriggerEngine.h"

#include <QObject>
#include <cassert>
#include <cmath>

namespace vantory {

namespace {

using Type = InputEventType;
constexpr int middleButton = 2;

bool isTab(const TapEvent& e, std::uint64_t modifiers) {
    // The masked flags must equal the wanted modifiers exactly, so a further held modifier covered
    // by the mask makes the match fail.
    return e.event.type == Type::keyDown && e.event.keyCode == keycode::tab &&
           (e.event.flags & modifier::heldMask) == modifiers;
}

bool released(const TapEvent& e, std::uint64_t flag) {
    // This is true for any modifier change that leaves the flag unset, not just for the release of
    // that key. Callers therefore also check which hold is active.
    return e.event.type == Type::flagsChanged && (e.event.flags & flag) == 0;
}

} // namespace

// The environment is a bundle of references, so the services behind it have to outlive the engine;
// the destructor still uses them through stop.
TriggerEngine::TriggerEngine(TriggerEngineEnvironment environment) : env_(environment) {
    // A grab-made tap takes the open wheel's keys only while the wheel shows, and the
    // trigger of the mode in force.
    storeConnection_ = QObject::connect(&env_.store, &VantoryStore::changed, [this](int property) {
        const auto p = static_cast<VantoryStore::Property>(property);
        if (eventTap_ && (p == VantoryStore::Property::isWheelVisible ||
                          p == VantoryStore::Property::triggerMode))
            eventTap_->setInterest(tapInterest());
    });
}

TriggerEngine::~TriggerEngine() {
    // stop still writes to the store, so the connection is cut first and no change reaches an
    // engine that is being taken down.
    QObject::disconnect(storeConnection_);
    stop();
    *alive_ = false;
}

// ---- Lifecycle

void TriggerEngine::start() {
    assert(env_.scheduler.isMainThread());
    // Set before the first refresh, because both the poll and the fallback hot keys are refused
    // while the engine is not started.
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Subscribed before the first refresh, since the choice of poll interval depends on whether
    // this observer exists. The weak pointer expires with the engine and stops a callback that
    // comes late.
    mayBeFreeObserver_ = env_.input.observeHeldCombinationsMayBeFree([this, alive] {
        if (alive.lock() && !eventTap_) refreshIfAlive();
    });
    // The refresh installs the tap, or the fallback hot keys where no tap can be made.
    refreshPermissionState();
    const Pid own = env_.applications.ownPid();
    // When this program comes to the front, trust is checked at once and does not wait for the
    // next poll.
    appActiveObserver_ = env_.workspace.observeApplicationActivated(
        [this, alive, own](std::optional<RunningApplication> app) {
            if (app && app->pid == own && alive.lock()) refreshIfAlive();
        });
    schedulePermissionPoll();
}

void TriggerEngine::stop() {
    permissionTimer_.cancel();
    appActiveObserver_.reset();
    mayBeFreeObserver_.reset();
    // This has to come before removeEventTap, which syncs the hot keys: on an engine still marked
    // as started, losing the tap would register them again.
    started_ = false;
    removeHotKeyFallbacks();
    removeEventTap();
}

void TriggerEngine::refreshIfAlive() {
    assert(env_.scheduler.isMainThread());
    refreshPermissionState();
}

void TriggerEngine::refreshPermissionState() {
    const bool trusted = env_.accessibility.isProcessTrusted();
    if (env_.store.accessibilityGranted() != trusted) env_.store.setAccessibilityGranted(trusted);
    // Trust alone does not guarantee a tap. If creating one fails, the pointer stays null and each
    // later refresh tries again while the hot keys stand in.
    if (trusted && !eventTap_)
        installEventTap();
    else if (!trusted && eventTap_)
        removeEventTap();
    if (env_.store.eventTapActive() != hasEventTap()) env_.store.setEventTapActive(hasEventTap());
    syncHotKeyFallbacks();
    schedulePermissionPoll();
}

void TriggerEngine::schedulePermissionPoll() {
    // Only a started engine polls: a refresh asked for after stop must not revive the timer.
    if (!started_) return;
    // Both are needed: a trusted process without a tap still polls at the fast rate, every 0.5
    // seconds and not every 3, unless trust cannot change.
    const bool settled = env_.store.accessibilityGranted() && env_.store.eventTapActive();
    double desired = settled ? trustedPollInterval : untrustedPollInterval;
    if (!env_.accessibility.trustCanChange()) {
        // Nothing can take an installed tap away: a poll would find nothing, only wake the
        // program.
        if (settled) {
            permissionTimer_.cancel();
            permissionPollInterval_ = 0;
            return;
        }
        // The desktop tells when a refused combination may be free; the poll is for the rest.
        if (mayBeFreeObserver_) desired = heldElsewherePollInterval;
    }
    // Each poll tick ends up here, so a timer that already runs at the wanted rate is left alone.
    // Going from 0.5 to 3.0 differs by 2.5 and replaces it.
    if (permissionTimer_.isActive() && std::abs(permissionPollInterval_ - desired) <= 0.05) return;
    permissionTimer_.cancel();
    permissionPollInterval_ = desired;
    std::weak_ptr<bool> alive = alive_;
    permissionTimer_ =
        env_.scheduler.every(Seconds(desired), Seconds(0.2 * desired), [this, alive] {
            if (alive.lock()) refreshIfAlive();
        });
}

// ---- The tap

void TriggerEngine::installEventTap() {
    // The callback holds a plain pointer to the engine, with no check that it is alive, so the tap
    // must be gone before the engine is; stop sees to that.
    eventTap_ = env_.input.createEventTap(
        tapInterest(), [this](const TapEvent& event) { return dispatchTapEvent(event); });
    env_.store.setEventTapActive(hasEventTap());
    syncHotKeyFallbacks();
}

void TriggerEngine::removeEventTap() {
    // The tap is dropped before the sync, which looks at this pointer to decide whether a started
    // engine needs its hot keys back.
    eventTap_.reset();
    env_.store.setEventTapActive(false);
    syncHotKeyFallbacks();
}

TapInterest TriggerEngine::tapInterest() const {
    // This list has to keep step with handleEvent: a combination handled there but not named here
    // would not reach a tap that takes only what it is asked to.
    TapInterest interest;
    interest.combinations.push_back({keycode::tab, modifier::control});
    switch (env_.store.triggerMode()) {
    case TriggerMode::optionTab:
        interest.combinations.push_back({keycode::tab, modifier::option});
        break;
    case TriggerMode::commandTabReplace:
        interest.combinations.push_back({keycode::tab, modifier::command});
        break;
    case TriggerMode::middleMouse:
        interest.buttons.push_back(middleButton);
        break;
    case TriggerMode::capsLock:
        // The lock is only watched: its event always goes on.
        break;
    }
    if (env_.store.isWheelVisible()) {
        interest.keysWithAnyModifiers = {keycode::returnKey, keycode::space, keycode::escape};
        for (auto code : keycode::digits)
            interest.keysWithAnyModifiers.push_back(code);
        for (auto code : keycode::keypadDigits)
            interest.keysWithAnyModifiers.push_back(code);
    }
    return interest;
}

TapDecision TriggerEngine::dispatchTapEvent(const TapEvent& event) {
    // The other kinds are notices about the tap and not input, so the event's fields are not
    // looked at. The pointer may be null because this method can also be called directly.
    if (event.kind != TapEvent::Kind::event) {
        if (eventTap_) eventTap_->enable();
        return TapDecision::pass;
    }
    assert(env_.scheduler.isMainThread());
    return handleEvent(event) ? TapDecision::swallow : TapDecision::pass;
}

// ---- The hold machine

void TriggerEngine::open(HoldSource hold, WheelRing ring, const TapEvent& cause) {
    // The time is taken before the callback runs, so whatever opening the wheel costs counts
    // towards the latch threshold.
    wheelOpenedAt_ = env_.scheduler.monotonicNow();
    isLatchedOpen_ = false;
    activeHoldSource_ = hold;
    // Where the event carries the pointer, asking the desktop again would only cost time.
    const Point location =
        cause.pointerLocation ? *cause.pointerLocation : env_.screens.pointerLocation();
    onOpenWheel(location, currentDraggedFileURLs(cause.pressedMouseButtons), ring);
}

void TriggerEngine::clearLatchAndHold() {
    isLatchedOpen_ = false;
    activeHoldSource_.reset();
}

bool TriggerEngine::handleTabTrigger(const TapEvent& e, HoldSource hold, WheelRing ring) {
    // A held Tab key repeats. The repeats are swallowed without effect, or they would close a
    // latched wheel just after it was asked for.
    if (e.event.isRepeat) return true;
    if (!env_.store.isWheelVisible()) {
        open(hold, ring, e);
    } else if (env_.store.activeRing() == ring) {
        // Pressing the same combination again closes a latched wheel. While the modifier is still
        // held, the press is only swallowed.
        if (isLatchedOpen_) {
            clearLatchAndHold();
            onCancelWheel();
        }
    } else {
        // A latched wheel changes ring and stays latched, with no hold. Otherwise the hold passes
        // to the new modifier: after a middle-button open, Control-Tab makes Control the hold, and
        // letting go of the button no longer ends the wheel.
        if (isLatchedOpen_)
            activeHoldSource_.reset();
        else
            activeHoldSource_ = hold;
        onSelectRing(ring);
    }
    return true;
}

bool TriggerEngine::handleEvent(const TapEvent& e) {
    const Type type = e.event.type;
    const bool visible = env_.store.isWheelVisible();
    const auto key = e.event.keyCode;

    // A. The open wheel's keys, whatever the modifiers, repeats included.
    if (type == Type::keyDown && visible) {
        if (key == keycode::returnKey || key == keycode::space) {
            // The state is cleared before the callback, here and in the branches below, so that
            // the later release of the modifier finds no hold and cannot finish the wheel a second
            // time.
            clearLatchAndHold();
            onCommitWheel();
            return true;
        }
        if (key == keycode::escape) {
            clearLatchAndHold();
            onCancelWheel();
            return true;
        }
        if (auto index = quickFireIndex(key)) {
            clearLatchAndHold();
            onQuickFireIndex(*index);
            return true;
        }
    }

    // B. Control-Tab, in every mode.
    if (isTab(e, modifier::control))
        return handleTabTrigger(e, HoldSource::control, WheelRing::tactical);

    // C. Control released.
    if (released(e, modifier::control) && visible && !isLatchedOpen_ &&
        activeHoldSource_ == HoldSource::control) {
        // The release is passed on although it ends the hold: other programs saw the modifier go
        // down and would otherwise believe it is still pressed.
        finishHold();
        return false;
    }

    // D. By trigger mode.
    switch (env_.store.triggerMode()) {
    case TriggerMode::optionTab:
    case TriggerMode::commandTabReplace: {
        // Both modes run the same steps and differ only in the modifier and the hold source that
        // goes with it.
        const bool option = env_.store.triggerMode() == TriggerMode::optionTab;
        const auto flag = option ? modifier::option : modifier::command;
        const auto hold = option ? HoldSource::option : HoldSource::command;
        if (isTab(e, flag)) return handleTabTrigger(e, hold, WheelRing::workspaces);
        if (released(e, flag) && visible && !isLatchedOpen_ && activeHoldSource_ == hold)
            finishHold();
        return false;
    }
    case TriggerMode::capsLock:
        if (type == Type::flagsChanged && key == keycode::capsLock) {
            // The flag tells the state of the lock, not of the key. Turning the lock on opens the
            // wheel, and turning it off counts as the release.
            if (e.event.flags & modifier::capsLock) {
                if (!visible) open(HoldSource::capsLock, WheelRing::workspaces, e);
            } else if (visible && !isLatchedOpen_ && activeHoldSource_ == HoldSource::capsLock) {
                finishHold();
            }
        }
        return false;
    case TriggerMode::middleMouse:
        if (type == Type::otherMouseDown && e.buttonNumber == middleButton) {
            if (!visible) open(HoldSource::middleMouse, WheelRing::workspaces, e);
            return true;
        }
        if (type == Type::otherMouseUp && e.buttonNumber == middleButton && visible &&
            !isLatchedOpen_ && activeHoldSource_ == HoldSource::middleMouse) {
            finishHold();
            // The press that opened the wheel was swallowed, so its release is swallowed too and
            // other programs see neither half of the click.
            return true;
        }
        return false;
    }
    return false;
}

void TriggerEngine::finishHold() {
    // The hold is over whatever follows, so once the wheel is latched no later release can match
    // it.
    activeHoldSource_.reset();
    // A hovered slice is committed however short the hold was; the time matters only when nothing
    // is hovered.
    if (env_.store.hoveredSliceIndex()) {
        isLatchedOpen_ = false;
        onCommitWheel();
        return;
    }
    const double elapsed = wheelOpenedAt_
                               ? Seconds(env_.scheduler.monotonicNow() - *wheelOpenedAt_).count()
                               : HUGE_VAL;
    // A release after 0.2 seconds latches the wheel, and one after 0.5 seconds, or exactly 0.34,
    // cancels it. With no recorded opening the time is infinite, which also cancels.
    if (elapsed < latchThreshold) {
        isLatchedOpen_ = true;
        return;
    }
    isLatchedOpen_ = false;
    onCancelWheel();
}

std::optional<int> TriggerEngine::quickFireIndex(std::uint16_t keyCode) {
    // The result is the position in either digit table, 0 to 5, so the two tables have to list
    // their keys in the same order and hold at least six.
    for (int i = 0; i < 6; ++i)
        if (keycode::digits[i] == keyCode || keycode::keypadDigits[i] == keyCode) return i;
    return std::nullopt;
}

std::vector<std::filesystem::path>
TriggerEngine::currentDraggedFileURLs(std::optional<std::uint32_t> pressedButtons) {
    // A value of zero is an answer, meaning no button is down; only a missing value makes the
    // engine ask the desktop.
    const auto buttons = pressedButtons ? *pressedButtons : env_.screens.pressedMouseButtons();
    // Dragged files are asked for only while the left button is down, so an ordinary open carries
    // an empty list.
    if (!(buttons & leftMouseButtonMask)) return {};
    return env_.input.draggedFileURLs();
}

// ---- The fallback hot keys

void TriggerEngine::installHotKeyFallbacks() {
    std::weak_ptr<bool> alive = alive_;
    auto handler = [this, alive](WheelRing ring) {
        return [this, alive, ring] {
            if (!alive.lock()) return;
            assert(env_.scheduler.isMainThread());
            handleFallbackHotKey(ring);
        };
    };
    // Each hot key is checked on its own. If one was refused because another program holds the
    // combination, a later refresh tries it again and leaves the registered one alone.
    if (!workspaceFallbackHotKey_)
        workspaceFallbackHotKey_ = env_.input.registerHotKey({keycode::tab, modifier::option},
                                                             handler(WheelRing::workspaces));
    if (!tacticalFallbackHotKey_)
        tacticalFallbackHotKey_ = env_.input.registerHotKey({keycode::tab, modifier::control},
                                                            handler(WheelRing::tactical));
}

void TriggerEngine::removeHotKeyFallbacks() {
    workspaceFallbackHotKey_.reset();
    tacticalFallbackHotKey_.reset();
}

void TriggerEngine::syncHotKeyFallbacks() {
    if (started_ && !eventTap_)
        installHotKeyFallbacks();
    else
        removeHotKeyFallbacks();
}

void TriggerEngine::handleFallbackHotKey(WheelRing ring) {
    // A hot key press may still be under way when a tap is installed. The tap handles the same
    // combination, so the press is dropped here.
    if (eventTap_) return;
    if (env_.store.isWheelVisible()) {
        if (env_.store.activeRing() == ring) {
            clearLatchAndHold();
            onCancelWheel();
        } else {
            onSelectRing(ring);
        }
        return;
    }
    wheelOpenedAt_ = env_.scheduler.monotonicNow();
    // A hot key reports only the press, so there is no release to wait for. The wheel opens
    // latched and without a hold, and the same hot key closes it again.
    isLatchedOpen_ = true;
    activeHoldSource_.reset();
    const Point location = env_.screens.pointerLocation();
    onOpenWheel(location, currentDraggedFileURLs(), ring);
}

} // namespace vantory
