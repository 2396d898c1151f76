#pragma once

// Turns a snapshot of the application state into the slices one ring of the wheel shows, in
// clockwise order from the top. Rebuilt on every read, so every reader sees the state of that
// moment. Each slice's key number is its position + 1, which is what the digit keys address.

#include "core/AgentVocabulary.h"
#include "core/Uuid.h"
#include "core/WheelVocabulary.h"
#include "core/WorkspaceModel.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vantory::WheelRingBuilder {

// The workspace ring: the first five groups and the save-layout slice (1 to 6 slices); it reads
// no tactical input. The tactical ring: always the six actions; it reads no group.
std::vector<WheelSliceModel> slices(WheelRing ring, std::span<const WorkspaceGroup> groups,
                                    const std::optional<Uuid>& stickyGroupID,
                                    bool meetingShieldEnabled, bool focusSpotlightEnabled,
                                    std::size_t pinCount, bool isDraggingFiles,
                                    std::span<const AgentSessionInfo> agentSessions);

// One workspace slice at a 0-based position: "ACTIVE" and active when the group is the sticky
// one, else its slot count as the badge.
WheelSliceModel workspaceSlice(int position, const WorkspaceGroup& group,
                               const std::optional<Uuid>& stickyGroupID);

} // namespace vantory::WheelRingBuilder
