#pragma once

// Turns global keyboard and mouse input into the wheel's requests: open, switch ring, commit,
// cancel, quick-fire and latch. It draws nothing and tracks no pointer; it reads the store and
// reports through five callbacks. Its lifecycle installs the event tap while the process is
// trusted, keeps two fallback hot keys while no tap is installed, and polls the trust.

#include "app/VantoryStore.h"
#include "core/Geometry.h"
#include "core/WheelVocabulary.h"
#include "port/Accessibility.h"
#include "port/Applications.h"
#include "port/Input.h"
#include "port/Scheduler.h"
#include "port/Screens.h"
#include "port/Workspace.h"

#include <QMetaObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantory {

struct TriggerEngineEnvironment {
    VantoryStore& store;
    Scheduler& scheduler;
    Accessibility& accessibility;
    Screens& screens;
    Workspace& workspace;
    Applications& applications;
    TriggerInput& input;
};

class TriggerEngine {
public:
    enum class HoldSource { option, control, command, capsLock, middleMouse };

    // Below this many seconds between the open and the release, the wheel stays open.
    static constexpr double latchThreshold = 0.34;
    static constexpr double trustedPollInterval = 3.0;
    static constexpr double untrustedPollInterval = 0.5;
    // Where trust cannot change and the desktop tells when a held combination may be free, the
    // poll only stands in for what it does not tell. Each tick asks the server (a wake-up and a
    // round trip, about a millisecond of CPU), which is what idle costs while the keys are held.
    static constexpr double heldElsewherePollInterval = 20.0;

    explicit TriggerEngine(TriggerEngineEnvironment environment);
    // Stops: no tap, hot key, timer or observer outlives the engine.
    ~TriggerEngine();
    TriggerEngine(const TriggerEngine&) = delete;
    TriggerEngine& operator=(const TriggerEngine&) = delete;

    // (point in the bottom-left space, dragged file URLs, ring)
    std::function<void(Point, std::vector<std::filesystem::path>, WheelRing)> onOpenWheel =
        [](Point, std::vector<std::filesystem::path>, WheelRing) {};
    std::function<void()> onCommitWheel = [] {};
    std::function<void()> onCancelWheel = [] {};
    std::function<void(WheelRing)> onSelectRing = [](WheelRing) {};
    std::function<void(int)> onQuickFireIndex = [](int) {};

    void start();
    // Safe to call twice, or without a start.
    void stop();
    void refreshPermissionState();
    void installEventTap();
    void removeEventTap();

    // The tap's entry: re-enables a tap the desktop turned off, decides everything else.
    TapDecision dispatchTapEvent(const TapEvent& event);
    // True: swallow.
    bool handleEvent(const TapEvent& event);
    void finishHold();
    void handleFallbackHotKey(WheelRing ring);

    static std::optional<int> quickFireIndex(std::uint16_t keyCode);
    // pressedButtons: as the event found them, when it tells.
    std::vector<std::filesystem::path>
    currentDraggedFileURLs(std::optional<std::uint32_t> pressedButtons = std::nullopt);
    // What the tap has to take in the present mode and wheel state.
    TapInterest tapInterest() const;

    bool isLatchedOpen() const { return isLatchedOpen_; }
    void setLatchedOpen(bool latched) { isLatchedOpen_ = latched; }
    std::optional<HoldSource> activeHoldSource() const { return activeHoldSource_; }
    void setActiveHoldSource(std::optional<HoldSource> hold) { activeHoldSource_ = hold; }
    bool hasEventTap() const { return eventTap_ != nullptr; }
    bool hasHotKeyFallbacks() const { return workspaceFallbackHotKey_ || tacticalFallbackHotKey_; }
    // 0 before the first schedule and while no poll is needed; the timer's interval otherwise.
    double permissionPollInterval() const { return permissionPollInterval_; }
    bool hasPermissionTimer() const { return permissionTimer_.isActive(); }

private:
    void open(HoldSource hold, WheelRing ring, const TapEvent& cause);
    void clearLatchAndHold();
    // A trigger combination (Option-, Command- or Control-Tab) for ring with hold.
    bool handleTabTrigger(const TapEvent& event, HoldSource hold, WheelRing ring);
    void schedulePermissionPoll();
    void installHotKeyFallbacks();
    void removeHotKeyFallbacks();
    // The fallback hot keys exist exactly while the engine runs without a tap: registered, they
    // would take the combinations the tap passes on.
    void syncHotKeyFallbacks();
    void refreshIfAlive();

    TriggerEngineEnvironment env_;
    std::unique_ptr<EventTap> eventTap_;
    TimerHandle permissionTimer_;
    double permissionPollInterval_ = 0;
    std::optional<Subscription> appActiveObserver_;
    std::optional<Subscription> mayBeFreeObserver_;
    std::optional<Subscription> workspaceFallbackHotKey_;
    std::optional<Subscription> tacticalFallbackHotKey_;
    // Nothing means the distant past.
    std::optional<MonotonicTime> wheelOpenedAt_;
    bool isLatchedOpen_ = false;
    std::optional<HoldSource> activeHoldSource_;
    bool started_ = false;
    QMetaObject::Connection storeConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
