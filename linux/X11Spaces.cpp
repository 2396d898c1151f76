/*
 * Reads the desktop state from root window properties and asks for a move window by window.
 * Without window manager support for all three desktop properties, the active space is 0 and moves
 * are ignored.
 */
#include "linux/X11Spaces.h"

#include "linux/X11Control.h"

namespace vantory {

bool X11Spaces::spacesAvailable() {
    auto& x = ctx_.x();
    auto* e = x.ewmh();
    return x.wmSupports(e->_NET_CURRENT_DESKTOP) && x.wmSupports(e->_NET_WM_DESKTOP) &&
           x.wmSupports(e->_NET_NUMBER_OF_DESKTOPS);
}

SpaceID X11Spaces::activeSpace() {
    if (!spacesAvailable()) return 0;
    auto& x = ctx_.x();
    auto current = x.cardinal(x.root(), x.ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    return current ? SpaceID(*current) + 1 : 0;
}

void X11Spaces::moveWindowsToSpace(const std::vector<std::uint32_t>& windowNumbers, SpaceID space) {
    if (space == 0 || !spacesAvailable()) return;
    auto& x = ctx_.x();
    auto count = x.cardinal(x.root(), x.ewmh()->_NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL);
    // With 4 desktops, ids 1 to 4 pass and id 4 becomes desktop index 3; id 5 is ignored.
    if (!count || space > *count) return;
    for (std::uint32_t number : windowNumbers) {
        // Only managed client windows: helper windows have no desktop to change.
        if (ctx_.client(number)) x11::requestDesktop(x, number, static_cast<uint32_t>(space - 1));
    }
}

} // namespace vantory
