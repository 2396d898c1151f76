// Meeting Shield: hide the applications that have no place in a call, mute the microphone and
// apply the meeting workspace; the same toggle undoes it.

#include "app/TacticalActionsEngine.h"

#include <set>
#include <string>

namespace vantory {

namespace {

struct Muting {
    MicrophoneRecord record;
    // Read back after muting: the toast only claims what is true.
    bool mutedNow = false;
};

MicrophoneState stateOf(std::optional<bool> muted) {
    if (!muted) return MicrophoneState::unknown;
    return *muted ? MicrophoneState::muted : MicrophoneState::unmuted;
}

Muting muteDefaultInput(AudioInput& audio) {
    Muting result;
    result.record.device = audio.defaultInputDevice();
    if (!result.record.device) return result;
    const auto& device = *result.record.device;
    result.record.previous = stateOf(audio.isMuted(device));
    audio.setMuted(device, true);
    result.mutedNow = audio.isMuted(device) == true;
    return result;
}

// Only the device the shield muted, and only back to a state that was read.
void restoreInput(AudioInput& audio, const MicrophoneRecord& record) {
    if (!record.device || record.previous == MicrophoneState::unknown) return;
    audio.setMuted(*record.device, record.previous == MicrophoneState::muted);
}

} // namespace

void TacticalActionsEngine::toggleMeetingShield() {
    if (meetingShieldBusy_) return;
    if (auto undo = meetingShield_.disengage())
        releaseMeetingShield(std::move(undo->first), std::move(undo->second));
    else
        engageMeetingShield();
}

std::optional<WorkspaceGroup> TacticalActionsEngine::meetingGroup() const {
    return chooseMeetingGroup(store.groups(), store.meetingGroupID());
}

void TacticalActionsEngine::engageMeetingShield() {
    auto group = meetingGroup();
    std::set<std::string, std::less<>> keep;
    if (group)
        for (const auto& slot : group->slots)
            keep.insert(slot.bundleID);
    auto& apps = services_.applications;
    const Pid own = apps.ownPid();
    std::vector<ShieldedApplication> hidden;
    for (const auto& app : apps.runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular || app.pid == own || app.isHidden ||
            !app.bundleID || keep.contains(*app.bundleID))
            continue;
        // Read before hiding, while the pid surely is this application's.
        auto startTime = services_.processStartTimes.startTime(app.pid);
        if (apps.hide(app.pid)) hidden.push_back({app.pid, *app.bundleID, startTime});
    }
    meetingShieldBusy_ = true;
    inBackground([&audio = services_.audioInput] { return muteDefaultInput(audio); },
                 [this, hidden = std::move(hidden), group = std::move(group)](Muting muting) {
                     meetingShieldBusy_ = false;
                     const auto count = hidden.size();
                     meetingShield_.engage(hidden, muting.record);
                     store.setMeetingShieldEnabled(true);
                     if (group) applyWorkspace_(*group);
                     hapticTick();
                     const std::string apps = "Hidden " + std::to_string(count) + " clutter apps";
                     if (muting.mutedNow)
                         toast("Meeting Shield Engaged", apps + " \xC2\xB7 Mic muted",
                               "shield.lefthalf.filled.badge.checkmark", "#34D399");
                     else
                         toast("Meeting Shield Engaged", apps + " \xC2\xB7 Mic could not be muted",
                               "shield.lefthalf.filled.badge.checkmark", "#FB923C");
                 });
}

void TacticalActionsEngine::releaseMeetingShield(std::vector<ShieldedApplication> hidden,
                                                 MicrophoneRecord microphone) {
    store.setMeetingShieldEnabled(false);
    auto& apps = services_.applications;
    for (const auto& shielded : hidden) {
        // A pid that now belongs to another process is left alone.
        auto app = runningApplication(apps, shielded.pid);
        if (!app || app->bundleID != shielded.bundleID) continue;
        if (shielded.startTime &&
            services_.processStartTimes.startTime(shielded.pid) != shielded.startTime)
            continue;
        apps.unhide(shielded.pid);
    }
    meetingShieldBusy_ = true;
    inBackground(
        [&audio = services_.audioInput, microphone = std::move(microphone)] {
            restoreInput(audio, microphone);
            return true;
        },
        [this, count = hidden.size()](bool) {
            meetingShieldBusy_ = false;
            hapticTick();
            toast("Meeting Shield Off",
                  "Restored " + std::to_string(count) + " apps & microphone state",
                  "shield.slash.fill", "#94A3B8");
        });
}

} // namespace vantory
