#pragma once

// Stateless geometry on workspace values: the window frames of a group in a screen area, the flip
// between the bottom-left and top-left spaces, repair and capture of whole groups, split-edge
// moves, the reflow around windows that kept a larger size, and the screen helpers.
//
// Frames live in the top-left space (y down) unless a function says otherwise; every rectangle is
// read in standardised form.

#include "core/Geometry.h"
#include "core/Uuid.h"
#include "core/WorkspaceModel.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

// Slot id → window frame. Ordered by key so that results and their iteration are repeatable.
using FrameMap = std::map<Uuid, Rect>;

namespace LayoutResolver {

// ---- Frames ---------------------------------------------------------------------------------

// One whole-point frame per slot id in `area` (top-left space): outer padding, half gaps on
// interior edges, minimum sizes kept inside the area. Empty when the padded area is not both
// wider and taller than 100 points, or the group has no slots.
FrameMap frames(const WorkspaceGroup& group, const Rect& area);

// A group's lengths (gap, outer padding, its slots' minimum sizes) are points; a screen's area
// is measured in device pixels. The group with those lengths in device pixels at
// `devicePixelsPerPoint` (the screen's backing scale factor), to be resolved in such an area, so
// the gaps look the same at every ratio. Only for resolving: what is stored stays in points.
WorkspaceGroup inDevicePixels(WorkspaceGroup group, double devicePixelsPerPoint);

// (minX, primaryMaxY − maxY, width, height): converts in both directions between the screens'
// bottom-left space and the windows' top-left space.
Rect flipped(const Rect& rect, double primaryMaxY);

// ---- Repair and capture ---------------------------------------------------------------------

// The group unchanged unless two clamped slot rectangles overlap by more than 0.015 of the unit
// square; then the slots are re-tiled in reading order. Only slot rectangles change.
WorkspaceGroup repairLayout(WorkspaceGroup group);

// One visible window handed to a capture.
struct WindowRecord {
    std::string bundleID;
    std::string appName;
    std::optional<std::string> title; // none for an untitled window
    Rect frame;                       // same space as the capture area
};

// A new sticky group from up to the first four windows, as fractions of `area`, repaired. None
// when there are no windows or the area is 100 points or less in either direction.
std::optional<WorkspaceGroup>
captureGroup(const std::string& name, const std::vector<WindowRecord>& windows, const Rect& area);

// ---- Split-edge moves and reflow ------------------------------------------------------------

// Moves the vertical split at `oldEdge` (fraction of the width) to `newEdge`, limited so that
// every slot on either side keeps `minSpan`; a move below `minMove` changes nothing. Sets
// `changed` only when the group changed.
void moveVerticalEdge(WorkspaceGroup& group, bool& changed, double oldEdge, double newEdge,
                      double tolerance, double minSpan, double minMove);

// The same for a horizontal split, among the slots overlapping the column by more than 0.05.
void moveHorizontalEdge(WorkspaceGroup& group, bool& changed, double oldEdge, double newEdge,
                        double columnX, double columnWidth, double tolerance, double minSpan,
                        double minMove);

// True when the left or the top edges differ by more than `tolerance` points; sizes are ignored.
bool hasMoved(const Rect& a, const Rect& b, double tolerance);

// Moves the split at `edge` (fraction of the width) by `move` points in `frames`, never leaving a
// frame narrower than `minWidth`. Returns the move applied, 0 when nothing moved.
double shiftBoundary(const WorkspaceGroup& group, FrameMap& frames, double edge, double move,
                     double tolerance, double minWidth);

// New targets in which neighbours make room for the windows in `actual` that came out larger
// than their targets, with every frame moved so that its window's real size fits in `area`.
FrameMap framesRespectingMinimumSizes(const WorkspaceGroup& group, const FrameMap& targets,
                                      const FrameMap& actual, const Rect& area);

// ---- Screens --------------------------------------------------------------------------------

// Whether a window counts as being on a screen: its centre lies in the screen, or at least 35 %
// of its area does.
bool isWindow(const Rect& window, const Rect& screen);

// The window's frame carried proportionally from the `source` screen to the `target` screen, at
// least minWidth × minHeight and inside the target.
Rect translatedFrame(const Rect& frame, const Rect& source, const Rect& target, double minWidth,
                     double minHeight);

// Another screen that holds at least half of the windows and more of them than `current`, or none.
// Ties go to the screen that comes first in the list.
std::optional<std::size_t> dominantScreenIndex(const std::vector<Rect>& windows,
                                               const std::vector<Rect>& screens,
                                               std::size_t current);

// The usable frame, shortened above a bar window lying along its bottom.
Rect frameAvoidingBottomBar(const Rect& frame, const Rect& bar, double extraDepth, double margin);

} // namespace LayoutResolver
} // namespace vantory
