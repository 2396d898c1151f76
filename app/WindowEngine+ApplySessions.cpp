// Terminal and browser slots in an apply: reuse the session window remembered for the slot while
// its settings are unchanged, else open a session and wait for its window. After every pause the
// run looks at cancellation first, so an apply nobody wants any more starts no session.

#include "app/BrowserLauncher.h"
#include "app/TerminalLauncher.h"
#include "app/WindowEngine.h"

#include "core/BrowserLaunchPlanner.h"

namespace vantory {

namespace {

// The remembered window for the slot, when it was remembered under this signature and no
// earlier slot of the run has taken it.
std::optional<std::uint32_t> rememberedWindow(const WindowEngine& engine, const LayoutSlot& slot,
                                              const std::string& signature,
                                              const WindowNumberSet& claimed) {
    // The number and the signature live in two maps, and an entry in only one of them counts as
    // nothing remembered. A changed signature leads to a new session instead of a window with the
    // old settings.
    const auto id = engine.slotSessionWindowIDs.find(slot.id);
    const auto sig = engine.slotSessionSignatures.find(slot.id);
    if (id == engine.slotSessionWindowIDs.end() || sig == engine.slotSessionSignatures.end() ||
        sig->second != signature || claimed.contains(id->second))
        return std::nullopt;
    return id->second;
}

} // namespace

// Tries the remembered window, then a window whose title fits the slot, and only then launches. A
// relaunch skips both kinds of reuse.
Task<WindowEngine::SlotOutcome>
WindowEngine::terminalSlot(ApplyRunState& state, const LayoutSlot& asked, bool activates) {
    // From here on the slot is the terminal that opens the session.
    const TerminalSessionTarget target = terminalSessionTarget(asked);
    // Refers into target, which therefore has to live as long as this coroutine. Signature,
    // processes and records below all belong to this slot, not to the one asked for.
    const LayoutSlot& slot = target.slot;
    auto& apps = desktop_.applications;
    const std::string signature = terminalSessionSignature(slot);
    const auto instances = runningApplications(apps, slot.bundleID);
    const auto pids = sessionPids(slot.bundleID);
    auto unhideAll = [&] {
        for (const auto& app : instances)
            apps.unhide(app.pid);
    };
    // Number 0 is not stored, as it could not lead back to a window on the next apply.
    auto remember = [&](std::uint32_t number) {
        if (number == 0) return;
        slotSessionWindowIDs[slot.id] = number;
        slotSessionSignatures[slot.id] = signature;
    };

    if (!state.relaunch && !pids.empty()) {
        if (auto remembered = rememberedWindow(*this, slot, signature, state.claimedWindowIDs)) {
            unhideAll();
            auto recovered =
                co_await recoverSessionWindow(*remembered, pids, state.targetScreen.frame);
            if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
            // The number was checked before the pause; the element is checked now, since the
            // recovered window is claimed by element as well. If this fails, the title search
            // follows.
            if (recovered && !isClaimed(state, recovered->second)) {
                ++state.reusedTerminalCount;
                co_return SlotOutcome::chosen(recovered->first, recovered->second);
            }
        }
        if (auto hint = titleHint(slot)) {
            unhideAll();
            for (Pid pid : pids) {
                auto found = window(pid, *hint, state.claimedWindowIDs, state.claimedElements);
                if (!found) continue;
                // Stores the window found by title, so that the next apply can go straight to it
                // by number.
                remember(desktop_.accessibility.windowNumber(*found));
                ++state.reusedTerminalCount;
                co_return SlotOutcome::chosen(pid, *found);
            }
        }
    }

    // Based on the instances listed before the launch; afterwards the terminal would seem to have
    // been running all along.
    const bool wasRunning = !instances.empty();
    // Taken right before the launch so that the wait can tell the new window from those already
    // open.
    WindowNumberSet snapshot = windowIDs(slot.bundleID);
    snapshot.insert(state.claimedWindowIDs.begin(), state.claimedWindowIDs.end());
    if (!applyServices_.terminalLauncher) co_return SlotOutcome::missing();
    const auto title = co_await applyServices_.terminalLauncher->launch(slot, activates);
    if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
    if (!title) co_return SlotOutcome::missing();
    const auto found = co_await waitForNewWindow(slot.bundleID, *title, std::move(snapshot),
                                                 !wasRunning, state.claimedElements);
    if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
    if (!found) co_return SlotOutcome::missing();
    // Record, count and note follow only once the window is there, so a launch without a window
    // leaves no trace in the records or the report.
    remember(found->windowID);
    ++state.launchedTerminalCount;
    if (target.note) addNote(state, *target.note);
    co_return SlotOutcome::chosen(found->pid, found->element);
}

// Reuses the remembered window if it can, else launches up to twice. Unlike a terminal slot it has
// no search by title.
Task<WindowEngine::SlotOutcome> WindowEngine::browserSlot(ApplyRunState& state,
                                                          const LayoutSlot& slot, bool activates) {
    auto& apps = desktop_.applications;
    const std::string signature = browserSessionSignature(slot);
    // Bundle ID b with profile p gives "b|p", and without a profile "b|", so two profiles of one
    // browser count separately.
    const std::string browserKey = slot.bundleID + "|" + slot.browserProfileDirectory.value_or("");
    // Entered before any reuse: a slot that takes its remembered window still marks the key as
    // used, and a later slot with the same key will ask for a window of its own.
    const bool keyWasNew = state.usedBrowserKeys.insert(browserKey).second;
    const auto instances = runningApplications(apps, slot.bundleID);
    const auto pids = sessionPids(slot.bundleID);

    if (!state.relaunch && !pids.empty()) {
        if (auto remembered = rememberedWindow(*this, slot, signature, state.claimedWindowIDs)) {
            for (const auto& app : instances)
                apps.unhide(app.pid);
            auto recovered =
                co_await recoverSessionWindow(*remembered, pids, state.targetScreen.frame);
            if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
            if (recovered && !isClaimed(state, recovered->second)) {
                ++state.reusedBrowserCount;
                co_return SlotOutcome::chosen(recovered->first, recovered->second);
            }
        }
    }

    BrowserLauncher* launcher = applyServices_.browserLauncher;
    if (!launcher) co_return SlotOutcome::missing();
    const bool coldStart = instances.empty();
    // A new window is asked for when the slot has a valid address to open, on a relaunch, or when
    // an earlier slot of the run used the same browser and profile. Otherwise a window the browser
    // already has will do.
    const bool newWindow = BrowserLaunchPlanner::normalizedURL(slot.startupURL).has_value() ||
                           state.relaunch || !keyWasNew;
    std::optional<BrowserSessionWindow> found;
    // First launch, as the slot asks; when it asked for no new window and none came, once more
    // with one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool asksNewWindow = attempt == 0 ? newWindow : true;
        // Taken afresh for each attempt, so it describes the windows as they stood just before
        // that launch.
        WindowNumberSet snapshot = windowIDs(slot.bundleID);
        snapshot.insert(state.claimedWindowIDs.begin(), state.claimedWindowIDs.end());
        const bool launched = co_await launcher->launchBrowser(slot, asksNewWindow, activates);
        if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
        if (!launched) co_return SlotOutcome::missing();
        // The cold start counts for the first attempt only; by the second the browser has already
        // been launched once.
        found = co_await waitForNewBrowserWindow(slot.bundleID, std::move(snapshot),
                                                 state.claimedWindowIDs, asksNewWindow,
                                                 attempt == 0 && coldStart, state.claimedElements);
        if (bool stop = co_await cancelled(); stop) co_return SlotOutcome::stop();
        // If the first attempt already asked for a new window, asking again would repeat the same
        // request, so the loop ends even without a find.
        if (found || newWindow) break;
    }
    if (!found) co_return SlotOutcome::missing();
    slotSessionWindowIDs[slot.id] = found->windowID;
    slotSessionSignatures[slot.id] = signature;
    // The wait may settle on a window that was open before; it is remembered all the same but
    // counted as reused.
    if (found->isNewWindow) {
        ++state.launchedBrowserCount;
    } else {
        ++state.reusedBrowserCount;
    }
    co_return SlotOutcome::chosen(found->pid, found->element);
}

} // namespace vantory
