// The window engine's lifecycle and the observers through which the desktop reaches it.

#include "app/WindowEngine.h"

#include <cassert>

namespace vantory {

namespace {

// After an accepted sticky step, further steps wait this long (a raise sets off activations).
constexpr Seconds kStickySuppressionCooldown{0.45};

} // namespace

WindowEngine::WindowEngine(VantoryStore& store_, Desktop desktop, ApplyServices applyServices)
    : store(store_), stickyState(kStickySuppressionCooldown), desktop_(desktop),
      applyServices_(std::move(applyServices)) {}

WindowEngine::~WindowEngine() {
    stop();
}

void WindowEngine::assertMainThread() const {
    assert(desktop_.scheduler.isMainThread());
}

void WindowEngine::start() {
    assertMainThread();
    // The subscriptions die with the engine, so their handlers may hold it plainly.
    appActivationObserver_ = desktop_.workspace.observeApplicationActivated(
        [this](const std::optional<RunningApplication>& app) {
            assertMainThread();
            handleAppActivated(app);
        });
    spaceChangeObserver_ = desktop_.workspace.observeActiveSpaceChanged([this] {
        assertMainThread();
        handleActiveSpaceChanged();
    });
    mouseUpMonitor_ = desktop_.input.addGlobalMonitor(eventMask(InputEventType::leftMouseUp),
                                                      [this](const InputEvent&) {
                                                          assertMainThread();
                                                          handleMouseUp();
                                                      });
    if (auto front = desktop_.applications.frontmostApplication()) observeResizes(*front);
}

void WindowEngine::stop() {
    assertMainThread();
    if (activeApplyTask) activeApplyTask->cancel();
    activeApplyTask.reset();
    // A re-tile still waiting must not move windows or save the group once we are stopping: it
    // is destroyed where it waits.
    retileTasks_.stop();
    appActivationObserver_.reset();
    spaceChangeObserver_.reset();
    mouseUpMonitor_.reset();
    stopObservingResizes();
}

void WindowEngine::handleAppActivated(const std::optional<RunningApplication>& application) {
    assertMainThread();
    if (!application || application->pid == desktop_.applications.ownPid()) return;
    observeResizes(*application);
    raiseStickyGroup(*application);
    onFocusCutoutsChanged();
}

void WindowEngine::handleActiveSpaceChanged() {
    assertMainThread();
    onFocusCutoutsChanged();
}

void WindowEngine::handleMouseUp() {
    assertMainThread();
    finishUserResize();
}

void WindowEngine::observeResizes(const RunningApplication& application) {
    assertMainThread();
    if (application.pid == observedPID_) return;
    stopObservingResizes();
    if (application.pid == desktop_.applications.ownPid() ||
        !desktop_.accessibility.isProcessTrusted())
        return;
    auto observer = desktop_.accessibility.createObserver(
        application.pid, [this](const AXElement& element, const std::string& notification) {
            assertMainThread();
            handleWindowNotification(notification == ax::windowResizedNotification, element);
        });
    if (!observer) return;
    const AXElement appElement = desktop_.accessibility.applicationElement(application.pid);
    observer->addNotification(appElement, ax::windowResizedNotification);
    observer->addNotification(appElement, ax::windowMovedNotification);
    axObserver_ = std::move(observer);
    observedPID_ = application.pid;
}

void WindowEngine::stopObservingResizes() {
    assertMainThread();
    axObserver_.reset();
    observedPID_ = 0;
    resizedWindowElement_.reset();
}

void WindowEngine::handleWindowNotification(bool isResize, const AXElement& element) {
    assertMainThread();
    // Only a drag with the button held is the user's resize; a script's resize is not.
    if (isResize && (desktop_.screens.pressedMouseButtons() & leftMouseButtonMask))
        resizedWindowElement_ = element;
    onFocusCutoutsChanged();
}

} // namespace vantory
