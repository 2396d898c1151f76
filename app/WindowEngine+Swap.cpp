// The display swap: applying a workspace on a display that shows another one moves what stood
// there over to a partner display.

#include "app/WindowEngine.h"

#include "core/LayoutResolver.h"

#include <algorithm>

namespace vantory {

namespace {

// Loose windows carried to the partner display never come out smaller than this.
constexpr Size kMinCarriedWindow{240, 180};

} // namespace

// Tries two sources in turn: the display the windows stood on before the apply, then the display
// recorded in displayWorkspaces for this group. No result means there is no partner, as with a
// single screen or a target that is not in the current screen list.
std::optional<Screen> WindowEngine::swapPartnerScreen(const Uuid& groupID, const Screen& target,
                                                      const Screen& primary,
                                                      const std::vector<Rect>& preApplyFrames) {
    assertMainThread();
    const auto screens = desktop_.screens.screens();
    if (screens.size() < 2) return std::nullopt;
    const std::uint32_t targetID = displayID(target);
    std::vector<Rect> screenRects;
    screenRects.reserve(screens.size());
    // Screen frames use the bottom-left space and preApplyFrames the top-left one, so each is
    // flipped at the primary's top edge. The order matches screens, which lets one index serve
    // both lists.
    for (const auto& s : screens)
        screenRects.push_back(LayoutResolver::flipped(s.frame, primary.frame.maxY()));

    auto byID = [&](std::uint32_t id) {
        return std::ranges::find_if(screens, [&](const Screen& s) { return displayID(s) == id; });
    };
    const auto targetIt = byID(targetID);
    if (targetIt == screens.end()) return std::nullopt;
    const auto j = static_cast<std::size_t>(targetIt - screens.begin());

    // Where the windows stood before: the display they came from.
    if (auto dominant = LayoutResolver::dominantScreenIndex(preApplyFrames, screenRects, j);
        dominant && *dominant < screens.size())
        return screens[*dominant];

    // Otherwise the display that last showed this group.
    for (const auto& [display, entry] : displayWorkspaces) {
        // The target's own record cannot name a partner, and a record of another group says
        // nothing about this one.
        if (display == targetID || entry.group.id != groupID) continue;
        if (auto it = byID(display); it != screens.end()) return *it;
        // The first matching record decides. If its display is not attached, the search ends
        // without a partner.
        break;
    }
    return std::nullopt;
}

// Moves the recorded group of the target as a whole if at least one of its windows still stands
// there, and otherwise carries the loose windows over one by one. Claimed windows stay put in both
// cases, since the new group has taken them.
DisplacedGroupMove
WindowEngine::moveDisplacedGroup(std::uint32_t targetID, std::uint32_t partnerID,
                                 const Uuid& groupID, const WindowNumberSet& claimed,
                                 const Rect& targetFrame, const Rect& targetUsable,
                                 const Rect& partnerUsable, double partnerPixelsPerPoint) {
    assertMainThread();
    auto& ax = desktop_.accessibility;
    DisplacedGroupMove result;

    // Applying the same group again displaces nothing, so that case goes on to the loose windows.
    if (auto entry = displayWorkspaces.find(targetID);
        entry != displayWorkspaces.end() && entry->second.group.id != groupID) {
        const DisplayWorkspace displaced = entry->second;
        // The layout is resolved afresh for the partner's usable area and pixel density, so the
        // slots fit that display instead of keeping the target's sizes.
        const FrameMap frames = LayoutResolver::frames(
            LayoutResolver::inDevicePixels(displaced.group, partnerPixelsPerPoint), partnerUsable);
        struct Kept {
            StickySlotBinding binding;
            AXElement window;
            Rect frame;
        };
        std::vector<Kept> kept;
        for (const auto& binding : displaced.bindings) {
            if (claimed.contains(binding.windowID)) continue;
            auto f = frames.find(binding.slotID);
            if (f == frames.end()) continue;
            auto w = window(binding.pid, binding.windowID);
            if (!w || boolAttribute(ax::minimized, *w)) continue;
            auto current = frame(*w);
            // Only windows still on the target display are in the way.
            if (!current || !LayoutResolver::isWindow(*current, targetFrame)) continue;
            kept.push_back({binding, *w, f->second});
        }
        // With every bound window claimed, closed, minimised or elsewhere, nothing is recorded for
        // the partner here and the loose windows are handled below.
        if (!kept.empty()) {
            std::vector<StickySlotBinding> movedBindings;
            for (const auto& k : kept) {
                desktop_.applications.unhide(k.binding.pid);
                setFrame(k.window, k.binding.pid, k.frame);
                result.moved.insert(k.binding.windowID);
                movedBindings.push_back(k.binding);
            }
            // Reverse order, so the first window ends on top.
            for (auto k = kept.rbegin(); k != kept.rend(); ++k)
                ax.performAction(k->window, ax::raiseAction);
            // Replaces whatever the partner showed. Only the windows that really moved stay bound,
            // so a claimed window does not belong to both groups.
            displayWorkspaces[partnerID] = {displaced.group, std::move(movedBindings)};
            result.groupName = displaced.group.name;
            return result;
        }
    }

    const auto loose = windows(targetFrame, claimed, desktop_.applications.ownPid());
    for (const auto& w : loose) {
        // The frame is carried from one usable area to the other, with the minimum size as the
        // lower limit.
        const Rect carried =
            LayoutResolver::translatedFrame(w.frame, targetUsable, partnerUsable,
                                            kMinCarriedWindow.width, kMinCarriedWindow.height);
        desktop_.applications.unhide(w.pid);
        setFrame(w.element, w.pid, carried);
        result.moved.insert(w.windowID);
    }
    for (auto w = loose.rbegin(); w != loose.rend(); ++w)
        ax.performAction(w->element, ax::raiseAction);
    // The partner display no longer shows a recorded group.
    displayWorkspaces.erase(partnerID);
    return result;
}

} // namespace vantory
