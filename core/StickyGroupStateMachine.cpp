/*
 * Decides how the windows of a sticky group follow one another. activate stores the group with its
 * window bindings; after that handleActivation and reflowAfterResize each turn a window event into
 * an answer, or into none. Each answer, like activate itself, starts a cooldown during which both
 * stay silent, so that events caused by carrying out an answer do not set off another. Time is
 * passed in by the caller and no window is touched here. adoptStoredGroup swaps in a newer copy of
 * the group while keeping the bindings.
 */
#include "core/StickyGroupStateMachine.h"

#include "core/LayoutResolver.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vantory {

namespace {

// Edges this close to the area's border are the border: dragging them moves nothing.
constexpr double kBorder = 0.01;
// A drag shorter than this share of the area is a wobble, not a resize.
constexpr double kMinMove = 0.015;
constexpr double kEdgeTolerance = 0.03;
constexpr double kMinSpan = 0.18;
// Below this many points in either direction the padded area cannot hold a layout.
constexpr double kMinAreaSide = 100;

} // namespace

// The cooldown is in fractional seconds, which do not convert implicitly to the clock's own ticks,
// hence the cast.
StickyGroupStateMachine::TimePoint StickyGroupStateMachine::later(TimePoint now) const {
    return now + std::chrono::duration_cast<Clock::duration>(suppressionCooldown);
}

// A group without bindings is inactive even when sticky, as there is no window to answer for.
bool StickyGroupStateMachine::isActive() const {
    return activeGroup && activeGroup->isSticky && !bindings.empty();
}

void StickyGroupStateMachine::activate(WorkspaceGroup group,
                                       std::vector<StickySlotBinding> newBindings, TimePoint now) {
    activeGroup = std::move(group);
    bindings = std::move(newBindings);
    suppressUntil = later(now);
}

// The minimum time point means no suppression. The cooldown length is kept for the next activate.
void StickyGroupStateMachine::reset() {
    activeGroup.reset();
    bindings.clear();
    suppressUntil = TimePoint::min();
}

// Splits the bindings by process and keeps their order within each list; others is empty when all
// windows belong to pid. With a cooldown of 0.5 s, an answer at 10.0 silences an activation at
// 10.3, while one at exactly 10.5 is answered again.
std::optional<StickyActivationAnswer> StickyGroupStateMachine::handleActivation(std::int32_t pid,
                                                                                TimePoint now) {
    if (!isActive() || now < suppressUntil) return std::nullopt;
    // Tested before the cooldown is renewed, so bringing an unrelated application forward does not
    // delay the next real answer.
    if (std::ranges::none_of(bindings, [pid](const auto& b) { return b.pid == pid; }))
        return std::nullopt;
    suppressUntil = later(now);
    StickyActivationAnswer answer;
    for (const auto& b : bindings)
        (b.pid == pid ? answer.own : answer.others).push_back(b);
    return answer;
}

std::optional<StickyReflowResult>
StickyGroupStateMachine::reflowAfterResize(std::uint32_t windowID, TimePoint now,
                                           const Rect& observed, const Rect& visible,
                                           double devicePixelsPerPoint) {
    if (!isActive() || now < suppressUntil) return std::nullopt;
    auto resized = std::ranges::find(bindings, windowID, &StickySlotBinding::windowID);
    if (resized == bindings.end()) return std::nullopt;
    const auto& slots = activeGroup->slots;
    auto slot = std::ranges::find(slots, resized->slotID, &LayoutSlot::id);
    if (slot == slots.end()) return std::nullopt;
    const NormalizedRect r = slot->rect;

    // Slot rectangles are fractions of the padded area, so the observed frame must be measured
    // against that area too. The padding is converted to device pixels first, to match visible. A
    // NaN or negative padding counts as 0.
    const double pad =
        LayoutResolver::inDevicePixels(*activeGroup, devicePixelsPerPoint).outerPadding;
    const double inset = std::isnan(pad) || pad < 0 ? 0 : pad;
    const Rect area = visible.insetBy(inset, inset);
    // Written as a negated test so that NaN sizes are refused too. It also keeps the divisions by
    // the area's sides below well defined.
    if (!(area.w() > kMinAreaSide && area.h() > kMinAreaSide)) return std::nullopt;

    // Edges are moved in a copy, so every early return below leaves the active group as it was.
    WorkspaceGroup changedGroup = *activeGroup;
    bool changed = false;
    // Both edges are fractions of the area. In an area 1000 pixels wide, moving an edge from 0.5
    // to 0.51 is ignored, while 0.52 is passed on. A NaN edge fails the comparison and moves
    // nothing.
    auto vertical = [&](double oldEdge, double newEdge) {
        if (std::fabs(newEdge - oldEdge) >= kMinMove)
            LayoutResolver::moveVerticalEdge(changedGroup, changed, oldEdge, newEdge,
                                             kEdgeTolerance, kMinSpan, kMinMove);
    };
    auto horizontal = [&](double oldEdge, double newEdge) {
        if (std::fabs(newEdge - oldEdge) >= kMinMove)
            LayoutResolver::moveHorizontalEdge(changedGroup, changed, oldEdge, newEdge, r.x,
                                               r.width, kEdgeTolerance, kMinSpan, kMinMove);
    };
    // Each edge is compared with the stored rectangle, not with an earlier move's result.
    if (r.x + r.width < 1 - kBorder)
        vertical(r.x + r.width, (observed.maxX() - area.minX()) / area.w());
    // A slot in the middle can have both its right and its left edge moved by one resize, for
    // instance when the window was dragged as a whole.
    if (r.x > kBorder) vertical(r.x, (observed.minX() - area.minX()) / area.w());
    if (r.y + r.height < 1 - kBorder)
        horizontal(r.y + r.height, (observed.maxY() - area.minY()) / area.h());
    if (r.y > kBorder) horizontal(r.y, (observed.minY() - area.minY()) / area.h());
    if (!changed) return std::nullopt;

    // Only this temporary copy is in device pixels. changedGroup keeps its gap and padding in
    // points, the units in which it is stored and returned.
    const FrameMap frames = LayoutResolver::frames(
        LayoutResolver::inDevicePixels(changedGroup, devicePixelsPerPoint), visible);
    std::vector<StickySiblingFrame> siblings;
    for (const auto& b : bindings) {
        // The resized window gets no frame, so it stays where the user left it.
        if (b.slotID == resized->slotID) continue;
        if (auto f = frames.find(b.slotID); f != frames.end()) siblings.push_back({b, f->second});
    }
    // With no other window to move, the new edges are dropped and no cooldown starts.
    if (siblings.empty()) return std::nullopt;

    // Copied here before the same object is moved into the result; the other order would store a
    // moved-from group.
    activeGroup = changedGroup;
    suppressUntil = later(now);
    return StickyReflowResult{std::move(changedGroup), std::move(siblings)};
}

// Each bound slot must still exist, while additional slots in the stored group do no harm.
// Adoption leaves the cooldown alone. With no bindings a sticky group is adopted as well, though
// isActive stays false.
bool StickyGroupStateMachine::adoptStoredGroup(const std::optional<WorkspaceGroup>& stored) {
    const bool matches = stored && stored->isSticky &&
                         std::ranges::all_of(bindings, [&](const StickySlotBinding& b) {
                             return std::ranges::find(stored->slots, b.slotID, &LayoutSlot::id) !=
                                    stored->slots.end();
                         });
    if (!matches) {
        reset();
        return false;
    }
    activeGroup = *stored;
    return true;
}

} // namespace vantory

// Covers the same four fields that equality compares, so equal bindings hash alike.
std::size_t std::hash<vantory::StickySlotBinding>::operator()(
    const vantory::StickySlotBinding& b) const noexcept {
    std::size_t seed = std::hash<vantory::Uuid>{}(b.slotID);
    vantory::hashing::combine(seed, std::hash<std::int32_t>{}(b.pid));
    vantory::hashing::combine(seed, std::hash<std::uint32_t>{}(b.windowID));
    vantory::hashing::combine(seed, std::hash<std::string>{}(b.bundleID));
    return seed;
}
