/*
 * Builds the list of slices for one ring from plain state passed in by the caller. The ring value
 * picks one of two paths: workspace groups followed by a save slice, or a fixed row of tactical
 * actions whose wording, badge and active flag are adjusted to the state. Nothing is kept between
 * calls. Positions are passed in by hand, so each one has to match the place where its slice is
 * appended.
 */
#include "core/WheelRingBuilder.h"

#include "core/SlotDescriptions.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace vantory::WheelRingBuilder {

namespace {

constexpr std::string_view separator = " \u00B7 ";

// The std::string constructor that takes a string_view is explicit, so the brace-initialised
// models need this conversion spelled out.
std::string str(std::string_view s) {
    return std::string(s);
}

WheelSliceModel saveLayoutSlice(int position) {
    return {"ws-save-current",
            position + 1,
            "Save Layout",
            "Capture open windows",
            "plus.viewfinder",
            "#E2E8F0",
            "NEW",
            false,
            WheelSlicePayload::saveCurrentLayout()};
}

std::vector<WheelSliceModel> workspaceRing(std::span<const WorkspaceGroup> groups,
                                           const std::optional<Uuid>& stickyGroupID) {
    constexpr std::size_t maxWorkspaceSlices = 5;
    // Groups after the fifth get no slice, even if one of them is the sticky group.
    const std::size_t shown = std::min(groups.size(), maxWorkspaceSlices);
    std::vector<WheelSliceModel> out;
    out.reserve(shown + 1);
    for (std::size_t i = 0; i < shown; ++i)
        out.push_back(workspaceSlice(static_cast<int>(i), groups[i], stickyGroupID));
    // The save slice takes the first free position: with 2 groups it gets key 3, with 5 or more
    // key 6, and with none it is the only slice, with key 1.
    out.push_back(saveLayoutSlice(static_cast<int>(shown)));
    return out;
}

// The fixed look of a tactical slice comes from the vocabulary; the builder adds the state.
WheelSliceModel tacticalSlice(std::string id, TacticalActionKind kind, int position) {
    return {std::move(id),
            position + 1,
            str(title(kind)),
            str(subtitle(kind)),
            str(symbolName(kind)),
            str(accentHex(kind)),
            std::nullopt,
            false,
            WheelSlicePayload::tactical(kind)};
}

// Position 4 is fixed in here, so the caller has to append this slice fifth for its key 5 to match
// its place.
WheelSliceModel agentSlice(std::span<const AgentSessionInfo> sessions) {
    WheelSliceModel slice = tacticalSlice("tac-ai", TacticalActionKind::aiAgentJump, 4);
    std::size_t waiting = 0;
    std::size_t live = 0;
    for (const auto& s : sessions) {
        // A waiting session counts in both totals: two that need input and one working give
        // waiting 2 and live 3. Sessions in other states count in neither.
        if (s.status == CodingAgentStatus::needsInput) ++waiting;
        if (s.status == CodingAgentStatus::needsInput || s.status == CodingAgentStatus::working)
            ++live;
    }
    // The first session as received, whatever its status: the list is already in the scanner's
    // order.
    if (!sessions.empty()) {
        // The subtitle follows the first session while the badge counts them all, so the two can
        // describe different sessions.
        const auto& first = sessions.front();
        slice.subtitle = str(displayName(first.kind)) + str(separator) + first.projectName;
    }
    // Waiting wins over live, so 2 waiting and 3 live shows "2 WAIT". With both at zero the badge
    // stays absent, and only waiting sessions make the slice active.
    if (waiting > 0)
        slice.badgeText = std::to_string(waiting) + " WAIT";
    else if (live > 0)
        slice.badgeText = std::to_string(live) + " LIVE";
    slice.isActive = waiting > 0;
    return slice;
}

std::vector<WheelSliceModel> tacticalRing(bool meetingShieldEnabled, bool focusSpotlightEnabled,
                                          std::size_t pinCount, bool isDraggingFiles,
                                          std::span<const AgentSessionInfo> agentSessions) {
    std::vector<WheelSliceModel> out;
    out.reserve(6);

    // The literal positions 0 to 5 in this function follow the order of the push_back calls.
    // Moving a slice means renumbering it, or its key would no longer match its place on the ring.
    auto meeting = tacticalSlice("tac-meeting", TacticalActionKind::meetingShield, 0);
    if (meetingShieldEnabled) {
        meeting.subtitle = "Restore hidden windows & mic";
        meeting.badgeText = "ON";
        meeting.isActive = true;
    }
    out.push_back(std::move(meeting));

    auto focus = tacticalSlice("tac-focus", TacticalActionKind::focusSpotlight, 1);
    if (focusSpotlightEnabled) {
        focus.subtitle = "Restore full screen brightness";
        focus.badgeText = "ON";
        focus.isActive = true;
    }
    out.push_back(std::move(focus));

    auto pin = tacticalSlice("tac-pin", TacticalActionKind::glassPin, 2);
    // Only the badge and the flag change here; the subtitle keeps describing the action, since it
    // stays the same with pins present.
    if (pinCount > 0) {
        pin.badgeText = std::to_string(pinCount) + " PIN";
        pin.isActive = true;
    }
    out.push_back(std::move(pin));

    auto drop = tacticalSlice("tac-drop", TacticalActionKind::quickDrop, 3);
    // The one state that replaces the title as well, because releasing now acts on the dragged
    // files.
    if (isDraggingFiles) {
        drop.title = "Pack Dropped";
        drop.subtitle = "Release to compress or zip";
        drop.badgeText = "DROP";
        drop.isActive = true;
    }
    out.push_back(std::move(drop));

    out.push_back(agentSlice(agentSessions));
    out.push_back(tacticalSlice("tac-rescue", TacticalActionKind::rescueWindows, 5));
    return out;
}

} // namespace

WheelSliceModel workspaceSlice(int position, const WorkspaceGroup& group,
                               const std::optional<Uuid>& stickyGroupID) {
    // With no sticky group the test is false for every group, so each badge shows a slot count,
    // "0" for a group without slots.
    const bool isSticky = stickyGroupID && *stickyGroupID == group.id;
    // The id comes from the group and not from its position, so a slice keeps its id when the
    // groups are reordered. The payload takes its group by value, so the slice does not depend on
    // the caller's span afterwards.
    return {"ws-" + group.id.toString(),
            position + 1,
            group.name,
            slotSummary(group),
            group.symbolName,
            group.accentHex,
            isSticky ? std::string("ACTIVE") : std::to_string(group.slots.size()),
            isSticky,
            WheelSlicePayload::workspace(group)};
}

std::vector<WheelSliceModel> slices(WheelRing ring, std::span<const WorkspaceGroup> groups,
                                    const std::optional<Uuid>& stickyGroupID,
                                    bool meetingShieldEnabled, bool focusSpotlightEnabled,
                                    std::size_t pinCount, bool isDraggingFiles,
                                    std::span<const AgentSessionInfo> agentSessions) {
    switch (ring) {
    case WheelRing::workspaces:
        return workspaceRing(groups, stickyGroupID);
    case WheelRing::tactical:
        return tacticalRing(meetingShieldEnabled, focusSpotlightEnabled, pinCount, isDraggingFiles,
                            agentSessions);
    }
    // An out-of-range ring value (cast from an unchecked integer) shows nothing.
    return {};
}

} // namespace vantory::WheelRingBuilder
