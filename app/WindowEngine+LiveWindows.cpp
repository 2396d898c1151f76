// Live windows, capture of the current layout, rescue of the front window and the Focus Dim
// cut-outs.

#include "app/WindowEngine.h"

#include "core/LayoutResolver.h"
#include "core/Text.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace vantory {

namespace {

// Reads the windows now on screen and serves them in several forms: a short list for the store, a
// new workspace built from the current layout, and the areas that Focus Dim leaves clear.
// scanLiveWindows does the filtering for the list and the capture, with a different limit for
// each. Rescue and cut-outs look up windows through accessibility instead, starting from the
// frontmost application. The sticky state links the last two: rescuing a window clears it, and the
// cut-outs follow its bindings while it is active.
constexpr std::size_t kLiveWindowLimit = 12;
constexpr Size kMinLiveWindow{160, 120};
constexpr const char* kFallbackAppName = "App";
constexpr const char* kCapturedNamePrefix = "Workspace ";
// The rescued window's share of the usable area, centred.
constexpr double kRescueWidthShare = 0.76;
constexpr double kRescueHeightShare = 0.84;

} // namespace

// Keeps the order of the system's window list and stops at the limit, so a small limit favours the
// entries listed first.
std::vector<LiveWindowItem> WindowEngine::scanLiveWindows(std::size_t limit) {
    std::vector<LiveWindowItem> items;
    const auto list = desktop_.windowList.copyWindowList(WindowListScope::onScreenOnly);
    if (!list) return items;
    const Pid own = desktop_.applications.ownPid();
    // The map below holds pointers into this list, so it has to stay alive and unchanged for the
    // whole scan.
    const auto apps = desktop_.applications.runningApplications();
    std::unordered_map<Pid, const RunningApplication*> appByPid;
    for (const auto& app : apps)
        appByPid.emplace(app.pid, &app);
    WindowNumberSet seen;
    for (const auto& entry : *list) {
        if (items.size() >= limit) break;
        if (entry.layer != 0 || !entry.ownerPID || *entry.ownerPID == own) continue;
        // The number is noted before the size test, so each window number is considered once, by
        // its first entry.
        if (!seen.insert(entry.number).second) continue;
        if (!entry.bounds || entry.bounds->w() < kMinLiveWindow.width ||
            entry.bounds->h() < kMinLiveWindow.height)
            continue;
        const Pid pid = *entry.ownerPID;
        const auto found = appByPid.find(pid);
        const RunningApplication* app = found != appByPid.end() ? found->second : nullptr;
        const bool running = app != nullptr;
        // An owner that is not among the running applications gets an empty bundle ID; the list
        // still shows it, but a capture leaves it out.
        const std::string bundleID = running ? app->bundleID.value_or("") : "";
        if (excludedBundleIDs().contains(bundleID)) continue;
        const std::string ownerName = entry.ownerName.value_or("");
        if (dockReplacementOwnerNames().contains(ownerName)) continue;

        std::string appName = running && app->localizedName ? *app->localizedName : ownerName;
        if (appName.empty()) appName = kFallbackAppName;
        items.push_back({entry.number, pid, bundleID, std::move(appName),
                         text::trimmed(entry.name.value_or("")), *entry.bounds});
    }
    return items;
}

void WindowEngine::refreshLiveWindows() {
    assertMainThread();
    store.setLiveWindows(scanLiveWindows(kLiveWindowLimit));
}

// Builds a group from the windows on the display under the mouse, adds it to the store and returns
// it. The live list is refreshed even if no group comes of it.
std::optional<WorkspaceGroup> WindowEngine::captureCurrentLayout() {
    assertMainThread();
    refreshLiveWindows();
    const auto screen = screenUnderMouse();
    const auto screens = desktop_.screens.screens();
    if (!screen || screens.empty()) return std::nullopt;
    const Rect area = usableFrame(*screen, screens.front());
    // Window frames and screen frames use different vertical directions; the screen is converted
    // with the top of the first screen so that the two can be compared.
    const Rect screenRect = LayoutResolver::flipped(screen->frame, screens.front().frame.maxY());

    // Filtered by screen before any limit: front-most windows on another display must not
    // crowd out the ones on this display.
    std::vector<LayoutResolver::WindowRecord> records;
    for (const auto& item : scanLiveWindows(std::numeric_limits<std::size_t>::max())) {
        // A window without a bundle ID could not be matched to an application in a later apply.
        if (!LayoutResolver::isWindow(item.axFrame, screenRect) || item.bundleID.empty()) continue;
        records.push_back({item.bundleID, item.appName,
                           item.title.empty() ? std::nullopt : std::optional(item.title),
                           item.axFrame});
    }
    // Numbered by the groups already stored: with three of them, the new one is called "Workspace
    // 4".
    const std::string name = kCapturedNamePrefix + std::to_string(store.groups().size() + 1);
    auto group = LayoutResolver::captureGroup(name, records, area);
    if (!group) return std::nullopt;
    store.addGroup(*group);
    return group;
}

// Centres the front application's best window on the display under the mouse, whichever display it
// was on.
void WindowEngine::rescueFrontWindow() {
    assertMainThread();
    // Ends the sticky workspace first, since the window is about to leave its slot. This holds
    // even when no window is found below.
    stickyState.reset();
    store.setActiveStickyGroupID(std::nullopt);

    const auto front = desktop_.applications.frontmostApplication();
    if (!front || front->pid == desktop_.applications.ownPid()) return;
    const auto target =
        bestWindow(front->pid, front->bundleID.value_or(""), std::nullopt, std::nullopt, {});
    if (!target) return;
    const auto screen = screenUnderMouse();
    const auto screens = desktop_.screens.screens();
    if (!screen || screens.empty()) return;
    const Rect area = usableFrame(*screen, screens.front());
    // A usable area of 1440 by 875 at (0, 25) gives 1094 by 735 at (173, 95). The origin is worked
    // out from the rounded size, which keeps the window centred.
    const double width = std::round(area.w() * kRescueWidthShare);
    const double height = std::round(area.h() * kRescueHeightShare);
    const double x = std::round(area.midX() - width * 0.5);
    const double y = std::round(area.midY() - height * 0.5);
    setFrame(*target, front->pid, Rect(x, y, width, height));
}

// Returns the frames to leave clear, relative to the given area or, without one, to the whole
// screen. An empty result means there is nothing on this screen to cut out.
std::vector<Rect> WindowEngine::focusCutouts(const Screen& screen,
                                             const std::optional<Rect>& area) {
    assertMainThread();
    const auto screens = desktop_.screens.screens();
    if (screens.empty()) return {};
    const Rect screenRect = LayoutResolver::flipped(screen.frame, screens.front().frame.maxY());
    const Rect origin = area.value_or(screenRect);
    const auto front = desktop_.applications.frontmostApplication();
    const Pid frontPID = front ? front->pid : 0;

    // Gives no frame for a window that is absent, minimised, unreadable or not on this screen, so
    // both searches below can pass in whatever they find.
    auto visibleFrame = [&](const std::optional<AXElement>& w) -> std::optional<Rect> {
        if (!w || boolAttribute(ax::minimized, *w)) return std::nullopt;
        auto f = frame(*w);
        if (!f || !LayoutResolver::isWindow(*f, screenRect)) return std::nullopt;
        return f;
    };

    std::vector<Rect> collected;
    const auto& bindings = stickyState.bindings;
    // The whole workspace is cut out only while one of its applications is in front; with any
    // other application in front, its windows are dimmed too.
    if (stickyState.isActive() &&
        std::ranges::any_of(bindings, [&](const auto& b) { return b.pid == frontPID; })) {
        for (const auto& binding : bindings)
            if (auto f = visibleFrame(boundWindow(binding, screenRect))) collected.push_back(*f);
    }
    // Also reached when the sticky workspace has no visible window on this screen. This
    // application's own windows get no cut-out here.
    if (front && collected.empty() && front->pid != desktop_.applications.ownPid()) {
        auto w = bestWindow(front->pid, front->bundleID.value_or(""), std::nullopt, screenRect, {});
        if (auto f = visibleFrame(w)) collected.push_back(*f);
    }
    std::vector<Rect> cutouts;
    cutouts.reserve(collected.size());
    // With an origin of (0, 25), a window at (100, 125) gives a cut-out at (100, 100); the size is
    // unchanged.
    for (const auto& f : collected)
        cutouts.emplace_back(f.minX() - origin.minX(), f.minY() - origin.minY(), f.w(), f.h());
    return cutouts;
}

} // namespace vantory
