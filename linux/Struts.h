#pragma once

// The usable area of one monitor: its rectangle less the space that docks and panels reserve.
// _NET_WORKAREA is one rectangle across all monitors, so each monitor works it out itself.

#include "core/Geometry.h"

#include <cstdint>
#include <vector>

namespace vantory::x11 {

// _NET_WM_STRUT_PARTIAL: reserved widths measured from the root window's edges, each with the
// span (inclusive) along that edge it covers.
struct Strut {
    double left = 0, right = 0, top = 0, bottom = 0;
    double leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    double topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    // From the 12 cardinals of _NET_WM_STRUT_PARTIAL, or the 4 of the older _NET_WM_STRUT
    // (which reserve the whole edge); none for any other length.
    static bool fromCardinals(const std::vector<uint32_t>& values, Size root, Strut& out);
};

// Monitor and result in root coordinates (top-left origin). A strut counts for a monitor when
// its band reaches into the monitor and its span overlaps the monitor's edge.
Rect usableArea(const Rect& monitor, const std::vector<Strut>& struts, Size root);

} // namespace vantory::x11
