#include "core/MeetingShieldState.h"

#include "core/Text.h"

namespace vantory {

void MeetingShieldState::engage(std::vector<ShieldedApplication> hidden,
                                MicrophoneRecord microphone) {
    if (isEnabled_) return;
    isEnabled_ = true;
    hiddenApps_ = std::move(hidden);
    microphone_ = std::move(microphone);
}

std::optional<std::pair<std::vector<ShieldedApplication>, MicrophoneRecord>>
MeetingShieldState::disengage() {
    if (!isEnabled_) return std::nullopt;
    auto undo = std::make_pair(std::move(hiddenApps_), std::move(microphone_));
    *this = MeetingShieldState{};
    return undo;
}

std::optional<WorkspaceGroup> chooseMeetingGroup(const std::vector<WorkspaceGroup>& groups,
                                                 const std::optional<Uuid>& meetingGroupID) {
    if (meetingGroupID)
        for (const auto& g : groups)
            if (g.id == *meetingGroupID) return g;
    for (const auto& g : groups)
        if (text::containsCaseInsensitive(g.name, "meeting")) return g;
    if (!groups.empty()) return groups.front();
    return std::nullopt;
}

} // namespace vantory
