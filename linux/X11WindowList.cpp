#include "linux/X11WindowList.h"

#include "linux/X11Window.h"

#include <map>

namespace vantory {

namespace {
// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr uint32_t allDesktops = 0xFFFFFFFFu;
} // namespace

std::optional<std::vector<WindowInfo>> X11WindowList::copyWindowList(WindowListScope scope) {
    auto& x = ctx_.x();
    auto* e = x.ewmh();
    const auto current = x.cardinal(x.root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    std::map<Pid, std::optional<std::string>> owners;
    std::vector<WindowInfo> out;
    for (const auto& c : ctx_.clientsFrontToBack()) {
        if (c.kind == x11::WindowKind::desktop) continue;
        if (scope == WindowListScope::onScreenOnly) {
            const auto desktop = x11::desktopOf(x, c.id);
            const bool onThisDesktop =
                !desktop || !current || *desktop == allDesktops || *desktop == *current;
            if (!onThisDesktop || !x11::isViewable(x, c.id)) continue;
        }
        WindowInfo info;
        info.number = c.id;
        info.ownerPID = c.pid;
        auto owner = owners.find(c.pid);
        if (owner == owners.end()) owner = owners.emplace(c.pid, ctx_.identify(c.pid).name).first;
        info.ownerName = owner->second;
        info.name = x11::windowTitle(x, c.id);
        if (auto frame = x11::outerFrame(x, c.id)) info.bounds = ctx_.toTopLeft(*frame);
        bool above = false;
        bool below = false;
        for (xcb_atom_t s : x11::netStates(x, c.id)) {
            above = above || s == e->_NET_WM_STATE_ABOVE;
            below = below || s == e->_NET_WM_STATE_BELOW;
        }
        info.layer = x11::layerFor(c.kind, above, below);
        out.push_back(std::move(info));
    }
    // Reads of a failed connection answer nothing: that is no empty desktop.
    if (x.isBroken()) return std::nullopt;
    return out;
}

} // namespace vantory
