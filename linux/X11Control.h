#pragma once

// Requests to the window manager about one client window. They are sent, never awaited: callers
// that need the result read the window back (X11FrameRequests follows a window out of the
// maximised states).

#include "core/Geometry.h"
#include "linux/X11Connection.h"
#include "linux/X11Window.h"

namespace vantory::x11 {

// What a geometry request was built on: the decorations read and the client rectangle asked.
struct SentGeometry {
    Extents frame;
    Rect client;
};

// Gives the window this outer frame (decorations included, root coordinates), its position or
// its size only when move or resize is false. A maximised window ignores it (see
// isMaximized). _NET_MOVERESIZE_WINDOW carries an explicit gravity and source; a plain
// configure request serves window managers without it.
SentGeometry requestOuterFrame(X11Connection& x, WindowId w, const Rect& outer, bool move = true,
                               bool resize = true);
// The same with the decorations already read, left unflushed so that the requests of many windows
// go out together.
SentGeometry requestOuterFrame(X11Connection& x, WindowId w, const Rect& outer, bool move,
                               bool resize, const Extents& frame, const Extents& shadow);

bool isMaximized(X11Connection& x, WindowId w);
bool isMaximized(X11Connection& x, const std::vector<uint32_t>& states);
void requestLeaveMaximized(X11Connection& x, WindowId w);

// ICCCM iconify (what XIconifyWindow sends); _NET_WM_STATE_HIDDEN is not ours to set.
void requestMinimize(X11Connection& x, WindowId w);
// _NET_ACTIVE_WINDOW as a pager would, with the time of the user's input that asked for it (a
// stale or zero time is refused); also restores an iconic window.
void requestActivate(X11Connection& x, WindowId w, xcb_timestamp_t time);
// With a fresh server time, for callers that have no input to go by.
void requestActivate(X11Connection& x, WindowId w);
// Restores an iconic window without activating it, where the window manager allows that.
void requestRestore(X11Connection& x, WindowId w);
// Restacks above its siblings without moving focus.
void requestRaise(X11Connection& x, WindowId w);
// A startup-notification message ("new: ID=...") to the window manager, from our helper window.
void sendStartupMessage(X11Connection& x, const std::string& message);
void requestDesktop(X11Connection& x, WindowId w, uint32_t desktop);
void requestState(X11Connection& x, WindowId w, bool add, xcb_atom_t state,
                  xcb_atom_t second = XCB_ATOM_NONE);

} // namespace vantory::x11
