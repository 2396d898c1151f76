// Plain slots in an apply: make sure the slot's application runs, then take the window that stood
// for the slot on another display, the application's best window, a window pulled over from
// another Space, or a new window asked of the application.

#include "app/BrowserLauncher.h"
#include "app/TerminalLauncher.h"
#include "app/WindowEngine.h"

#include "core/ChromiumBrowserKind.h"
#include "core/TerminalKind.h"

#include <algorithm>

namespace vantory {

namespace {

// Turns one plain layout slot into a window outcome: chosen, missing or stopped. plainSlot first
// secures a process, then tries its window sources from cheapest to most intrusive, and hands over
// to launchFallback when none of them gives a window. The claimed window numbers and elements in
// the run state are consulted at each source, so a window taken by an earlier slot is not handed
// out twice. Each pause is followed by a cancellation check before its result is used, because an
// empty result may only mean that the run was cancelled.
constexpr std::string_view kFinderBundleID = "com.apple.finder";
constexpr Seconds kSpaceMoveSettle{0.12};
constexpr Seconds kNewWindowPollInterval{0.1};
// With a sleep of 0.1 s before each check, 18 checks wait at least 1.8 s before the slot counts as
// missing.
constexpr int kNewWindowChecks = 18;
// Smaller entries of the window list are not documents.
constexpr Size kMinOffSpaceWindow{200, 160};
constexpr double kMinVisibleAlpha = 0.05;
// Full screen is judged by size and top edge together: on a 1440 by 900 screen, a 1440 by 900
// window at y 0 matches, while a 1440 by 875 window at y 25 differs by 25 in height and does not.
constexpr double kFullScreenSlack = 4.0;
constexpr double kFullScreenTop = 1.0;

std::string fileURL(const std::string& path) {
    return "file://" + path;
}

} // namespace

// The given process comes first whatever its activation policy, the other instances follow only
// when they are regular applications. The order matters, because callers stop at the first process
// that yields a window.
std::vector<Pid> WindowEngine::pids(std::string_view bundleID, Pid firstPID) {
    std::vector<Pid> out{firstPID};
    for (const auto& app : runningApplications(desktop_.applications, bundleID))
        if (app.pid != firstPID && app.activationPolicy == ActivationPolicy::regular)
            out.push_back(app.pid);
    return out;
}

// Prefers a regular instance that has a usable window, then the first regular one, then an
// instance of another policy, and launches only when nothing runs. With an accessory A, a
// windowless regular B and a regular C that has a window, the answer is C. An empty result covers
// an unknown application, a failed launch and a cancelled one alike, so callers must check
// cancellation before they read it as missing.
Task<std::optional<RunningApplication>> WindowEngine::runningOrLaunchedApp(std::string bundleID,
                                                                           bool activates) {
    assertMainThread();
    const auto instances = runningApplications(desktop_.applications, bundleID);
    const auto regular = activationPolicyRegular(instances);
    for (const auto& app : regular)
        if (bestWindow(app.pid, bundleID, std::nullopt, std::nullopt, {})) co_return app;
    if (!regular.empty()) co_return regular.front();
    if (!instances.empty()) co_return instances.front();

    const auto path = desktop_.workspace.applicationPath(bundleID);
    if (!path) co_return std::nullopt;
    OpenConfiguration configuration;
    configuration.activates = activates;
    configuration.hides = false;
    Workspace& workspace = desktop_.workspace;
    // Empty when the run was cancelled while the launch was under way.
    const auto result =
        co_await awaitCallback<OpenResult>([&](std::function<void(OpenResult)> resume) {
            workspace.openApplication(*path, configuration, std::move(resume));
        });
    if (!result) co_return std::nullopt;
    // The open result holds either the started application or another alternative; the latter ends
    // as an empty result below.
    if (const auto* app = std::get_if<RunningApplication>(&*result)) co_return *app;
    co_return std::nullopt;
}

// Picks the largest ordinary window of the process from the list of all windows, not just those on
// screen. Only the width and height of the screen frame are used, so the coordinate system of its
// origin does not matter.
std::optional<std::uint32_t> WindowEngine::offSpaceWindowID(Pid pid, const WindowNumberSet& skip,
                                                            const Rect& screenFrame) {
    assertMainThread();
    const auto list = desktop_.windowList.copyWindowList(WindowListScope::allWindows);
    if (!list) return std::nullopt;
    const Rect screen = screenFrame.standardized();
    std::optional<std::uint32_t> best;
    // Starts below any real area so that the first acceptable window wins; the strict comparison
    // further down keeps the earlier entry when two areas are equal.
    double bestArea = -1;
    for (const auto& info : *list) {
        // An entry without an owner compares unequal to the process and drops out here. Number 0
        // cannot be used to address a window later.
        if (info.ownerPID != pid || info.layer != 0 || info.number == 0 ||
            skip.contains(info.number) || !info.bounds)
            continue;
        const Rect b = info.bounds->standardized();
        if (b.w() < kMinOffSpaceWindow.width || b.h() < kMinOffSpaceWindow.height) continue;
        // Alpha and backing store type are optional in an entry; a value that is not reported does
        // not rule the window out.
        if (info.alpha && *info.alpha < kMinVisibleAlpha) continue;
        if (info.backingStoreType && *info.backingStoreType == 0) continue;
        // A window that fills the screen is left where it is rather than offered for a move to the
        // active Space.
        if (std::abs(b.w() - screen.w()) < kFullScreenSlack &&
            std::abs(b.h() - screen.h()) < kFullScreenSlack && b.y <= kFullScreenTop)
            continue;
        if (const double area = b.w() * b.h(); area > bestArea) {
            best = info.number;
            bestArea = area;
        }
    }
    return best;
}

// Asks the application to show a window but returns no result, so the caller has to watch for the
// window itself. The application and bundle ID are taken by value because the coroutine still
// needs them after it suspends.
Task<void> WindowEngine::requestNewWindow(RunningApplication application, std::string bundleID,
                                          bool activates) {
    assertMainThread();
    Workspace& workspace = desktop_.workspace;
    OpenConfiguration configuration;
    configuration.activates = activates;
    // The path of the running instance goes first, so that with several installed copies the
    // request reaches the one already in use.
    std::optional<std::string> location = application.bundlePath;
    if (!location) location = workspace.applicationPath(bundleID);

    // Finder gets the home folder to open as a document, which brings up a window for it. Without
    // a home directory nothing is requested, and without a location the folder is opened by URL,
    // with no callback to wait for.
    if (bundleID == kFinderBundleID) {
        const std::string home = applyServices_.homeDirectory;
        if (home.empty()) co_return;
        if (!location) {
            workspace.openURL(fileURL(home));
            co_return;
        }
        configuration.hides = false;
        co_await awaitCallback<OpenResult>([&](std::function<void(OpenResult)> resume) {
            workspace.openDocuments({home}, *location, configuration, std::move(resume));
        });
        co_return;
    }
    // With no path to open, activation is the only request left, and it is made only if the caller
    // allows the application to come forward.
    if (!location) {
        if (activates) desktop_.applications.activate(application.pid);
        co_return;
    }
    // The request must go to the instance already running; a second process would leave the chosen
    // instance without its window.
    configuration.createsNewApplicationInstance = false;
    co_await awaitCallback<OpenResult>([&](std::function<void(OpenResult)> resume) {
        workspace.openApplication(*location, configuration, std::move(resume));
    });
}

Task<WindowEngine::SlotOutcome> WindowEngine::plainSlot(ApplyRunState& state,
                                                        const LayoutSlot& slot, bool activates) {
    // The launch never activates here; the caller's wish is passed on only to launchFallback, so a
    // slot filled from existing windows does not pull its application forward at this point.
    const auto instance = co_await runningOrLaunchedApp(slot.bundleID, false);
    // Checked before the instance, because a cancelled launch also comes back empty and would
    // otherwise be reported as a missing application.
    if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
    if (!instance) co_return SlotOutcome::missing();
    desktop_.applications.unhide(instance->pid);
    const auto candidates = pids(slot.bundleID, instance->pid);

    // The window this slot had when the group was last applied on another display.
    if (auto it = state.otherDisplayBindings.find(slot.id);
        it != state.otherDisplayBindings.end() && it->second.bundleID == slot.bundleID &&
        !state.claimedWindowIDs.contains(it->second.windowID)) {
        // The binding may be stale: the window can be gone, or its element can be claimed although
        // its number is not. In both cases the search goes on below.
        if (auto found = window(it->second.pid, it->second.windowID);
            found && !isClaimed(state, *found))
            co_return SlotOutcome::chosen(it->second.pid, *found);
    }

    // Applies the slot's title, the target screen and both claim sets to one process; used for the
    // first search and again after a window has been moved between Spaces.
    auto bestOf = [&](Pid pid) {
        return bestWindow(pid, slot.bundleID, slot.preferredWindowTitle, state.targetScreenFrame,
                          state.claimedWindowIDs, state.claimedElements);
    };
    for (Pid pid : candidates)
        if (auto found = bestOf(pid)) co_return SlotOutcome::chosen(pid, *found);

    // A window the accessibility tree does not show, typically one on another Space.
    for (Pid pid : candidates) {
        const auto number = offSpaceWindowID(pid, state.claimedWindowIDs, state.targetScreen.frame);
        // A process with no suitable window, or whose window cannot be moved, costs no pause; the
        // next candidate is tried at once.
        if (!number || !moveWindowToActiveSpace(*number)) continue;
        co_await sleep(kSpaceMoveSettle);
        if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
        // Looks for the very window that was moved. If it cannot be read or its element is already
        // claimed, any other unclaimed window of the same process will do.
        auto found = window(pid, *number);
        if (found && isClaimed(state, *found)) found.reset();
        if (!found) found = bestOf(pid);
        if (found) co_return SlotOutcome::chosen(pid, *found);
    }

    auto outcome = co_await launchFallback(state, slot, *instance, activates);
    co_return outcome;
}

// Chooses among three ways to open a window: a terminal session, a browser launch, or a general
// request followed by polling. The first two recognise their window by comparing against a
// snapshot taken before the launch.
Task<WindowEngine::SlotOutcome> WindowEngine::launchFallback(ApplyRunState& state,
                                                             const LayoutSlot& slot,
                                                             const RunningApplication& instance,
                                                             bool activates) {
    // Plain launches: never remembered as sessions, never counted in the report.
    WindowNumberSet snapshot;
    // Must run before the launch, since a window in the snapshot counts as old. Claimed windows
    // are added so that they cannot be mistaken for the new one either.
    auto takeSnapshot = [&] {
        snapshot = windowIDs(slot.bundleID);
        snapshot.insert(state.claimedWindowIDs.begin(), state.claimedWindowIDs.end());
    };

    if (terminalAppKind(slot.bundleID)) {
        // The session may be opened by a terminal other than the one the slot names, so the
        // snapshot and the wait both use the bundle ID of the target's slot.
        const TerminalSessionTarget target = terminalSessionTarget(slot);
        const LayoutSlot& session = target.slot;
        snapshot = windowIDs(session.bundleID);
        snapshot.insert(state.claimedWindowIDs.begin(), state.claimedWindowIDs.end());
        if (!applyServices_.terminalLauncher) co_return SlotOutcome::missing();
        const auto title = co_await applyServices_.terminalLauncher->launch(session, activates);
        if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
        if (!title) co_return SlotOutcome::missing();
        const auto found = co_await waitForNewWindow(session.bundleID, *title, std::move(snapshot),
                                                     false, state.claimedElements);
        if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
        if (!found) co_return SlotOutcome::missing();
        if (target.note) addNote(state, *target.note);
        co_return SlotOutcome::chosen(found->pid, found->element);
    }

    if (chromiumBrowserKind(slot.bundleID)) {
        // Kept apart from the snapshot: this set holds only windows claimed by the run, while the
        // snapshot also holds those that were merely open already.
        const WindowNumberSet focusExclusion = state.claimedWindowIDs;
        takeSnapshot();
        if (!applyServices_.browserLauncher) co_return SlotOutcome::missing();
        const bool launched =
            co_await applyServices_.browserLauncher->launchBrowser(slot, true, activates);
        if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
        if (!launched) co_return SlotOutcome::missing();
        const auto found = co_await waitForNewBrowserWindow(
            slot.bundleID, std::move(snapshot), focusExclusion, true, false, state.claimedElements);
        if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
        if (!found) co_return SlotOutcome::missing();
        co_return SlotOutcome::chosen(found->pid, found->element);
    }

    co_await requestNewWindow(instance, slot.bundleID, activates);
    const WindowNumberSet exclusion = state.claimedWindowIDs;
    for (int check = 0; check < kNewWindowChecks; ++check) {
        co_await sleep(kNewWindowPollInterval);
        if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
        // The processes are listed afresh on each check, so one that appears during the wait is
        // searched too. There is no snapshot on this path: any unclaimed window that suits the
        // slot is accepted, old or new.
        for (Pid pid : pids(slot.bundleID, instance.pid)) {
            if (auto found = bestWindow(pid, slot.bundleID, slot.preferredWindowTitle,
                                        state.targetScreenFrame, exclusion, state.claimedElements))
                co_return SlotOutcome::chosen(pid, *found);
        }
    }
    co_return SlotOutcome::missing();
}

} // namespace vantory
