// Window lookup and frames: the accessibility primitives and the ranking of an application's
// windows.

#include "app/WindowEngine.h"

#include "core/LayoutResolver.h"
#include "core/Text.h"

#include <algorithm>

namespace vantory {

namespace {

// Finder is held to standard windows only in bestWindow.
constexpr std::string_view kFinderBundleID = "com.apple.finder";
// Smaller windows are palettes, toolbars or splash screens rather than documents.
constexpr Size kMinStandardWindow{140, 100};
// Windows without the standard subrole must be larger to count, as less is known about them.
constexpr Size kMinOtherWindow{200, 140};

// What bestWindow has read about one window. Gathering it first lets isBetter compare without
// further accessibility reads.
struct Candidate {
    AXElement element;
    bool isStandard = false;
    bool isOnPreferredScreen = false;
    bool isMinimized = false;
    bool matchesTitle = false;
    double area = 0;
};

// Strictly better by the keys in order; each key decides only where the two differ.
bool isBetter(const Candidate& a, const Candidate& b) {
    // A title match outweighs everything after it: a small minimised window with the wanted title
    // beats a large standard one without it.
    if (a.matchesTitle != b.matchesTitle) return a.matchesTitle;
    if (a.isStandard != b.isStandard) return a.isStandard;
    if (a.isOnPreferredScreen != b.isOnPreferredScreen) return a.isOnPreferredScreen;
    // Minimised windows never carry the preferred-screen flag, so this key decides only between
    // windows that are not on that screen or when no screen was given.
    if (a.isMinimized != b.isMinimized) return !a.isMinimized;
    return a.area > b.area;
}

} // namespace

// Position and size are separate reads. If either fails there is no frame, so callers never see a
// half-filled one.
std::optional<Rect> WindowEngine::frame(const AXElement& window) {
    assertMainThread();
    auto position = attributePoint(desktop_.accessibility, window, ax::position);
    if (!position) return std::nullopt;
    auto size = attributeSize(desktop_.accessibility, window, ax::size);
    if (!size) return std::nullopt;
    return Rect(*position, *size);
}

bool WindowEngine::boolAttribute(std::string_view attribute, const AXElement& element) {
    assertMainThread();
    return attributeBool(desktop_.accessibility, element, attribute).value_or(false);
}

std::optional<AXElement> WindowEngine::focusedWindow(Pid pid) {
    assertMainThread();
    auto& ax = desktop_.accessibility;
    return attributeElement(ax, ax.applicationElement(pid), ax::focusedWindow);
}

std::optional<AXElement> WindowEngine::window(Pid pid, std::uint32_t windowID) {
    assertMainThread();
    if (windowID == 0) return std::nullopt;
    auto& ax = desktop_.accessibility;
    auto list = attributeElements(ax, ax.applicationElement(pid), ax::windows);
    if (!list) return std::nullopt;
    for (const auto& element : *list) {
        // 0 stands for a number that could not be read, so such a window never matches.
        const auto number = ax.windowNumber(element);
        if (number != 0 && number == windowID) return element;
    }
    return std::nullopt;
}

// The results of the writes are not checked, so a caller that needs the real frame has to read it
// back with frame().
void WindowEngine::setFrame(const AXElement& window, Pid pid, const Rect& frame) {
    assertMainThread();
    auto& ax = desktop_.accessibility;
    // Some applications animate every frame change while the enhanced interface is on, and then
    // drop the position write; it goes off for the writes and comes back afterwards.
    const AXElement app = ax.applicationElement(pid);
    // An unreadable attribute counts as off, and the interface is then neither switched off nor
    // switched on afterwards.
    const bool restoreEnhanced = attributeBool(ax, app, ax::enhancedUserInterface).value_or(false);
    if (restoreEnhanced) ax.setAttribute(app, ax::enhancedUserInterface, AXValue(false));
    const Rect r = frame.standardized();
    // Size first so the move fits on the target screen, and again after the move, because the
    // first size may have been clamped by the screen the window was on.
    ax.setAttribute(window, ax::size, AXValue(r.size()));
    ax.setAttribute(window, ax::position, AXValue(r.origin()));
    ax.setAttribute(window, ax::size, AXValue(r.size()));
    if (restoreEnhanced) ax.setAttribute(app, ax::enhancedUserInterface, AXValue(true));
}

// Works in two passes: the loop drops windows that cannot serve and notes the ranking keys of the
// rest, then isBetter picks one. Title and screen are only preferences, so a window that meets
// neither can still win. No result means that no window passed the filters.
std::optional<AXElement> WindowEngine::bestWindow(Pid pid, std::string_view bundleID,
                                                  const std::optional<std::string>& preferredTitle,
                                                  const std::optional<Rect>& preferredScreen,
                                                  const WindowNumberSet& excluded,
                                                  const ElementSet& excludedElements) {
    assertMainThread();
    auto& ax = desktop_.accessibility;
    const AXElement app = ax.applicationElement(pid);
    // A failed read is treated like an empty list, and both fall back to the focused and main
    // windows.
    auto windows = attributeElements(ax, app, ax::windows).value_or(std::vector<AXElement>{});
    if (windows.empty()) {
        // Both may be the same window; it is then simply considered twice.
        if (auto focused = attributeElement(ax, app, ax::focusedWindow))
            windows.push_back(*focused);
        if (auto main = attributeElement(ax, app, ax::mainWindow)) windows.push_back(*main);
    }
    if (windows.empty()) return std::nullopt;

    const bool isFinder = bundleID == kFinderBundleID;
    // An empty title counts as no preference, and no titles are read then.
    const bool wantsTitle = preferredTitle && !preferredTitle->empty();

    std::vector<Candidate> candidates;
    for (const auto& element : windows) {
        if (attributeString(ax, element, ax::role).value_or("") != ax::windowRole) continue;
        const auto number = ax.windowNumber(element);
        // A window with an unreadable number cannot be excluded by number, so the element check
        // below covers it.
        if (number != 0 && excluded.contains(number)) continue;
        if (excludedElements.contains(element)) continue;

        Candidate c{.element = element};
        const auto subrole = attributeString(ax, element, ax::subrole).value_or("");
        // Dialogs and floating windows are dropped for every application. Any other subrole,
        // including a missing one, is kept as non-standard, except for Finder.
        if (subrole == ax::standardWindowSubrole) {
            c.isStandard = true;
        } else if (isFinder || subrole == ax::dialogSubrole || subrole == ax::systemDialogSubrole ||
                   subrole == ax::floatingWindowSubrole) {
            continue;
        }

        c.isMinimized = boolAttribute(ax::minimized, element);
        const auto windowFrame = frame(element);
        // Size and screen are tested only for windows that are not minimised. A minimised one
        // stays a candidate even without a readable frame, and its area is then 0.
        if (!c.isMinimized) {
            if (!windowFrame) continue;
            // For example, a 180 by 120 window passes as a standard window (at least 140 by 100)
            // but fails as another kind, because 180 is below 200.
            const Size minimum = c.isStandard ? kMinStandardWindow : kMinOtherWindow;
            if (windowFrame->w() < minimum.width || windowFrame->h() < minimum.height) continue;
            c.isOnPreferredScreen =
                preferredScreen && LayoutResolver::isWindow(*windowFrame, *preferredScreen);
        }
        if (wantsTitle) {
            auto title = attributeString(ax, element, ax::title);
            c.matchesTitle = title && text::containsCaseInsensitive(*title, *preferredTitle);
        }
        c.area = windowFrame ? windowFrame->w() * windowFrame->h() : 0;
        candidates.push_back(c);
    }
    if (candidates.empty()) return std::nullopt;

    // The list no longer grows, so the pointer stays valid. Since isBetter is strict, a full tie
    // keeps the earlier window, and a window listed twice does no harm.
    const Candidate* best = &candidates.front();
    for (const auto& c : candidates)
        if (isBetter(c, *best)) best = &c;
    return best->element;
}

// Keeps the order of the applications, one pid for each.
std::vector<Pid> WindowEngine::processIdentifiers(const std::vector<RunningApplication>& apps) {
    std::vector<Pid> pids;
    pids.reserve(apps.size());
    for (const auto& app : apps)
        pids.push_back(app.pid);
    return pids;
}

} // namespace vantory
