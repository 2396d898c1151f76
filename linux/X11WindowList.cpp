/*
 * Lists client windows by joining three lists on one index: the clients from the context, front to
 * back, the properties it keeps, and the places read afresh. The on-screen scope then drops
 * windows of other desktops and those not viewable. What remains gets an owner name per process
 * and bounds relative to the primary screen. A connection found broken at the end discards the
 * whole list.
 */
#include "linux/X11WindowList.h"

#include "linux/X11Window.h"

#include <unordered_map>

namespace vantory {

namespace {
// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr uint32_t allDesktops = 0xFFFFFFFFu;
} // namespace

std::optional<std::vector<WindowInfo>> X11WindowList::copyWindowList(WindowListScope scope) {
    auto& x = ctx_.x();
    auto* e = x.ewmh();
    // Asked before the windows are read and collected after them, so the current desktop needs no
    // separate wait.
    const auto currentAsked = x.askProperty(x.root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    std::vector<ClientWindow> clients = ctx_.clientsFrontToBack();
    // Must come before ids is filled: index i has to mean the same window in clients, props and
    // places.
    std::erase_if(clients,
                  [](const ClientWindow& c) { return c.kind == x11::WindowKind::desktop; });
    std::vector<x11::WindowId> ids;
    ids.reserve(clients.size());
    for (const auto& c : clients)
        ids.push_back(c.id);
    // The properties as kept, the places read now: one round trip for every window.
    const bool onScreenOnly = scope == WindowListScope::onScreenOnly;
    std::vector<x11::WindowFacts> scratch;
    const auto props = ctx_.propertiesOf(ids, scratch);
    const auto places = x11::readWindowPlaces(x, ids, onScreenOnly);
    const auto currentItems = x.cardinalsOf(x.propertyReply(currentAsked, XCB_ATOM_CARDINAL));
    // Unknown: every window counts as on it.
    const uint32_t current = currentItems.empty() ? allDesktops : currentItems.front();
    const Rect primary = ctx_.primaryFrame();
    std::unordered_map<Pid, std::optional<std::string>> owners;
    std::vector<WindowInfo> out;
    out.reserve(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        const ClientWindow& c = clients[i];
        const x11::WindowFacts& f = *props[i];
        const x11::WindowPlace& place = places[i];
        if (onScreenOnly) {
            // With current 1, a window on desktop 0 is skipped; one on 1, on 0xFFFFFFFF or with no
            // desktop set goes on to the viewable test.
            const uint32_t desktop = f.desktop.value_or(allDesktops);
            const bool onThisDesktop =
                current == allDesktops || desktop == allDesktops || desktop == current;
            if (!onThisDesktop || !place.viewable) continue;
        }
        WindowInfo& info = out.emplace_back();
        info.number = c.id;
        info.ownerPID = c.pid;
        auto owner = owners.find(c.pid);
        if (owner == owners.end()) {
            // The front-most window of the application names it (the list runs front to back).
            WindowIdentity traits;
            traits.gtkApplicationId = f.gtkApplicationId.value_or("");
            if (f.wmClass) {
                traits.wmClassInstance = f.wmClass->instance;
                traits.wmClassName = f.wmClass->className;
            }
            owner = owners.emplace(c.pid, ctx_.identify(c.pid, traits).name).first;
        }
        info.ownerName = owner->second;
        info.name = f.title;
        // A window gone since the client list was read has no client area: in the wider scope it
        // is still listed, its bounds left as made. Otherwise, with the primary screen at x 1920,
        // an outer frame at 2000 gives 80.
        if (place.client)
            info.bounds = x11::outerFromClient(*place.client, f.frame, f.shadow)
                              .offsetBy(-primary.x, -primary.y);
        bool above = false;
        bool below = false;
        for (xcb_atom_t s : f.states) {
            above = above || s == e->_NET_WM_STATE_ABOVE;
            below = below || s == e->_NET_WM_STATE_BELOW;
        }
        info.layer = x11::layerFor(c.kind, above, below);
    }
    // Reads of a failed connection answer nothing: that is no empty desktop.
    if (x.isBroken()) return std::nullopt;
    return out;
}

} // namespace vantory
