#pragma once

// The order in which to move many windows at once. A window sent onto a place another window of
// the batch still stands on covers it until that one moves: the server exposes the covered part,
// and both windows repaint it. Moving first the windows whose targets are free avoids that where
// some order can.

#include "core/Geometry.h"

#include <cstddef>
#include <vector>

namespace vantory {

// Indices into current (and targets, the same length): each next window is the first, in the
// given order, whose target meets no current frame of a window still to move. Where every one
// left would cover another (a swap, a cycle), the first of them goes. An unknown current frame
// (empty) covers nothing.
std::vector<std::size_t> orderFreeTargetsFirst(const std::vector<Rect>& current,
                                               const std::vector<Rect>& targets);

} // namespace vantory
