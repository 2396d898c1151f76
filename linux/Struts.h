#pragma once

// The usable area of one monitor: its rectangle less the space that docks and panels reserve,
// and no more than the window manager says is usable. _NET_WORKAREA is one rectangle across all
// monitors, so each monitor works its own part out from the struts and that rectangle.

#include "core/Geometry.h"

#include <cstdint>
#include <optional>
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

// What the window manager publishes about the usable area of the current desktop, in root
// coordinates. Window managers whose panels set no strut (Fluxbox's toolbar) say it only here.
struct WorkAreaHints {
    // _NET_WORKAREA of the current desktop: one rectangle over every monitor.
    std::optional<Rect> workArea;
    // _GTK_WORKAREAS_D<n> of the current desktop: one rectangle per monitor, in the window
    // manager's order of monitors.
    std::vector<Rect> monitorAreas;

    // From the root's _NET_WORKAREA (four cardinals per desktop) and the current desktop; a
    // list of one rectangle serves every desktop. Empty rectangles and short lists say nothing.
    static std::optional<Rect> workAreaOf(const std::vector<uint32_t>& values,
                                          std::optional<uint32_t> desktop);
    // Every whole rectangle of a list of (x, y, width, height) cardinals; empty ones left out.
    static std::vector<Rect> rectanglesOf(const std::vector<uint32_t>& values);
};

// The same, no larger than the window manager's own area for the monitor: the per-monitor area
// that overlaps it most where the window manager publishes those, else _NET_WORKAREA. Either
// counts only where it overlaps the monitor: a window manager may cover one monitor with it,
// or cut the one rectangle at a panel on another monitor's inner edge, which leaves no overlap.
Rect usableArea(const Rect& monitor, const std::vector<Strut>& struts, Size root,
                const WorkAreaHints& hints);

} // namespace vantory::x11
