#pragma once

// Monitors as RandR reports them, each with its usable area after the struts of the docks and
// panels on it and within the window manager's work area. The primary monitor comes first.

#include "core/Geometry.h"
#include "linux/Struts.h"
#include "linux/X11Connection.h"

#include <functional>
#include <string>
#include <vector>

namespace vantory::x11 {

struct Monitor {
    std::string name;
    uint32_t number = 0; // the first RandR output, stable while the server runs
    bool primary = false;
    Rect frame;  // root coordinates
    Rect usable; // root coordinates
};

// The struts of every viewable top-level window that announces one: the clients the window
// manager lists and those it keeps out of its list (IceWM's taskbar, inside a frame of its own),
// found by walking down from the root to the clients (the windows with WM_STATE). Each window
// is handed to follow before its properties are asked, so that a change made meanwhile is
// announced to whoever follows it; withStrut, when given, receives those that reserve space.
std::vector<Strut> topLevelStruts(X11Connection& x,
                                  const std::function<void(WindowId)>& follow = {},
                                  std::vector<WindowId>* withStrut = nullptr);
// _NET_WORKAREA and _GTK_WORKAREAS_D<n> of the current desktop, as the root has them now;
// gtkAtom, when given, receives the atom of the latter.
WorkAreaHints workAreaHints(X11Connection& x, xcb_atom_t* gtkAtom = nullptr);
// Active monitors, primary first; the whole root when RandR reports none. Their usable areas
// from the struts and the work area as read now.
std::vector<Monitor> monitors(X11Connection& x);
// The same with the usable areas left by the struts and work area given.
std::vector<Monitor> monitors(X11Connection& x, const std::vector<Strut>& struts,
                              const WorkAreaHints& hints = {});

struct PointerState {
    Point position;       // root coordinates
    uint16_t buttons = 0; // bit 0 = left, bit 1 = right, bit 2 = middle
};
std::optional<PointerState> queryPointer(X11Connection& x);

} // namespace vantory::x11
