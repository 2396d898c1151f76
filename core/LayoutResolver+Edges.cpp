/*
 * Moves borders shared by neighbouring slots, both in a workspace's stored fractions and in the
 * on-screen frames of its windows. moveVerticalEdge and moveHorizontalEdge feed one template that
 * rewrites stored rectangles. framesRespectingMinimumSizes compares target frames with the sizes
 * windows really took, then runs three passes over a copy of the targets: widths through
 * shiftBoundary, heights, and a final fit. Their order matters, because a later pass reads the
 * frames an earlier one left. Stored rectangles decide who is whose neighbour throughout, even
 * after frames have moved.
 */
#include "core/LayoutResolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantory::LayoutResolver {

namespace {

// Stored horizontal extents overlapping by more than this share a column.
constexpr double kColumnOverlap = 0.05;

// Negative when the extents lie apart. Extents 0 to 0.5 and 0.48 to 1 overlap by 0.02, which is
// below kColumnOverlap, so they count as separate columns.
double horizontalOverlap(const NormalizedRect& a, double x, double width) {
    return std::min(x + width, a.x + a.width) - std::max(a.x, x);
}

bool near(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// The edge moves of both axes: slots before the edge end at it, slots after it start at it.
// `start` and `extent` pick the axis of a stored rectangle; `takesPart` limits the slots.
template <class Start, class Extent, class TakesPart>
void moveEdge(WorkspaceGroup& group, bool& changed, double oldEdge, double newEdge,
              double tolerance, double minSpan, double minMove, Start start, Extent extent,
              TakesPart takesPart) {
    // These pointers into group.slots stay valid because nothing below adds or removes a slot.
    std::vector<LayoutSlot*> before, after;
    for (LayoutSlot& s : group.slots) {
        if (!takesPart(s.rect)) continue;
        if (near(start(s.rect) + extent(s.rect), oldEdge, tolerance)) before.push_back(&s);
        if (near(start(s.rect), oldEdge, tolerance)) after.push_back(&s);
    }
    // With slots on one side only, this is an outer border and not a shared edge, so it stays put.
    if (before.empty() || after.empty()) return;

    double lo = -std::numeric_limits<double>::infinity();
    for (const LayoutSlot* s : before)
        lo = std::max(lo, start(s->rect));
    // The edge must leave minSpan to the tightest slot on either side. For slots 0 to 0.5 and 0.5
    // to 1 with a minSpan of 0.2 it may lie between 0.2 and 0.8, so a request for 0.9 ends at 0.8.
    lo += minSpan;
    double hi = std::numeric_limits<double>::infinity();
    for (const LayoutSlot* s : after)
        hi = std::min(hi, start(s->rect) + extent(s->rect));
    hi -= minSpan;
    if (hi < lo) return;

    const double v = std::min(hi, std::max(lo, newEdge));
    // Measured after clamping, so a request that the limits hold at the old edge leaves the group
    // and the changed flag alone.
    if (std::fabs(v - oldEdge) < minMove) return;

    // Far edges of the slots after the split, read before anything moves.
    std::vector<double> ends;
    for (const LayoutSlot* s : after)
        ends.push_back(start(s->rect) + extent(s->rect));
    // Starts stay fixed here. Slots that ended slightly off the old edge, within the tolerance,
    // now end exactly at v.
    for (LayoutSlot* s : before)
        extent(s->rect) = v - start(s->rect);
    for (std::size_t i = 0; i < after.size(); ++i) {
        start(after[i]->rect) = v;
        extent(after[i]->rect) = ends[i] - v;
    }
    changed = true;
}

} // namespace

void moveVerticalEdge(WorkspaceGroup& group, bool& changed, double oldEdge, double newEdge,
                      double tolerance, double minSpan, double minMove) {
    moveEdge(
        group, changed, oldEdge, newEdge, tolerance, minSpan, minMove,
        [](auto& r) -> auto& { return r.x; }, [](auto& r) -> auto& { return r.width; },
        [](const NormalizedRect&) { return true; });
}

void moveHorizontalEdge(WorkspaceGroup& group, bool& changed, double oldEdge, double newEdge,
                        double columnX, double columnWidth, double tolerance, double minSpan,
                        double minMove) {
    moveEdge(
        group, changed, oldEdge, newEdge, tolerance, minSpan, minMove,
        [](auto& r) -> auto& { return r.y; }, [](auto& r) -> auto& { return r.height; },
        [&](const NormalizedRect& r) {
            return horizontalOverlap(r, columnX, columnWidth) > kColumnOverlap;
        });
}

// Compares the minimum corners alone, so a pure change of size does not count as a move.
bool hasMoved(const Rect& a, const Rect& b, double tolerance) {
    return std::fabs(a.minX() - b.minX()) > tolerance || std::fabs(a.minY() - b.minY()) > tolerance;
}

// Shifts one vertical boundary in the frames and returns the signed move that was possible, or 0
// when nothing changed. The edge and tolerance are stored fractions, while move and minWidth are
// in points. Callers subtract the result from the width they still need.
double shiftBoundary(const WorkspaceGroup& group, FrameMap& frames, double edge, double move,
                     double tolerance, double minWidth) {
    // Moves of a point or less are rounding noise.
    constexpr double kNoMove = 1;
    if (std::fabs(move) <= kNoMove) return 0;

    std::vector<Rect*> left, right;
    bool anyLeft = false, anyRight = false;
    for (const LayoutSlot& s : group.slots) {
        const bool isLeft = near(s.rect.maxX(), edge, tolerance);
        const bool isRight = near(s.rect.x, edge, tolerance);
        anyLeft = anyLeft || isLeft;
        anyRight = anyRight || isRight;
        // Checked after the flags are set: a slot without a frame still shows that the boundary
        // has a neighbour on that side.
        const auto it = frames.find(s.id);
        if (it == frames.end()) continue;
        if (isLeft) left.push_back(&it->second);
        if (isRight) right.push_back(&it->second);
    }
    if (!anyLeft || !anyRight) return 0;

    // The shrinking side limits the move.
    if (move < 0) {
        // A move to the left takes width from the left frames, so the one with the least to spare
        // sets the limit. Widths 300 and 260 with a minWidth of 240 cut a move of -100 to -20.
        for (const Rect* f : left)
            move = std::max(move, -std::max(f->w() - minWidth, 0.0));
    } else {
        for (const Rect* f : right)
            move = std::min(move, std::max(f->w() - minWidth, 0.0));
    }
    if (std::fabs(move) <= kNoMove) return 0;

    for (Rect* f : left) {
        *f = Rect(f->minX(), f->minY(), std::max(minWidth, roundPoint(f->w() + move)), f->h());
    }
    for (Rect* f : right) {
        // The width is measured from the rounded new x to the old right edge, so that edge holds
        // to within rounding unless minWidth takes over.
        const double x = roundPoint(f->minX() + move);
        *f = Rect(x, f->minY(), std::max(minWidth, roundPoint(f->maxX() - x)), f->h());
    }
    return move;
}

FrameMap framesRespectingMinimumSizes(const WorkspaceGroup& group, const FrameMap& targets,
                                      const FrameMap& actual, const Rect& area) {
    constexpr double kMinArea = 100;
    const double pad = group.outerPadding >= 0 ? group.outerPadding : 0;
    const Rect work = area.insetBy(pad, pad);
    if (!(work.w() > kMinArea && work.h() > kMinArea) || group.slots.empty()) return targets;
    const double g = group.gap >= 0 ? group.gap : 0; // the whole gap between two frames

    constexpr double kEdgeTolerance = 0.04;
    constexpr double kMinShiftWidth = 240;
    constexpr double kMinHeight = 180;
    constexpr double kMaxShare = 0.72; // of the working width, for one growing window
    constexpr double kSlack = 2;       // size differences this small are left alone
    constexpr double kNoGain = 1;
    constexpr double kFar = 0.96; // a stored edge at or past this reaches the far border

    // Shifts made for one slot are seen by the slots handled after it, so the order of group.slots
    // affects the outcome.
    FrameMap result = targets;
    const auto shift = [&](double edge, double move) {
        return shiftBoundary(group, result, edge, move, kEdgeTolerance, kMinShiftWidth);
    };
    const auto lookup = [](const FrameMap& map, const Uuid& id) -> const Rect* {
        const auto it = map.find(id);
        return it == map.end() ? nullptr : &it->second;
    };

    // Widths: the neighbours across the slot's inner edges give way.
    for (const LayoutSlot& slot : group.slots) {
        const Rect* current = lookup(result, slot.id);
        const Rect* real = lookup(actual, slot.id);
        if (!current || !real) continue;
        // The extra width the window insists on, capped at its share of the working width. With
        // 1000 to work in, a target of 400 and a real width of 900, it is 320 and not 500.
        const double grow = std::min(kMaxShare * work.w() - current->w(), real->w() - current->w());
        if (grow <= kSlack) continue;
        const double L = slot.rect.x;
        const double R = slot.rect.x + slot.rect.width;

        if (L > kEdgeTolerance && R >= kFar) {
            // Ends at the right border: grows to the left, the left neighbour's own left edge
            // moving too when the neighbour alone has no room.
            const double rest = grow - std::fabs(shift(L, -grow));
            if (rest <= kSlack) continue;
            const auto neighbour =
                std::find_if(group.slots.begin(), group.slots.end(), [&](const LayoutSlot& s) {
                    return near(s.rect.maxX(), L, kEdgeTolerance) && s.rect.x > kEdgeTolerance;
                });
            if (neighbour == group.slots.end()) continue;
            // The neighbour first gains width across its own left edge, then hands it on across L.
            // Take widths 400, 260 and 300 where the last needs 100 more: the neighbour gives 20
            // down to 240, gains 80 from the first, and passes those 80 on.
            const double gained = std::fabs(shift(neighbour->rect.x, -rest));
            if (gained <= kNoGain) continue;
            shift(L, -std::min(gained, rest));
        } else if (L > kEdgeTolerance && R < kFar) {
            // An inner slot grows both ways, half to the left first.
            const double rest = grow - std::fabs(shift(L, -0.5 * grow));
            // The right side is asked for whatever the left did not give, and the left is asked
            // again for what is still open. For a growth of 100, the left gives 50, the right
            // perhaps 10, and the last 40 are tried on the left.
            const double rest2 = rest - std::fabs(shift(R, rest < 0 ? 0 : rest));
            if (rest2 > kSlack) shift(L, -rest2);
        } else if (L <= kEdgeTolerance && R < kFar) {
            // Starts at the left border: grows to the right.
            const double rest = grow - std::fabs(shift(R, grow));
            if (rest <= kSlack) continue;
            const auto neighbour =
                std::find_if(group.slots.begin(), group.slots.end(), [&](const LayoutSlot& s) {
                    return near(s.rect.x, R, kEdgeTolerance) && s.rect.maxX() < kFar;
                });
            if (neighbour == group.slots.end()) continue;
            const double gained = std::fabs(shift(neighbour->rect.maxX(), rest));
            if (gained > kNoGain) shift(R, std::min(gained, rest));
        }
    }

    // Heights: the rows above or below a window that kept a different height give way, never
    // below the minimum height.
    for (const LayoutSlot& slot : group.slots) {
        const Rect* currentPtr = lookup(result, slot.id);
        const Rect* real = lookup(actual, slot.id);
        // A difference either way passes. A window in the top row pulls the rows below it up when
        // it stayed shorter and pushes them down when it is taller; one in the bottom row acts
        // only when it is taller.
        if (!currentPtr || !real || !(std::fabs(real->h() - currentPtr->h()) > kSlack)) continue;
        const Rect current = *currentPtr;
        const NormalizedRect& r = slot.rect;
        const double bottomEdge = r.y + r.height;

        if (r.y < kEdgeTolerance && bottomEdge < kFar) {
            // Reserves the minimum height and the gap for the row below. With the area ending at
            // 900, a gap of 10 and a window from 0 that is 800 high, m is 710 and the next row
            // starts at 720 with 180 left.
            const double m = std::min(current.minY() + real->h(), work.maxY() - kMinHeight - g);
            const double newTop = roundPoint(m + g);
            for (const LayoutSlot& other : group.slots) {
                if (other.id == slot.id) continue;
                if (!(horizontalOverlap(other.rect, r.x, r.width) > kColumnOverlap)) continue;
                if (!near(other.rect.y, bottomEdge, kEdgeTolerance)) continue;
                const auto it = result.find(other.id);
                if (it == result.end()) continue;
                Rect& f = it->second;
                const double d = roundPoint(f.maxY() - newTop);
                // A row that would become too low keeps its frame untouched.
                if (d >= kMinHeight) f = Rect(f.minX(), newTop, f.w(), d);
            }
        } else if (r.y > kEdgeTolerance && bottomEdge > kFar && real->h() - current.h() > kSlack) {
            const double top = std::max(work.minY() + kMinHeight + g, work.maxY() - real->h());
            // The slot itself is not skipped here: its own y matches the first case below, which
            // is how its frame gets the new top. With an area of 0 to 900, a gap of 10 and a real
            // height of 500, this row starts at 400 and the one above ends at 390.
            for (const LayoutSlot& other : group.slots) {
                if (!(horizontalOverlap(other.rect, r.x, r.width) > kColumnOverlap)) continue;
                const auto it = result.find(other.id);
                if (it == result.end()) continue;
                Rect& f = it->second;
                if (near(other.rect.y, r.y, kEdgeTolerance)) {
                    f = Rect(f.minX(), roundPoint(top), f.w(),
                             std::max(kMinHeight, roundPoint(f.maxY() - top)));
                } else if (near(other.rect.y + other.rect.height, r.y, kEdgeTolerance)) {
                    f = Rect(f.minX(), f.minY(), f.w(),
                             std::max(kMinHeight, roundPoint(top - g - f.minY())));
                }
            }
        }
    }

    // Fit: each window is moved so that its real size fits in the area; its target size stays.
    for (const LayoutSlot& slot : group.slots) {
        const auto it = result.find(slot.id);
        if (it == result.end()) continue;
        const Rect f = it->second;
        const Rect* realPtr = lookup(actual, slot.id);
        // A window with no known real size is placed by its target.
        const Rect real = realPtr ? *realPtr : f;
        const double wantW = std::max(f.w(), std::min(work.w(), real.w()));
        const double wantH = std::max(f.h(), std::min(work.h(), real.h()));
        // Position follows the larger of the two sizes. In an area 1000 wide, a target at 600 that
        // is 400 wide but really takes 500 moves to x 500 and stays 400 wide.
        double x = f.minX();
        if (f.minX() + wantW > work.maxX())
            x = roundPoint(std::max(work.minX(), work.maxX() - wantW));
        double y = f.minY();
        if (f.minY() + wantH > work.maxY())
            y = roundPoint(std::max(work.minY(), work.maxY() - wantH));
        // Sizes are cut only where the frame would pass the right or bottom border of the working
        // area.
        it->second = Rect(x, y, roundPoint(std::min(work.maxX() - x, f.w())),
                          roundPoint(std::min(work.maxY() - y, f.h())));
    }
    return result;
}

} // namespace vantory::LayoutResolver
