#pragma once

// Monitors as RandR reports them, each with its usable area after the struts of the docks and
// panels on it. The primary monitor comes first.

#include "core/Geometry.h"
#include "linux/Struts.h"
#include "linux/X11Connection.h"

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

// The struts of every client that announces one.
std::vector<Strut> clientStruts(X11Connection& x);
// Active monitors, primary first; the whole root when RandR reports none.
std::vector<Monitor> monitors(X11Connection& x);
// The same with the usable areas left by the struts given.
std::vector<Monitor> monitors(X11Connection& x, const std::vector<Strut>& struts);

struct PointerState {
    Point position;       // root coordinates
    uint16_t buttons = 0; // bit 0 = left, bit 1 = right, bit 2 = middle
};
std::optional<PointerState> queryPointer(X11Connection& x);

} // namespace vantory::x11
