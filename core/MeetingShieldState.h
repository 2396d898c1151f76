#pragma once

// What Meeting Shield must undo when it is released: the applications it hid and the microphone
// it muted. Each hidden application is remembered with what identifies its process beyond the
// pid (pids are reused), and the microphone with its device and a state that may be unknown, so
// that a release never unhides a stranger and never unmutes a microphone it could not read.

#include "core/Uuid.h"
#include "core/WorkspaceModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantory {

struct ShieldedApplication {
    std::int32_t pid = 0;
    std::string bundleID;
    // When the process started, in the desktop's own units; none when it could not be read.
    std::optional<std::uint64_t> startTime;
    friend bool operator==(const ShieldedApplication&, const ShieldedApplication&) = default;
};

enum class MicrophoneState { unknown, unmuted, muted };

struct MicrophoneRecord {
    // The default input device when the shield engaged; none when there was none.
    std::optional<std::string> device;
    MicrophoneState previous = MicrophoneState::unknown;
    friend bool operator==(const MicrophoneRecord&, const MicrophoneRecord&) = default;
};

class MeetingShieldState {
public:
    bool isEnabled() const { return isEnabled_; }
    const std::vector<ShieldedApplication>& hiddenApps() const { return hiddenApps_; }
    const MicrophoneRecord& microphone() const { return microphone_; }

    // Does nothing when the shield is already engaged.
    void engage(std::vector<ShieldedApplication> hidden, MicrophoneRecord microphone);
    // What to undo, and back to the initial record; none when the shield was not engaged.
    std::optional<std::pair<std::vector<ShieldedApplication>, MicrophoneRecord>> disengage();

    friend bool operator==(const MeetingShieldState&, const MeetingShieldState&) = default;

private:
    bool isEnabled_ = false;
    std::vector<ShieldedApplication> hiddenApps_;
    MicrophoneRecord microphone_;
};

// What an engaged (or engaging) shield must undo should the program end without releasing it:
// kept in a file from before the shield acts until it is released, so that the next start can
// undo it.
struct ShieldUndoRecord {
    std::vector<ShieldedApplication> apps;
    MicrophoneRecord microphone;
    // The shield muted a microphone that was not muted before.
    bool mutedMicrophone = false;
    friend bool operator==(const ShieldUndoRecord&, const ShieldUndoRecord&) = default;
};
std::string encodeShieldUndoRecord(const ShieldUndoRecord& record);
// none when the text is no such record.
std::optional<ShieldUndoRecord> decodeShieldUndoRecord(std::string_view text);

// The release toast's subtitle: the microphone is named only when the shield changed it back.
std::string shieldReleasedSubtitle(std::size_t apps, bool restoredMicrophone);

// The workspace for meetings: the one chosen by id, else the first whose name contains "meeting"
// in any case, else the first; none when there are no groups.
std::optional<WorkspaceGroup> chooseMeetingGroup(const std::vector<WorkspaceGroup>& groups,
                                                 const std::optional<Uuid>& meetingGroupID);

} // namespace vantory
