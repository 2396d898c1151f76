// Screens, usable areas, Spaces, the Dock and minimising: the engine's view of the desktop
// beyond single windows.

#include "app/WindowEngine.h"

#include "core/LayoutResolver.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

namespace vantory {

namespace {

// Answers questions about the desktop as a whole and acts on it: which screen the pointer or front
// window is on, how much of a screen is free, and which windows lie there. Listing windows and
// minimising those of other applications both start from the on-screen window list, filter it by
// layer, owner, size and screen, and then match what is left to accessibility elements by window
// number. Window frames count from the top of the primary screen and screen frames from the
// bottom, so screen frames are flipped before the two are compared. The excluded bundles and the
// answer about Spaces are worked out once and kept in the engine.
constexpr std::array<std::string_view, 5> kSystemSurfaceBundleIDs = {
    "com.apple.dock", "com.apple.WindowManager", "com.apple.controlcenter",
    "com.apple.notificationcenterui", "com.apple.Spotlight"};
// This program's own bundles, release and debug, under its current and its earlier name.
constexpr std::array<std::string_view, 4> kOwnBundleIDs = {
    "com.vantory.Pivora", "com.vantory.Pivora.debug", "com.vantory.Vantory",
    "com.vantory.Vantory.debug"};
// These are compared with the owner name of a window-list entry, not with bundle identifiers as
// the two lists above are.
constexpr std::array<std::string_view, 3> kDockReplacementOwnerNames = {"Dockspace", "uBar",
                                                                        "CoolDock"};

constexpr std::string_view kDockBundleID = "com.apple.dock";
constexpr std::string_view kFinderBundleID = "com.apple.finder";

// A dock-replacement bar: a wide, low window a few layers up, lying along the bottom.
constexpr int kBarMinLayer = 2;
// Both layer limits are inclusive, so layers 2 and 10 pass while an ordinary window on layer 0 is
// not taken for a bar.
constexpr int kBarMaxLayer = 10;
constexpr double kBarMinWidth = 300;
constexpr double kBarMinHeight = 40;
constexpr double kBarMaxHeight = 240;
constexpr double kBarBottomSlack = 32;
constexpr double kTallBarAllowance = 96;
constexpr double kGapAboveBar = 8;

// Listing asks for larger windows than minimising does: one of 120 by 90 is not listed by
// windows() but can still be minimised by minimizeOtherAppsWindows().
constexpr Size kMinListedWindow{140, 100};
constexpr Size kMinMinimizedWindow{100, 80};

// The Shift-click on a Dock tile.
constexpr std::uint16_t kLeftShiftKeyCode = 56;
// Waited three times between the four events of the click, which blocks the main thread for about
// 54 ms.
constexpr Seconds kClickStepPause{0.018};
constexpr double kMinTileSide = 12;

// Finder windows must report the standard subrole to qualify. For other applications the test
// works by exclusion, so a window with a missing or unfamiliar subrole still counts as
// minimisable.
bool isMinimizableSubrole(std::string_view bundleID, std::string_view subrole) {
    if (bundleID == kFinderBundleID) return subrole == ax::standardWindowSubrole;
    return subrole != ax::dialogSubrole && subrole != ax::systemDialogSubrole &&
           subrole != ax::floatingWindowSubrole;
}

// The -1 for any other character tells standardizedPath() to keep the percent sign as literal
// text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A file URL or a path as one comparable path: scheme and host dropped, escapes decoded, dot
// segments resolved, no trailing slash. None for URLs of other schemes.
std::optional<std::string> standardizedPath(std::string_view location) {
    constexpr std::string_view scheme = "file://";
    if (location.starts_with(scheme)) {
        location.remove_prefix(scheme.size());
        auto slash = location.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        location.remove_prefix(slash);
    }
    if (!location.starts_with('/')) return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < location.size(); ++i) {
        int hi = -1, lo = -1;
        // Both digits must lie inside the string, so a "%2" at the very end is copied unchanged,
        // as is "%zz". "%20" gives 2 * 16 + 0 = 32, a space.
        if (location[i] == '%' && i + 2 < location.size() &&
            (hi = hexDigit(location[i + 1])) >= 0 && (lo = hexDigit(location[i + 2])) >= 0) {
            decoded.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            decoded.push_back(location[i]);
        }
    }
    // This works on the text alone and does not touch the disk, so symbolic links stay unresolved.
    std::string path = std::filesystem::path(decoded).lexically_normal().string();
    // Normalising keeps a trailing slash, which would make "/Applications/A.app/" differ from the
    // same path without it. The size check preserves the root "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// Built on the first call and kept in excludedBundleIDs_, so the program's own identifier is
// looked up just that once.
const WindowEngine::NameSet& WindowEngine::excludedBundleIDs() {
    if (!excludedBundleIDs_) {
        excludedBundleIDs_.emplace(kSystemSurfaceBundleIDs.begin(), kSystemSurfaceBundleIDs.end());
        excludedBundleIDs_->insert(kOwnBundleIDs.begin(), kOwnBundleIDs.end());
        // However this build is identified on this desktop.
        if (auto own = desktop_.applications.ownBundleID(); own && !own->empty())
            excludedBundleIDs_->insert(*own);
    }
    return *excludedBundleIDs_;
}

// The set is a function-local static, built once and shared by every engine.
const WindowEngine::NameSet& WindowEngine::dockReplacementOwnerNames() {
    static const NameSet names(kDockReplacementOwnerNames.begin(),
                               kDockReplacementOwnerNames.end());
    return names;
}

// The result is empty both when no application is found for the pid and when the one found has no
// bundle identifier; callers cannot tell these apart.
std::optional<std::string> WindowEngine::bundleIDOf(Pid pid) {
    auto app = runningApplication(desktop_.applications, pid);
    if (!app) return std::nullopt;
    return app->bundleID;
}

// Falls back from the screen holding the pointer to the main screen and then to the first in the
// list, so the result is empty only if the desktop reports no screen. Pointer and frames are
// compared without a flip because both count from the bottom.
std::optional<Screen> WindowEngine::screenUnderMouse() {
    assertMainThread();
    const auto screens = desktop_.screens.screens();
    const Point pointer = desktop_.screens.pointerLocation();
    for (const auto& s : screens)
        if (s.frame.contains(pointer)) return s;
    if (auto main = desktop_.screens.mainScreen()) return main;
    if (!screens.empty()) return screens.front();
    return std::nullopt;
}

// Takes the screen's visible frame and shortens it above a dock-replacement bar, if the window
// list shows one. With no list or no bar, the flipped visible frame is returned as it is.
Rect WindowEngine::usableFrame(const Screen& screen, const Screen& primary) {
    assertMainThread();
    const Rect usable = LayoutResolver::flipped(screen.visibleFrame, primary.frame.maxY());
    const auto list = desktop_.windowList.copyWindowList(WindowListScope::onScreenOnly);
    if (!list) return usable;
    std::optional<Rect> bar;
    for (const auto& entry : *list) {
        if (!dockReplacementOwnerNames().contains(entry.ownerName.value_or(""))) continue;
        if (entry.layer < kBarMinLayer || entry.layer > kBarMaxLayer || !entry.bounds) continue;
        const Rect& b = *entry.bounds;
        if (b.w() < kBarMinWidth || b.h() < kBarMinHeight || b.h() > kBarMaxHeight) continue;
        // A bar must reach close to the usable bottom and also overlap the usable area, which
        // rules out bars on other screens. With a usable bottom of 900, a bar ending at 868 passes
        // and one ending at 867 does not.
        if (b.maxY() < usable.maxY() - kBarBottomSlack || !b.intersects(usable)) continue;
        // The widest candidate wins, and on a tie the earlier entry stays because the comparison
        // is strict.
        if (!bar || b.w() > bar->w()) bar = b;
    }
    if (!bar) return usable;
    return LayoutResolver::frameAvoidingBottomBar(usable, *bar, kTallBarAllowance, kGapAboveBar);
}

// Tries the front application's focused window, then the one bestWindow() picks, and finally the
// pointer's screen. Minimised windows are passed over, and if this program itself is in front the
// pointer decides at once.
std::optional<Screen> WindowEngine::screenOfFrontWindow() {
    assertMainThread();
    const auto screens = desktop_.screens.screens();
    if (screens.empty()) return screenUnderMouse();
    const double primaryMaxY = screens.front().frame.maxY();
    auto front = desktop_.applications.frontmostApplication();
    if (!front || front->pid == desktop_.applications.ownPid()) return screenUnderMouse();

    if (auto focused = focusedWindow(front->pid);
        focused && !boolAttribute(ax::minimized, *focused))
        if (auto f = frame(*focused))
            if (auto s = screen(*f, primaryMaxY)) return s;

    // Also reached when the focused window has no readable frame or lies on no screen.
    auto best =
        bestWindow(front->pid, front->bundleID.value_or(""), std::nullopt, std::nullopt, {});
    if (best && !boolAttribute(ax::minimized, *best))
        if (auto f = frame(*best)) {
            if (auto s = screen(*f, primaryMaxY)) return s;
        }
    return screenUnderMouse();
}

// Expects a frame measured from the top, as accessibility reports it. The first screen that
// matches is returned, so screen order decides if several would.
std::optional<Screen> WindowEngine::screen(const Rect& windowFrame, double primaryMaxY) {
    assertMainThread();
    for (const auto& s : desktop_.screens.screens())
        if (LayoutResolver::isWindow(windowFrame, LayoutResolver::flipped(s.frame, primaryMaxY)))
            return s;
    return std::nullopt;
}

// A result of 0 stands for a screen without a display number.
std::uint32_t WindowEngine::displayID(const Screen& screen) {
    return screen.displayNumber.value_or(0);
}

// True means the move was requested, not that the window has arrived; recoverSessionWindow()
// therefore waits and looks the window up again.
bool WindowEngine::moveWindowToActiveSpace(std::uint32_t windowID) {
    assertMainThread();
    // Asked once: Spaces are there for the whole run or not at all.
    if (!spacesAvailable_) spacesAvailable_ = desktop_.spaces.spacesAvailable();
    if (!*spacesAvailable_ || windowID == 0) return false;
    const SpaceID space = desktop_.spaces.activeSpace();
    if (space == 0) return false;
    desktop_.spaces.moveWindowsToSpace({windowID}, space);
    return true;
}

// Results keep the order of the window list. The tests on the list entry come first, so the
// costlier accessibility lookups are made just for windows that pass them.
std::vector<OnScreenWindow> WindowEngine::windows(const Rect& on, const WindowNumberSet& excluding,
                                                  Pid exceptPID) {
    assertMainThread();
    std::vector<OnScreenWindow> result;
    const auto list = desktop_.windowList.copyWindowList(WindowListScope::onScreenOnly);
    if (!list) return result;
    WindowNumberSet seen;
    for (const auto& entry : *list) {
        if (entry.layer != 0 || !entry.ownerPID || *entry.ownerPID == exceptPID) continue;
        // A number is recorded as seen before the size and screen tests, so a repeated entry is
        // skipped even if the first one later fails those tests.
        if (entry.number == 0 || excluding.contains(entry.number) ||
            !seen.insert(entry.number).second)
            continue;
        if (!entry.bounds || entry.bounds->w() < kMinListedWindow.width ||
            entry.bounds->h() < kMinListedWindow.height)
            continue;
        if (!LayoutResolver::isWindow(*entry.bounds, on)) continue;
        if (dockReplacementOwnerNames().contains(entry.ownerName.value_or(""))) continue;
        const Pid pid = *entry.ownerPID;
        if (excludedBundleIDs().contains(bundleIDOf(pid).value_or(""))) continue;
        // An entry without a matching accessibility element is dropped, as its minimised and
        // full-screen state could not be read.
        auto element = window(pid, entry.number);
        if (!element || boolAttribute(ax::minimized, *element) ||
            boolAttribute(ax::fullScreen, *element))
            continue;
        result.push_back({pid, entry.number, *element, *entry.bounds});
    }
    return result;
}

// Finds the application's tile through the Dock's accessibility tree, Shift-clicks its centre with
// synthetic input and puts the pointer back. False means that no event was posted; true means the
// events were posted, not that the application reacted.
bool WindowEngine::clickDockItem(const RunningApplication& application) {
    assertMainThread();
    auto& ax = desktop_.accessibility;
    auto docks = runningApplications(desktop_.applications, kDockBundleID);
    if (docks.empty() || !application.bundlePath) return false;
    const auto target = standardizedPath(*application.bundlePath);
    if (!target) return false;

    // The Dock's first child is taken as the list of tiles, and that list's children as the tiles
    // themselves.
    auto lists = attributeElements(ax, ax.applicationElement(docks.front().pid), ax::children);
    if (!lists || lists->empty()) return false;
    auto tiles = attributeElements(ax, lists->front(), ax::children);
    if (!tiles || tiles->empty()) return false;

    std::optional<Rect> tileFrame;
    for (const auto& tile : *tiles) {
        auto url = attributeURL(ax, tile, ax::url);
        auto title = attributeString(ax, tile, ax::title);
        // The target is known to hold a path here, so a tile URL that yields no comparable path
        // cannot equal it.
        const bool byURL = url && standardizedPath(url->text) == target;
        const bool byTitle =
            title && application.localizedName && *title == *application.localizedName;
        if (!byURL && !byTitle) continue;
        auto position = attributePoint(ax, tile, ax::position);
        auto size = attributeSize(ax, tile, ax::size);
        // A matching tile without a readable position or size is passed over and the search goes
        // on, unlike the off-screen case below.
        if (!position || !size) continue;
        // This tile decides: one off screen or too small to hit is not clicked.
        if (position->x < 0 || position->y < 0 || size->width <= kMinTileSide ||
            size->height <= kMinTileSide)
            return false;
        tileFrame = Rect(*position, *size);
        break;
    }
    if (!tileFrame) return false;

    const auto screens = desktop_.screens.screens();
    if (screens.empty()) return false;
    // Accessibility positions and mouse events share an origin at the top, so the centre needs no
    // flip.
    const Point centre{tileFrame->x + tileFrame->width * 0.5,
                       tileFrame->y + tileFrame->height * 0.5};
    // Read before the click, because the mouse events take the pointer to the tile.
    const Point pointer = desktop_.screens.pointerLocation();
    const double primaryMaxY = screens.front().frame.maxY();

    // All four events exist before any is posted: a half-posted click would leave Shift or the
    // button held down for the whole desktop.
    auto& input = desktop_.input;
    auto shiftDown = input.makeKeyEvent(kLeftShiftKeyCode, true);
    auto shiftUp = input.makeKeyEvent(kLeftShiftKeyCode, false);
    auto mouseDown = input.makeMouseEvent(InputEventType::leftMouseDown, centre, MouseButton::left);
    auto mouseUp = input.makeMouseEvent(InputEventType::leftMouseUp, centre, MouseButton::left);
    if (!shiftDown || !shiftUp || !mouseDown || !mouseUp) return false;
    // The mouse events carry Shift in their own flags, besides being posted while the key is down.
    mouseDown->flags = modifier::shift;
    mouseUp->flags = modifier::shift;

    // Shift goes down first and comes up last, so both mouse events fall inside it.
    input.postEvent(*shiftDown);
    desktop_.scheduler.blockingSleep(kClickStepPause);
    input.postEvent(*mouseDown);
    desktop_.scheduler.blockingSleep(kClickStepPause);
    input.postEvent(*mouseUp);
    desktop_.scheduler.blockingSleep(kClickStepPause);
    input.postEvent(*shiftUp);
    // The pointer was read from the bottom but is warped from the top: with a primary screen 900
    // high, y = 200 becomes 700.
    desktop_.screens.warpPointer({pointer.x, primaryMaxY - pointer.y});
    return true;
}

// Works in two passes: it collects the window numbers per process from the list, then asks each of
// those applications once for its windows and minimises the ones collected.
void WindowEngine::minimizeOtherAppsWindows(const WindowNumberSet& keep, Pid skipPID,
                                            const Rect& on) {
    assertMainThread();
    const auto list = desktop_.windowList.copyWindowList(WindowListScope::onScreenOnly);
    if (!list) return;
    // The map sorts by pid, so this vector keeps the order in which the list first names each
    // process.
    std::vector<Pid> order;
    std::map<Pid, WindowNumberSet> collected;
    for (const auto& entry : *list) {
        if (entry.layer != 0 || !entry.ownerPID || *entry.ownerPID == skipPID) continue;
        if (entry.number == 0 || keep.contains(entry.number)) continue;
        if (!entry.bounds || entry.bounds->w() < kMinMinimizedWindow.width ||
            entry.bounds->h() < kMinMinimizedWindow.height)
            continue;
        if (!LayoutResolver::isWindow(*entry.bounds, on)) continue;
        if (dockReplacementOwnerNames().contains(entry.ownerName.value_or(""))) continue;
        const Pid pid = *entry.ownerPID;
        if (excludedBundleIDs().contains(bundleIDOf(pid).value_or(""))) continue;
        // This must precede the insertion below, which creates the map entry; afterwards the pid
        // would look known and not reach the second pass.
        if (!collected.contains(pid)) order.push_back(pid);
        collected[pid].insert(entry.number);
    }
    auto& ax = desktop_.accessibility;
    for (Pid pid : order) {
        auto elements = attributeElements(ax, ax.applicationElement(pid), ax::windows);
        if (!elements) continue;
        for (const auto& element : *elements) {
            // An element numbered 0 cannot match, since zero was skipped while collecting.
            if (!collected[pid].contains(ax.windowNumber(element))) continue;
            if (boolAttribute(ax::minimized, element)) continue;
            ax.setAttribute(element, ax::minimized, AXValue(true));
        }
    }
}

// Starts from one application's accessibility windows instead of the window list, so it can judge
// role and subrole, and it sets no minimum size.
void WindowEngine::minimizeExtraWindows(Pid pid, std::string_view bundleID,
                                        const WindowNumberSet& keep, const Rect& on) {
    assertMainThread();
    auto& ax = desktop_.accessibility;
    auto elements = attributeElements(ax, ax.applicationElement(pid), ax::windows);
    if (!elements) return;
    for (const auto& element : *elements) {
        if (attributeString(ax, element, ax::role).value_or("") != ax::windowRole) continue;
        if (!isMinimizableSubrole(bundleID, attributeString(ax, element, ax::subrole).value_or("")))
            continue;
        const auto number = ax.windowNumber(element);
        // A window without a number cannot be checked against the ones to keep, so it is left
        // alone.
        if (number == 0 || keep.contains(number)) continue;
        if (boolAttribute(ax::minimized, element)) continue;
        auto f = frame(element);
        if (!f || !LayoutResolver::isWindow(*f, on)) continue;
        ax.setAttribute(element, ax::minimized, AXValue(true));
    }
}

} // namespace vantory
