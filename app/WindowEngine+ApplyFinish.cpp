// The end of a workspace apply: the display swap, placing and raising the chosen windows, hiding
// the others, checking where the windows landed, and the records and report of the run.

#include "app/WindowEngine.h"

#include "core/LayoutResolver.h"

namespace vantory {

namespace {

// Un-minimised and full-screen windows are still animating.
constexpr Seconds kUnminimizeSettle{0.22};
// Stage Manager brings the first application's stage in.
constexpr Seconds kFirstStageSettle{0.16};
constexpr Seconds kDockClickSettle{0.2};
constexpr Seconds kHideOthersSettle{0.06};
// The pause before frames are read back; without it, a window still on its way would be measured
// too early.
constexpr Seconds kVerifySettle{0.08};
constexpr Seconds kResetSettle{0.1};
// A window whose origin lies further from its slot did not take its frame.
constexpr double kMoveTolerance = 28.0;
// Reflowed frames that differ less are not worth a write.
constexpr double kReflowTolerance = 1.0;

// Compares origin and size, each against the tolerance on its own. With a tolerance of 1, widths
// of 800 and 801 count as equal, 800 and 801.5 do not.
bool differsMoreThan(const Rect& a, const Rect& b, double tolerance) {
    return std::abs(a.minX() - b.minX()) > tolerance || std::abs(a.minY() - b.minY()) > tolerance ||
           std::abs(a.w() - b.w()) > tolerance || std::abs(a.h() - b.h()) > tolerance;
}

} // namespace

// Runs the closing steps in a fixed order: make room on the target display, place, hide the rest,
// then check. False means the run was cancelled and the later steps were skipped; windows already
// moved stay where they are.
Task<bool> WindowEngine::finishApply(ApplyRunState& state) {
    if (state.didUnminimize) {
        co_await sleep(kUnminimizeSettle);
        if (bool stop = co_await cancelled(); stop) co_return false;
    }
    swapDisplays(state);
    const bool placed = co_await placeWindows(state);
    if (!placed) co_return false;
    const bool hidden = co_await hideOtherWindows(state);
    if (!hidden) co_return false;
    // The check exists to let slots adjust to one another, so a single placed window goes without
    // it.
    if (state.placedWindows.size() >= 2) {
        const bool verified = co_await verifyPlacement(state);
        if (!verified) co_return false;
    }
    bool stop = co_await cancelled();
    co_return !stop;
}

// Moves the workspace standing on the target display to a partner display, and notes in the run
// state what moved, for hideOtherWindows and recordApply to use.
void WindowEngine::swapDisplays(ApplyRunState& state) {
    // Moving what stands on the target display makes room for windows; with none to place it
    // would only push another workspace away (and record it on two displays).
    if (state.placedWindows.empty()) return;
    const auto partner = swapPartnerScreen(state.group.id, state.targetScreen, state.primaryScreen,
                                           state.preApplyFrames);
    if (!partner) return;
    const std::uint32_t partnerID = displayID(*partner);
    // Read before the move, and copied as an ID rather than held as an iterator, because the test
    // after the move needs to know what stood here beforehand.
    const auto recordedBefore = displayWorkspaces.find(state.targetDisplayID);
    const std::optional<Uuid> targetWorkspace = recordedBefore != displayWorkspaces.end()
                                                    ? std::optional(recordedBefore->second.group.id)
                                                    : std::nullopt;
    auto moved =
        moveDisplacedGroup(state.targetDisplayID, partnerID, state.group.id, state.claimedWindowIDs,
                           state.targetScreenFrame, state.targetUsableFrame,
                           usableFrame(*partner, state.primaryScreen), partner->backingScaleFactor);
    state.movedWindowIDs = std::move(moved.moved);
    state.swappedGroupName = std::move(moved.groupName);
    // True only if the workspace recorded on the target beforehand is now the one recorded on the
    // partner. Windows having moved is not enough, since recordApply may drop the target's record
    // on the strength of this flag.
    if (targetWorkspace && !state.movedWindowIDs.empty() && state.swappedGroupName) {
        const auto onPartner = displayWorkspaces.find(partnerID);
        state.swapMovedTargetWorkspace =
            onPartner != displayWorkspaces.end() && onPartner->second.group.id == *targetWorkspace;
    }
}

// Raises from last to first, so slots A, B, C are raised as C, B, A and A ends on top. The first
// window is raised again after its application is activated, as activation can bring another of
// its windows forward. The list must not be empty; both callers return early in that case.
void WindowEngine::raisePlacedWindows(const ApplyRunState& state) {
    auto& ax = desktop_.accessibility;
    for (auto it = state.placedWindows.rbegin(); it != state.placedWindows.rend(); ++it)
        ax.performAction(it->element, ax::raiseAction);
    const PlacedWindow& first = state.placedWindows.front();
    if (runningApplication(desktop_.applications, first.pid)) {
        desktop_.applications.activate(first.pid);
        ax.performAction(first.element, ax::raiseAction);
    }
}

// Without Stage Manager the windows are framed and then raised in one go, with no pause. With it,
// each application is brought in in turn and all frames are written again at the end.
Task<bool> WindowEngine::placeWindows(ApplyRunState& state) {
    auto& ax = desktop_.accessibility;
    auto& apps = desktop_.applications;
    if (state.placedWindows.empty()) co_return true;

    if (!state.stageManagerEnabled) {
        for (const auto& placed : state.placedWindows) {
            if (runningApplication(apps, placed.pid)) apps.unhide(placed.pid);
            setFrame(placed.element, placed.pid, placed.targetFrame);
        }
        raisePlacedWindows(state);
        co_return true;
    }

    // Each process is brought in once. For windows of processes 10, 20 and 10, the third is only
    // raised, because its application has already been handled.
    std::set<Pid> handledPIDs;
    const std::vector<PlacedWindow>& placed = state.placedWindows;
    const PlacedWindow& first = placed.front();
    // The first application is activated directly and given time to settle, so that the others
    // join its stage instead of replacing it.
    if (runningApplication(apps, first.pid)) {
        handledPIDs.insert(first.pid);
        apps.unhide(first.pid);
        apps.activate(first.pid);
        ax.performAction(first.element, ax::raiseAction);
        setFrame(first.element, first.pid, first.targetFrame);
        co_await sleep(kFirstStageSettle);
        if (bool stop = co_await cancelled(); stop) co_return false;
    }
    for (std::size_t i = 1; i < placed.size(); ++i) {
        const PlacedWindow& w = placed[i];
        if (!handledPIDs.insert(w.pid).second) {
            ax.performAction(w.element, ax::raiseAction);
            continue;
        }
        auto application = runningApplication(apps, w.pid);
        // The window is passed over only in this round; the last loop still writes its frame.
        if (!application) continue;
        apps.unhide(w.pid);
        // If the Dock item cannot be clicked, raising the window is the substitute, and no pause
        // is needed.
        if (clickDockItem(*application)) {
            co_await sleep(kDockClickSettle);
            if (bool stop = co_await cancelled(); stop) co_return false;
        } else {
            ax.performAction(w.element, ax::raiseAction);
        }
    }
    // Written only now, for the first window a second time, because bringing in the other
    // applications can shift windows that were already placed.
    for (const auto& w : placed)
        setFrame(w.element, w.pid, w.targetFrame);
    co_return true;
}

// Does nothing when the setting is off or when no window was placed, so a failed apply does not
// clear the screen.
Task<bool> WindowEngine::hideOtherWindows(ApplyRunState& state) {
    if (!store.hideOtherAppsOnApply() || state.placedWindows.empty()) co_return true;
    const Pid own = desktop_.applications.ownPid();
    // Windows just moved to the partner display are kept as well; otherwise the swapped workspace
    // would be minimised right after its move.
    WindowNumberSet keep = state.claimedWindowIDs;
    keep.insert(state.movedWindowIDs.begin(), state.movedWindowIDs.end());

    minimizeOtherAppsWindows(keep, own, state.targetScreenFrame);
    // Applications that own placed windows may have further windows open. Each process is swept
    // once, however many slots it fills.
    std::set<Pid> swept;
    for (const auto& placed : state.placedWindows)
        if (swept.insert(placed.pid).second)
            minimizeExtraWindows(placed.pid, placed.bundleID, keep, state.targetScreenFrame);
    co_await sleep(kHideOthersSettle);
    if (bool stop = co_await cancelled(); stop) co_return false;
    // The second pass catches windows that came up, or had not yet gone, during the pause. Raising
    // comes last so that the minimising cannot leave another window in front.
    minimizeOtherAppsWindows(keep, own, state.targetScreenFrame);
    raisePlacedWindows(state);
    co_return true;
}

// Works in three steps: read the frames back, give windows that missed their slot one more try,
// then adjust the layout to the sizes the windows really took.
Task<bool> WindowEngine::verifyPlacement(ApplyRunState& state) {
    auto& ax = desktop_.accessibility;
    co_await sleep(kVerifySettle);
    if (bool stop = co_await cancelled(); stop) co_return false;

    // Frames are keyed by slot ID, the key the layout resolver's maps share. The slot index must
    // lie within the group's slots, as it is not checked here.
    const auto slotIDOf = [&](const PlacedWindow& w) {
        return state.group.slots[static_cast<std::size_t>(w.slotIndex)].id;
    };
    FrameMap actualFrames;
    // These pointers lead into placedWindows and are used again after a pause, so that vector must
    // not change while this coroutine runs.
    std::vector<const PlacedWindow*> offTarget;
    for (const auto& w : state.placedWindows) {
        const auto actual = frame(w.element);
        // A window whose frame cannot be read is neither retried nor counted in the reflow.
        if (!actual) continue;
        actualFrames[slotIDOf(w)] = *actual;
        if (LayoutResolver::hasMoved(w.targetFrame, *actual, kMoveTolerance))
            offTarget.push_back(&w);
    }
    if (!offTarget.empty()) {
        for (const PlacedWindow* w : offTarget) {
            // A minimised window would not show its new frame, so this is cleared before the frame
            // is written.
            ax.setAttribute(w->element, ax::minimized, AXValue(false));
            setFrame(w->element, w->pid, w->targetFrame);
        }
        co_await sleep(kResetSettle);
        if (bool stop = co_await cancelled(); stop) co_return false;
        // If the second reading fails, the old off-target frame stays in the map and the window
        // drops out of the settled set below.
        for (const PlacedWindow* w : offTarget)
            if (const auto again = frame(w->element)) actualFrames[slotIDOf(*w)] = *again;
    }

    // Only windows standing near their slot say something reliable about the size they accept. One
    // that stayed elsewhere would distort the layout of the others.
    FrameMap settledFrames;
    for (const auto& w : state.placedWindows) {
        const auto it = actualFrames.find(slotIDOf(w));
        if (it != actualFrames.end() &&
            !LayoutResolver::hasMoved(w.targetFrame, it->second, kMoveTolerance))
            settledFrames.insert(*it);
    }
    if (!settledFrames.empty()) {
        const FrameMap reflowFrames = LayoutResolver::framesRespectingMinimumSizes(
            LayoutResolver::inDevicePixels(state.group, state.targetScreen.backingScaleFactor),
            state.targetFrames, settledFrames, state.targetUsableFrame);
        // With a target width of 700, a reflowed width of 640 is written, while 700.5 is left
        // alone. These last writes are not checked again.
        for (const auto& w : state.placedWindows) {
            const auto it = reflowFrames.find(slotIDOf(w));
            if (it != reflowFrames.end() &&
                differsMoreThan(it->second, w.targetFrame, kReflowTolerance))
                setFrame(w.element, w.pid, it->second);
        }
    }
    co_return true;
}

// Brings the lasting records in line with the run, then reports. A workspace is recorded on one
// display at most, so its entries on other displays go first.
void WindowEngine::recordApply(ApplyRunState& state) {
    const Uuid groupID = state.group.id;
    std::erase_if(displayWorkspaces, [&](const auto& entry) {
        return entry.first != state.targetDisplayID && entry.second.group.id == groupID;
    });
    // Without new bindings the target keeps its earlier record, unless that workspace was moved to
    // the partner.
    if (!state.newBindings.empty()) {
        displayWorkspaces[state.targetDisplayID] = DisplayWorkspace{state.group, state.newBindings};
    } else if (state.swapMovedTargetWorkspace) {
        // That workspace now stands on the partner display; it is recorded there alone.
        displayWorkspaces.erase(state.targetDisplayID);
    }

    // Applying a workspace that is not sticky, or that bound no window, also ends any sticky
    // workspace active before; the state in memory and the stored ID change together.
    if (state.group.isSticky && !state.newBindings.empty()) {
        stickyState.activate(state.group, state.newBindings, desktop_.scheduler.wallNow());
        store.setActiveStickyGroupID(groupID);
    } else {
        stickyState.reset();
        store.setActiveStickyGroupID(std::nullopt);
    }
    // Comes after the sticky state is updated, because focusCutouts reads the bindings from it.
    onFocusCutoutsChanged();

    if (!state.completion) return;
    WorkspaceApplyReport report;
    report.groupName = state.group.name;
    // Tiled counts the placed windows and total the slots of the group, so 3 of 4 means that one
    // slot got no window.
    report.tiledCount = static_cast<std::int64_t>(state.placedWindows.size());
    report.totalCount = static_cast<std::int64_t>(state.group.slots.size());
    report.missingApps = state.missingApps;
    report.launchedTerminalCount = state.launchedTerminalCount;
    report.reusedTerminalCount = state.reusedTerminalCount;
    report.launchedBrowserCount = state.launchedBrowserCount;
    report.reusedBrowserCount = state.reusedBrowserCount;
    report.didSwapDisplays = !state.movedWindowIDs.empty();
    report.swappedGroupName = state.swappedGroupName;
    report.notes = state.notes;
    state.completion(report);
}

} // namespace vantory
