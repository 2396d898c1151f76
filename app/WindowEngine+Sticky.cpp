// Sticky groups: bringing a group's windows forward together, and re-tiling the group after the
// user resized one of its windows.

#include "app/WindowEngine.h"

#include <algorithm>

namespace vantory {

namespace {

// Lets the window settle after the mouse up before its frame is read.
constexpr Seconds kRetileDelay{0.07};

} // namespace

std::optional<AXElement> WindowEngine::boundWindow(const StickySlotBinding& binding,
                                                   const std::optional<Rect>& preferredScreen) {
    if (auto w = window(binding.pid, binding.windowID)) return w;
    return bestWindow(binding.pid, binding.bundleID, std::nullopt, preferredScreen, {});
}

void WindowEngine::raiseStickyGroup(const RunningApplication& application) {
    auto answer = stickyState.handleActivation(application.pid, desktop_.scheduler.wallNow());
    if (!answer) return;
    auto& ax = desktop_.accessibility;
    const auto focused = focusedWindow(application.pid);
    const std::uint32_t focusedID = focused ? ax.windowNumber(*focused) : 0;

    auto bringForward = [&](const AXElement& w) {
        ax.setAttribute(w, ax::minimized, AXValue(false));
        ax.performAction(w, ax::raiseAction);
    };
    for (const auto& binding : answer->others) {
        desktop_.applications.unhide(binding.pid);
        if (auto w = boundWindow(binding, std::nullopt)) bringForward(*w);
    }
    for (const auto& binding : answer->own) {
        if (focusedID != 0 && focusedID == binding.windowID) continue;
        if (auto w = window(binding.pid, binding.windowID)) bringForward(*w);
    }
    // The window the user brought forward ends on top of its group.
    if (focused) {
        ax.performAction(*focused, ax::raiseAction);
    } else if (auto best = bestWindow(application.pid, application.bundleID.value_or(""),
                                      std::nullopt, std::nullopt, {})) {
        ax.performAction(*best, ax::raiseAction);
    }
}

void WindowEngine::finishUserResize() {
    assertMainThread();
    auto element = std::exchange(resizedWindowElement_, std::nullopt);
    if (!element || !stickyState.isActive()) return;
    auto screen = activeDisplayScreen ? activeDisplayScreen : screenUnderMouse();
    if (!screen) return;
    const auto screens = desktop_.screens.screens();
    if (screens.empty()) return;
    // In the engine's scope, so that stop() ends it where it waits.
    retileTasks_.spawn(desktop_.scheduler, retileStickyGroup(*element, *screen, screens.front()));
}

Task<void> WindowEngine::retileStickyGroup(AXElement element, Screen screen, Screen primary) {
    co_await sleep(kRetileDelay);

    const auto observed = frame(element);
    if (!observed) co_return;
    const auto windowID = desktop_.accessibility.windowNumber(element);
    if (windowID == 0) co_return;
    const Rect visible = usableFrame(screen, primary);

    // The copy taken at apply time may be stale: the Studio may have edited or deleted the
    // workspace since. Only its rectangles may change, on the workspace as it is stored now.
    std::optional<WorkspaceGroup> stored;
    if (stickyState.activeGroup) {
        const auto id = stickyState.activeGroup->id;
        const auto& groups = store.groups();
        auto it = std::ranges::find(groups, id, &WorkspaceGroup::id);
        if (it != groups.end()) stored = *it;
        if (!stickyState.adoptStoredGroup(stored)) {
            if (store.activeStickyGroupID() == id) store.setActiveStickyGroupID(std::nullopt);
            co_return;
        }
    }

    auto result =
        stickyState.reflowAfterResize(windowID, desktop_.scheduler.wallNow(), *observed, visible,
                                      screen.backingScaleFactor);
    if (!result) co_return;
    for (const auto& sibling : result->siblingFrames)
        if (auto w = boundWindow(sibling.binding, std::nullopt))
            setFrame(*w, sibling.binding.pid, sibling.frame);
    store.upsertGroup(result->group);
    onFocusCutoutsChanged();
}

} // namespace vantory
