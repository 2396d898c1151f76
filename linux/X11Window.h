#pragma once

// Reads of one client window: title, class, type, states, frame, owner. All answer "no value"
// for a window that is gone.

#include "core/Geometry.h"
#include "linux/WindowRole.h"
#include "linux/X11Connection.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vantory::x11 {

struct Extents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const Extents&, const Extents&) = default;
};

struct WmClass {
    std::string instance;
    std::string className;
};

struct SizeIncrements {
    int baseWidth = 0;
    int baseHeight = 0;
    int widthInc = 1;
    int heightInc = 1;
    int minWidth = 0;
    int minHeight = 0;
};

// _NET_CLIENT_LIST in mapping order.
std::vector<WindowId> clientList(X11Connection& x);
// _NET_CLIENT_LIST_STACKING, bottom to top.
std::vector<WindowId> stackingBottomToTop(X11Connection& x);
std::optional<WindowId> activeWindow(X11Connection& x);

// _NET_WM_NAME, else WM_NAME, as valid UTF-8; empty when the window has none.
std::optional<std::string> windowTitle(X11Connection& x, WindowId w);
std::optional<WmClass> wmClass(X11Connection& x, WindowId w);
std::optional<std::string> gtkApplicationId(X11Connection& x, WindowId w);

WindowKind windowKind(X11Connection& x, WindowId w);
// The kind from the atoms of _NET_WM_WINDOW_TYPE already read.
WindowKind windowKindFromTypes(X11Connection& x, const std::vector<uint32_t>& types);
std::optional<WindowId> transientFor(X11Connection& x, WindowId w);
std::vector<xcb_atom_t> netStates(X11Connection& x, WindowId w);
bool hasState(X11Connection& x, WindowId w, xcb_atom_t state);
// ICCCM WM_STATE is Iconic: minimised (or, for some window managers, on a hidden desktop).
bool isIconic(X11Connection& x, WindowId w);
bool isViewable(X11Connection& x, WindowId w);
// Minimised: _NET_WM_STATE_HIDDEN, which means minimised only; WM_STATE Iconic may also mean
// "on another desktop", so it serves only where the window manager lacks the former.
bool isMinimized(X11Connection& x, WindowId w);
// The same for many windows, in one round trip where the window manager has the state.
std::vector<bool> areMinimized(X11Connection& x, const std::vector<WindowId>& windows);

// The client area in root coordinates.
std::optional<Rect> clientRect(X11Connection& x, WindowId w);
// _NET_FRAME_EXTENTS (window-manager decorations), zero when unset.
Extents frameExtents(X11Connection& x, WindowId w);
// _GTK_FRAME_EXTENTS (the invisible shadow of client-side decorations), zero when unset.
Extents gtkFrameExtents(X11Connection& x, WindowId w);
// What a frame change is built on, asked for together: one round trip.
struct FrameFacts {
    std::optional<Rect> client;
    Extents frame;
    Extents shadow;
    std::vector<uint32_t> states;
    std::optional<Rect> outer() const;
};
FrameFacts frameFacts(X11Connection& x, WindowId w);
// The same for many windows in one round trip.
std::vector<FrameFacts> frameFactsOfEach(X11Connection& x, const std::vector<WindowId>& windows);

// The visible outer frame: client area plus decorations, less a client-side shadow.
std::optional<Rect> outerFrame(X11Connection& x, WindowId w);
Rect outerFromClient(const Rect& client, const Extents& frame, const Extents& shadow);
Rect clientFromOuter(const Rect& outer, const Extents& frame, const Extents& shadow);

std::optional<uint32_t> desktopOf(X11Connection& x, WindowId w);

// What the window list and a capture read of a window, for many windows in one round trip.
struct WindowFacts {
    std::optional<Rect> client; // none when the window is gone
    Extents frame;
    Extents shadow;
    std::optional<std::string> title;
    std::vector<xcb_atom_t> states;
    std::optional<uint32_t> desktop;
    bool viewable = false;
    std::optional<WmClass> wmClass;
    std::optional<std::string> gtkApplicationId;
    // _NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT: empty for a window that reserves no space.
    std::vector<uint32_t> strut;
    std::optional<WindowId> transientFor;

    std::optional<Rect> outer() const;
};
std::vector<WindowFacts> readWindows(X11Connection& x, const std::vector<WindowId>& windows);
// Parts of the same, each in one round trip: the properties (all but client and viewable),
// which a PropertyNotify reports changed, and the place (client and viewable), which moves
// with the window manager's frame and the ancestors' mapping without telling the client.
std::vector<WindowFacts> readWindowProperties(X11Connection& x,
                                              const std::vector<WindowId>& windows);
void readWindowPlaces(X11Connection& x, const std::vector<WindowId>& windows,
                      std::vector<WindowFacts>& facts);
struct WindowPlace {
    std::optional<Rect> client; // none when the window is gone
    bool viewable = false;
};
// Whether a window is viewable is asked only where it matters (withViewable).
std::vector<WindowPlace> readWindowPlaces(X11Connection& x, const std::vector<WindowId>& windows,
                                          bool withViewable = true);
// The pid the X server knows for the window's client (X-Resource), which a sandboxed or
// remote client cannot make up; _NET_WM_PID only where the server knows none.
std::optional<pid_t> windowPid(X11Connection& x, WindowId w);
// The same for many windows, every request sent before the first reply is read.
std::vector<std::optional<pid_t>> windowPids(X11Connection& x,
                                             const std::vector<WindowId>& windows);
std::optional<SizeIncrements> sizeIncrements(X11Connection& x, WindowId w);

} // namespace vantory::x11
