// Finding the windows of terminal and browser sessions: the signatures that tell whether a
// remembered window still stands for its slot, recovering it (also from another Space), the title
// search, and the waits for the window a launch opens.

#include "app/WindowEngine.h"

#include "core/BrowserLaunchPlanner.h"
#include "core/TerminalKind.h"
#include "core/TerminalLaunchPlanner.h"
#include "core/Text.h"

#include <algorithm>

namespace vantory {

namespace {

// Connects terminal and browser slots to actual windows. Signatures condense what a slot asks for
// into a string, and recovery looks a remembered window number up in the given processes before
// trying to fetch the window from another Space. After a launch, two coroutines poll for a window
// outside the exclusion sets and check for cancellation after each sleep. Those sets are what
// tells a new window from an old one, so they have to be gathered before the launch.
constexpr Seconds kSpaceMoveSettle{0.12};
constexpr Seconds kPollInterval{0.1};
// Smaller windows are not pulled over from another Space.
constexpr Size kMinMovableWindow{160, 120};
// A window this close to the screen's size, at its very top, is a full-screen window.
constexpr double kFullScreenSlack = 4.0;
constexpr double kFullScreenTop = 1.0;

// The terminal wait: how long an untitled new window is held back for the titled one.
constexpr int kTitleHoldPolls = 6;
// At one poll every 0.1 s the terminal wait ends after about 4.2 s when a title match is preferred
// and after about 3 s otherwise.
constexpr int kTerminalPollsTitled = 42;
constexpr int kTerminalPolls = 30;
// The browser wait: the focused or main window is taken from this poll counter on.
constexpr int kBrowserFallbackAfter = 4;
// Unlike the terminal limits, these are the last value of a counter that starts at 0: 42 polls or
// about 4.2 s on a cold start, otherwise 28 polls or about 2.8 s.
constexpr int kBrowserLastPollColdStart = 41;
constexpr int kBrowserLastPoll = 27;

std::string trimmedOrEmpty(const std::optional<std::string>& text) {
    return text ? text::trimmed(*text) : std::string();
}

// Two strings that contain each other must be equally long, so containment both ways amounts to
// equality.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return text::containsCaseInsensitive(a, b) && text::containsCaseInsensitive(b, a);
}

// An element numbered 0 has no usable window number and could not be looked up again later.
bool isUsableNumber(std::uint32_t number, const WindowNumberSet& excluded) {
    return number != 0 && !excluded.contains(number);
}

} // namespace

// Changing the bundle, directory or command changes the signature, while spaces around the last
// two do not. For example, " /src " and "make" in Terminal give
// "term|com.apple.Terminal|/src|make".
std::string WindowEngine::terminalSessionSignature(const LayoutSlot& slot) {
    return "term|" + slot.bundleID + "|" + trimmedOrEmpty(slot.workingDirectory) + "|" +
           trimmedOrEmpty(slot.startupCommand);
}

// A slot whose terminal can be driven comes back unchanged and without a note. Otherwise a copy is
// returned in which just the bundle and application name are replaced, so the directory and
// command still apply.
WindowEngine::TerminalSessionTarget WindowEngine::terminalSessionTarget(const LayoutSlot& slot) {
    if (terminalCanBeDriven(slot.bundleID)) return {slot, std::nullopt};
    LayoutSlot system = slot;
    system.bundleID = std::string(bundleIdentifier(TerminalAppKind::appleTerminal));
    system.appName = std::string(displayName(TerminalAppKind::appleTerminal));
    // Taken from the original slot, because the copy already names the system terminal.
    const std::string& name = slot.appName.empty() ? slot.bundleID : slot.appName;
    return {std::move(system), name + " could not be driven: the system terminal was used"};
}

// Notes stay unique and in the order they were first added, so several slots with the same problem
// yield one message.
void WindowEngine::addNote(ApplyRunState& state, std::string note) {
    if (std::ranges::find(state.notes, note) == state.notes.end())
        state.notes.push_back(std::move(note));
}

// The URL enters in normalised form, and one that cannot be normalised leaves the last field
// empty.
std::string WindowEngine::browserSessionSignature(const LayoutSlot& slot) {
    return "browser|" + slot.bundleID + "|" + trimmedOrEmpty(slot.browserProfileDirectory) + "|" +
           BrowserLaunchPlanner::normalizedURL(slot.startupURL).value_or("");
}

// The slot's preferred title wins over the one from the launch planner. A planned title that
// merely repeats the application's name or says "Terminal" is dropped, as it would not tell one
// window from another.
std::optional<std::string> WindowEngine::titleHint(const LayoutSlot& slot) {
    if (auto preferred = trimmedOrEmpty(slot.preferredWindowTitle); !preferred.empty())
        return preferred;
    const std::string title = TerminalLaunchPlanner::windowTitle(slot);
    if (title.empty() || equalsIgnoringCase(title, slot.appName) ||
        equalsIgnoringCase(title, "Terminal"))
        return std::nullopt;
    return title;
}

std::vector<RunningApplication>
WindowEngine::activationPolicyRegular(const std::vector<RunningApplication>& apps) {
    std::vector<RunningApplication> out;
    for (const auto& app : apps)
        if (app.activationPolicy == ActivationPolicy::regular) out.push_back(app);
    return out;
}

std::vector<RunningApplication>
WindowEngine::activationPolicyOther(const std::vector<RunningApplication>& apps) {
    std::vector<RunningApplication> out;
    for (const auto& app : apps)
        if (app.activationPolicy != ActivationPolicy::regular) out.push_back(app);
    return out;
}

// Regular instances come before the others, so the waits, which take the first match, prefer their
// windows to those of background instances.
std::vector<Pid> WindowEngine::sessionPids(std::string_view bundleID) {
    const auto instances = runningApplications(desktop_.applications, bundleID);
    auto pids = processIdentifiers(activationPolicyRegular(instances));
    for (Pid pid : processIdentifiers(activationPolicyOther(instances)))
        pids.push_back(pid);
    return pids;
}

// Looks in all the processes first and tries a move between Spaces only if none has the window.
// The arguments are held by value because the coroutine still needs them after it has slept.
Task<std::optional<std::pair<Pid, AXElement>>>
WindowEngine::recoverSessionWindow(std::uint32_t windowID, std::vector<Pid> pids,
                                   Rect screenFrame) {
    assertMainThread();
    if (windowID != 0) {
        for (Pid pid : pids)
            if (auto found = window(pid, windowID)) co_return std::pair{pid, *found};
    }
    for (Pid pid : pids) {
        if (!canMoveToActiveSpace(windowID, pid, screenFrame)) continue;
        // A windowID of 0 gets no further than this, as moveWindowToActiveSpace() refuses it.
        if (!moveWindowToActiveSpace(windowID)) continue;
        // The move needs a moment to take effect before the lookup, and a cancellation may arrive
        // during that moment.
        co_await sleep(kSpaceMoveSettle);
        if (bool stop = co_await cancelled(); stop) co_return std::nullopt;
        if (auto found = window(pid, windowID)) co_return std::pair{pid, *found};
    }
    co_return std::nullopt;
}

// Reads the list of all windows, since one on another Space is missing from the on-screen list. A
// window that is not found there counts as not movable.
bool WindowEngine::canMoveToActiveSpace(std::uint32_t windowID, Pid pid, const Rect& screenFrame) {
    assertMainThread();
    const auto list = desktop_.windowList.copyWindowList(WindowListScope::allWindows);
    if (!list) return false;
    const Rect screen = screenFrame.standardized();
    for (const auto& info : *list) {
        if (info.ownerPID != pid || info.number != windowID || info.layer != 0 || !info.bounds)
            continue;
        const Rect b = info.bounds->standardized();
        if (b.w() < kMinMovableWindow.width || b.h() < kMinMovableWindow.height) continue;
        const bool screenSized = std::abs(b.w() - screen.w()) < kFullScreenSlack &&
                                 std::abs(b.h() - screen.h()) < kFullScreenSlack;
        // On a 1440 by 900 screen, a window of 1440 by 897 at y = 0 counts as full screen and is
        // refused, while the same window at y = 25 may be moved.
        return !screenSized || b.y > kFullScreenTop;
    }
    return false;
}

std::optional<AXElement> WindowEngine::window(Pid pid, std::string_view titleContaining,
                                              const WindowNumberSet& excluding,
                                              const ElementSet& excludedElements) {
    assertMainThread();
    auto& ax = desktop_.accessibility;
    const auto list = attributeElements(ax, ax.applicationElement(pid), ax::windows);
    if (!list) return std::nullopt;
    for (const auto& element : *list) {
        if (excludedElements.contains(element)) continue;
        // Elements without a window number can be excluded only through excludedElements, checked
        // just above.
        if (const auto number = ax.windowNumber(element); number != 0 && excluding.contains(number))
            continue;
        if (attributeString(ax, element, ax::role).value_or("") != ax::windowRole) continue;
        const auto subrole = attributeString(ax, element, ax::subrole).value_or("");
        if (subrole == ax::dialogSubrole || subrole == ax::systemDialogSubrole ||
            subrole == ax::floatingWindowSubrole)
            continue;
        const auto title = attributeString(ax, element, ax::title);
        if (title && text::containsCaseInsensitive(*title, titleContaining)) return element;
    }
    return std::nullopt;
}

// Covers every running instance of the bundle. An application that returns no window list adds
// nothing, so an empty set does not prove that there are no windows.
WindowNumberSet WindowEngine::windowIDs(std::string_view bundleID) {
    assertMainThread();
    auto& ax = desktop_.accessibility;
    WindowNumberSet numbers;
    for (const auto& app : runningApplications(desktop_.applications, bundleID)) {
        const auto list = attributeElements(ax, ax.applicationElement(app.pid), ax::windows);
        if (!list) continue;
        for (const auto& element : *list)
            if (const auto number = ax.windowNumber(element); number != 0) numbers.insert(number);
    }
    return numbers;
}

// A window with the wanted title ends the wait at once. Another new window does so only if
// preferTitleMatch is false; otherwise it is held as a candidate while polling continues. An empty
// result means that nothing turned up in time or the wait was cancelled.
Task<std::optional<TerminalSessionWindow>>
WindowEngine::waitForNewWindow(std::string bundleID, std::string title, WindowNumberSet excluding,
                               bool preferTitleMatch, ElementSet excludedElements) {
    auto& ax = desktop_.accessibility;
    const int pollLimit = preferTitleMatch ? kTerminalPollsTitled : kTerminalPolls;
    std::optional<TerminalSessionWindow> candidate;
    int candidatePoll = 0;
    const std::optional<std::string> titleHint =
        title.empty() ? std::nullopt : std::optional(title);
    for (int n = 0;; ++n) {
        co_await sleep(kPollInterval);
        if (bool stop = co_await cancelled(); stop) co_return std::nullopt;
        for (Pid pid : sessionPids(bundleID)) {
            if (!title.empty()) {
                if (auto titled = window(pid, title, excluding, excludedElements))
                    co_return TerminalSessionWindow{pid, ax.windowNumber(*titled), *titled};
            }
            // The first candidate is kept and its hold time is not restarted, while the title
            // search above still runs for every process.
            if (candidate) continue;
            auto best =
                bestWindow(pid, bundleID, titleHint, std::nullopt, excluding, excludedElements);
            if (!best) continue;
            const auto number = ax.windowNumber(*best);
            if (!isUsableNumber(number, excluding)) continue;
            if (!preferTitleMatch) co_return TerminalSessionWindow{pid, number, *best};
            candidate = TerminalSessionWindow{pid, number, *best};
            candidatePoll = n;
        }
        // A candidate found at poll 3 is returned at poll 9, about 0.6 s later, unless a titled
        // window appears first.
        if (candidate && n - candidatePoll >= kTitleHoldPolls) co_return candidate;
        if (n + 1 == pollLimit) co_return candidate;
    }
}

// Each poll looks for a new window first and considers the focused or main window only if no new
// one was requested. The last field of the result tells the two apart: true for a window found as
// new, false for the fallback.
Task<std::optional<BrowserSessionWindow>>
WindowEngine::waitForNewBrowserWindow(std::string bundleID, WindowNumberSet excludedWindowIDs,
                                      WindowNumberSet fallbackExcludedWindowIDs,
                                      bool requestedNewWindow, bool coldStart,
                                      ElementSet excludedElements) {
    auto& ax = desktop_.accessibility;
    const int lastPoll = coldStart ? kBrowserLastPollColdStart : kBrowserLastPoll;
    for (int n = 0;; ++n) {
        co_await sleep(kPollInterval);
        if (bool stop = co_await cancelled(); stop) co_return std::nullopt;
        const auto pids = sessionPids(bundleID);
        for (Pid pid : pids) {
            auto best = bestWindow(pid, bundleID, std::nullopt, std::nullopt, excludedWindowIDs,
                                   excludedElements);
            if (!best) continue;
            const auto number = ax.windowNumber(*best);
            if (isUsableNumber(number, excludedWindowIDs))
                co_return BrowserSessionWindow{pid, number, *best, true};
        }
        // The comparison is strict, so poll 5 is the first to fall back, about 0.6 s into the
        // wait.
        if (!requestedNewWindow && !pids.empty() && n > kBrowserFallbackAfter) {
            for (Pid pid : pids) {
                const AXElement app = ax.applicationElement(pid);
                auto element = attributeElement(ax, app, ax::focusedWindow);
                if (!element) element = attributeElement(ax, app, ax::mainWindow);
                if (!element || excludedElements.contains(*element)) continue;
                const auto number = ax.windowNumber(*element);
                // The fallback has its own set of numbers, so a caller can accept an existing
                // window here that the search for new ones excludes.
                if (isUsableNumber(number, fallbackExcludedWindowIDs))
                    co_return BrowserSessionWindow{pid, number, *element, false};
            }
        }
        if (n == lastPoll) co_return std::nullopt;
    }
}

} // namespace vantory
