// The workspace apply: the entry, the run's setup, the walk over the slots and the preparation
// every chosen window receives before the windows are placed together.

#include "app/WindowEngine.h"

#include "core/SlotDescriptions.h"

namespace vantory {

namespace {

// A window leaving full screen animates before it can be un-minimised or moved.
constexpr Seconds kFullScreenExitSettle{0.45};
// Smaller frames say nothing about where the window stood.
constexpr Size kMinRecordedFrame{100, 80};

} // namespace

// Works out the target screen and all slot frames before touching the run in progress, so a call
// that ends early does not cancel it. Without a given screen, the one under the mouse is used.
void WindowEngine::applyGroup(const WorkspaceGroup& group, std::optional<Screen> screen,
                              bool relaunch, ApplyCompletion completion) {
    assertMainThread();
    std::optional<Screen> target = screen ? std::move(screen) : screenUnderMouse();
    if (!target) return;
    const auto screens = desktop_.screens.screens();
    if (screens.empty()) return;
    const Screen primary = screens.front();
    activeDisplayScreen = *target;

    store.refreshStageManagerEnabled();
    const bool stageManager = store.isStageManagerEnabled();

    ApplyRunState state;
    // The frames are computed from the repaired group, and the run keeps that same group, so slot
    // ids and frames match.
    state.group = LayoutResolver::repairLayout(group);
    state.targetScreenFrame = LayoutResolver::flipped(target->frame, primary.frame.maxY());
    state.targetUsableFrame = usableFrame(*target, primary);
    state.targetFrames = LayoutResolver::frames(
        LayoutResolver::inDevicePixels(state.group, target->backingScaleFactor),
        state.targetUsableFrame);
    // Nothing to place: the run that may be going on is left alone.
    if (state.targetFrames.empty()) return;

    state.relaunch = relaunch;
    state.stageManagerEnabled = stageManager;
    state.targetScreen = *target;
    state.primaryScreen = primary;
    state.completion = std::move(completion);

    // Cancelling is cooperative: the older run ends when it next checks for cancellation. Windows
    // it has already changed stay changed.
    if (activeApplyTask) activeApplyTask->cancel();
    activeApplyTask = applyTasks_.spawn(desktop_.scheduler, runApply(std::move(state)));
}

// Takes the state by value so that it lives in this coroutine's frame; the steps below hold
// references to it across their pauses. A cancelled run returns before recordApply.
Task<void> WindowEngine::runApply(ApplyRunState state) {
    if (bool stop = co_await cancelled(); stop) co_return;
    assertMainThread();

    state.targetDisplayID = displayID(state.targetScreen);
    // Collects the bindings this same group has on other displays. If two displays bind one slot,
    // the later one in the iteration wins.
    for (const auto& [display, entry] : displayWorkspaces) {
        if (display == state.targetDisplayID || entry.group.id != state.group.id) continue;
        for (const auto& binding : entry.bindings)
            state.otherDisplayBindings.insert_or_assign(binding.slotID, binding);
    }

    const bool walked = co_await walkSlots(state);
    if (!walked) co_return;
    const bool finished = co_await finishApply(state);
    if (!finished) co_return;
    recordApply(state);
}

Task<bool> WindowEngine::walkSlots(ApplyRunState& state) {
    // A copy: the slot paths hold a slot across their pauses.
    const std::vector<LayoutSlot> slots = state.group.slots;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (bool stop = co_await cancelled(); stop) co_return false;
        const LayoutSlot& slot = slots[k];
        // A slot without a frame is skipped silently and is not reported as a missing app.
        if (!state.targetFrames.contains(slot.id)) continue;
        // Under Stage Manager only the first slot may activate its app: with three slots, the
        // flags are true, false, false.
        const bool activates = !state.stageManagerEnabled || k == 0;

        SlotOutcome outcome;
        if (hasTerminalSetup(slot)) {
            outcome = co_await terminalSlot(state, slot, activates);
        } else if (hasBrowserSetup(slot)) {
            outcome = co_await browserSlot(state, slot, activates);
        } else {
            outcome = co_await plainSlot(state, slot, activates);
        }
        // Cancellation ends the whole walk, whereas a slot that yields no window is noted and the
        // walk goes on.
        if (outcome.cancelled) co_return false;
        if (!outcome.window) {
            state.missingApps.push_back(slot.appName);
            continue;
        }
        const bool prepared =
            co_await prepareWindow(state, k, outcome.window->first, outcome.window->second);
        if (!prepared) co_return false;
    }
    // Catches a cancellation that came in during the last slot.
    bool stop = co_await cancelled();
    co_return !stop;
}

// Returns false only when cancelled during a full-screen exit. The window's claim, binding and
// placement are added at the end, so a cancelled window leaves none of them.
Task<bool> WindowEngine::prepareWindow(ApplyRunState& state, std::size_t slotIndex, Pid pid,
                                       AXElement window) {
    auto& ax = desktop_.accessibility;
    const LayoutSlot slot = state.group.slots[slotIndex];
    auto leaveFullScreen = [&] { ax.setAttribute(window, ax::fullScreen, AXValue(false)); };

    if (boolAttribute(ax::minimized, window)) {
        // Full screen has to be left, and its animation waited out, before the window is
        // un-minimised.
        if (boolAttribute(ax::fullScreen, window)) {
            leaveFullScreen();
            co_await sleep(kFullScreenExitSettle);
            if (bool stop = co_await cancelled(); stop) co_return false;
        }
        ax.setAttribute(window, ax::minimized, AXValue(false));
        if (const auto number = ax.windowNumber(window); number != 0)
            moveWindowToActiveSpace(number);
        state.didUnminimize = true;
    } else {
        // Read before full screen is left, and only for windows that are not minimised. A 100 by
        // 80 frame is recorded; a 90 by 200 one is not.
        if (auto before = frame(window); before && before->w() >= kMinRecordedFrame.width &&
                                         before->h() >= kMinRecordedFrame.height)
            state.preApplyFrames.push_back(*before);
        if (boolAttribute(ax::fullScreen, window)) {
            leaveFullScreen();
            co_await sleep(kFullScreenExitSettle);
            if (bool stop = co_await cancelled(); stop) co_return false;
            // The flag covers leaving full screen too, not just un-minimising.
            state.didUnminimize = true;
        }
    }

    const std::uint32_t number = ax.windowNumber(window);
    if (number != 0) state.claimedWindowIDs.insert(number);
    // A window without a readable number is still never taken twice.
    state.claimedElements.insert(window);
    state.newBindings.push_back(StickySlotBinding{slot.id, pid, number, slot.bundleID});
    // The lookup with at() relies on walkSlots having skipped slots without a frame; it would
    // throw otherwise.
    state.placedWindows.push_back(PlacedWindow{static_cast<int>(slotIndex), pid, slot.bundleID,
                                               number, window, state.targetFrames.at(slot.id)});
    co_return true;
}

// The element is tried first, then the window number, which catches a window reached through a
// different element. Number 0 means unreadable and never counts as a match.
bool WindowEngine::isClaimed(const ApplyRunState& state, const AXElement& element) {
    if (state.claimedElements.contains(element)) return true;
    const auto number = desktop_.accessibility.windowNumber(element);
    return number != 0 && state.claimedWindowIDs.contains(number);
}

} // namespace vantory
