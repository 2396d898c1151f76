#pragma once

// The state of a sticky workspace after it was applied: which window stands for which slot, and
// the answers to the user bringing one of its applications forward or resizing one of its
// windows. A plain value; the window engine keeps one and acts on its answers.

#include "core/Geometry.h"
#include "core/Uuid.h"
#include "core/WorkspaceModel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

struct StickySlotBinding {
    Uuid slotID;
    std::int32_t pid = 0;
    // 0 when the window's number was unknown when it was bound.
    std::uint32_t windowID = 0;
    // Finds a window again when the number no longer does.
    std::string bundleID;

    friend bool operator==(const StickySlotBinding&, const StickySlotBinding&) = default;
};

// Windows to bring forward: the other applications' first, then the activated application's own.
struct StickyActivationAnswer {
    std::vector<StickySlotBinding> others;
    std::vector<StickySlotBinding> own;
};

struct StickySiblingFrame {
    StickySlotBinding binding;
    Rect frame; // top-left space
};

struct StickyReflowResult {
    WorkspaceGroup group;
    std::vector<StickySiblingFrame> siblingFrames;
};

class StickyGroupStateMachine {
public:
    using Clock = std::chrono::system_clock;
    using TimePoint = Clock::time_point;
    using Duration = std::chrono::duration<double>;

    explicit StickyGroupStateMachine(Duration cooldown) : suppressionCooldown(cooldown) {}

    std::optional<WorkspaceGroup> activeGroup;
    std::vector<StickySlotBinding> bindings;
    Duration suppressionCooldown;
    // Activation and resize answers are withheld before this instant.
    TimePoint suppressUntil = TimePoint::min();

    bool isActive() const;
    void activate(WorkspaceGroup group, std::vector<StickySlotBinding> newBindings, TimePoint now);
    void reset();

    // None unless the group is active, out of suppression and holds a window of pid.
    std::optional<StickyActivationAnswer> handleActivation(std::int32_t pid, TimePoint now);

    // The group with the split edges moved to where the user dragged the bound window `windowID`
    // (observed frame, in `visible`), and the frames its other bound windows take; none when
    // nothing moved far enough. Frames are device pixels, `devicePixelsPerPoint` of them to a
    // point of the group's gap and padding.
    std::optional<StickyReflowResult> reflowAfterResize(std::uint32_t windowID, TimePoint now,
                                                        const Rect& observed, const Rect& visible,
                                                        double devicePixelsPerPoint);

    // Takes the group as the store holds it now, so that a re-tile changes only rectangles of
    // the current workspace. Resets and answers false when the group is gone, no longer sticky,
    // or a binding names a slot it no longer has.
    bool adoptStoredGroup(const std::optional<WorkspaceGroup>& stored);

private:
    TimePoint later(TimePoint now) const;
};

} // namespace vantory

template <> struct std::hash<vantory::StickySlotBinding> {
    std::size_t operator()(const vantory::StickySlotBinding& b) const noexcept;
};
