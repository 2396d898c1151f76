#pragma once

// Requests to the window manager about one client window. They are sent, not awaited (callers
// that need the result read the window back), except that a maximised window is first brought
// out of that state and its frame asked for again should the decorations change meanwhile.

#include "core/Geometry.h"
#include "linux/X11Connection.h"

namespace vantory::x11 {

// Gives the window this outer frame (decorations included, root coordinates). A maximised
// window ignores geometry, so it leaves those states first; _NET_MOVERESIZE_WINDOW carries an
// explicit gravity and source, a plain configure request serves window managers without it.
void requestOuterFrame(X11Connection& x, WindowId w, const Rect& outer);
// Moves the outer frame's top-left corner, keeping the size.
void requestOuterPosition(X11Connection& x, WindowId w, Point topLeft);
// Resizes the outer frame, keeping the top-left corner.
void requestOuterSize(X11Connection& x, WindowId w, Size size);

// ICCCM iconify (what XIconifyWindow sends); _NET_WM_STATE_HIDDEN is not ours to set.
void requestMinimize(X11Connection& x, WindowId w);
// _NET_ACTIVE_WINDOW with a real timestamp (a stale one is refused); also restores an iconic
// window.
void requestActivate(X11Connection& x, WindowId w);
// Restacks above its siblings without moving focus.
void requestRaise(X11Connection& x, WindowId w);
void requestDesktop(X11Connection& x, WindowId w, uint32_t desktop);
void requestState(X11Connection& x, WindowId w, bool add, xcb_atom_t state,
                  xcb_atom_t second = XCB_ATOM_NONE);

} // namespace vantory::x11
