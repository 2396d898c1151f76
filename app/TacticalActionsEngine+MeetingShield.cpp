// Meeting Shield: hide the applications that have no place in a call, mute the microphone and
// apply the meeting workspace; the same toggle undoes it. What it must undo is kept in a file
// from before it acts until it is released, so that an end without a release (a crash, a kill)
// is undone by the next start; an orderly end releases it.

#include "app/TacticalActionsEngine.h"
#include "port/AtomicFile.h"

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace vantory {

namespace fs = std::filesystem;

namespace {

constexpr const char* shieldRecordName = "MeetingShield.json";

struct Muting {
    MicrophoneRecord record;
    // Read back after muting: the toast only claims what is true.
    bool mutedNow = false;
};

MicrophoneState stateOf(std::optional<bool> muted) {
    if (!muted) return MicrophoneState::unknown;
    return *muted ? MicrophoneState::muted : MicrophoneState::unmuted;
}

// The record is private to the user: it names the applications that were open.
void writeRecord(const fs::path& path, const ShieldUndoRecord& record) {
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // A record that cannot be written does not keep the user from a call; the shield acts anyway.
    (void)writeFileAtomically(path, encodeShieldUndoRecord(record), 0600);
}

std::optional<ShieldUndoRecord> readRecord(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeShieldUndoRecord(text);
}

void removeRecord(const fs::path& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(path, ec);
}

// Reads the state, records it (with the applications hidden), then mutes.
Muting muteDefaultInput(AudioInput& audio, const fs::path& path,
                        const std::vector<ShieldedApplication>& hidden) {
    Muting result;
    result.record.device = audio.defaultInputDevice();
    if (result.record.device)
        result.record.previous = stateOf(audio.isMuted(*result.record.device));
    writeRecord(path, {hidden, result.record, result.record.previous == MicrophoneState::unmuted});
    if (!result.record.device) return result;
    const auto& device = *result.record.device;
    audio.setMuted(device, true);
    result.mutedNow = audio.isMuted(device) == true;
    return result;
}

// Only the device the shield muted, and only back to a state that was read.
bool restoreInput(AudioInput& audio, const MicrophoneRecord& record) {
    if (!record.device || record.previous == MicrophoneState::unknown) return false;
    audio.setMuted(*record.device, record.previous == MicrophoneState::muted);
    return true;
}

} // namespace

void TacticalActionsEngine::setRecordFolder(fs::path folder) {
    recordFolder_ = std::move(folder);
}

fs::path TacticalActionsEngine::shieldRecordPath() const {
    return recordFolder_.empty() ? fs::path() : recordFolder_ / shieldRecordName;
}

void TacticalActionsEngine::toggleMeetingShield() {
    // A press while the sound server answers counts once that answer is in.
    if (meetingShieldBusy_) {
        pendingShieldToggle_ = !pendingShieldToggle_;
        return;
    }
    if (auto undo = meetingShield_.disengage())
        releaseMeetingShield(std::move(undo->first), std::move(undo->second));
    else
        engageMeetingShield();
}

void TacticalActionsEngine::finishShieldStep() {
    meetingShieldBusy_ = false;
    if (std::exchange(pendingShieldToggle_, false)) toggleMeetingShield();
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
    std::vector<ShieldedApplication> candidates;
    for (const auto& app : apps.runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular || app.pid == own || app.isHidden ||
            !app.bundleID || keep.contains(*app.bundleID))
            continue;
        // Read before hiding, while the pid surely is this application's.
        candidates.push_back(
            {app.pid, *app.bundleID, services_.processStartTimes.startTime(app.pid)});
    }
    const fs::path record = shieldRecordPath();
    writeRecord(record, {candidates, {}, false});
    std::vector<ShieldedApplication> hidden;
    for (auto& candidate : candidates)
        if (apps.hide(candidate.pid)) hidden.push_back(std::move(candidate));
    meetingShieldBusy_ = true;
    engagingHidden_ = hidden;
    inBackground(
        [&audio = services_.audioInput, io = shieldIo_, record, hidden] {
            std::lock_guard lock(io->mutex);
            // The program is ending: it changes nothing more.
            if (io->ending) return Muting{};
            return muteDefaultInput(audio, record, hidden);
        },
        [this, hidden, group = std::move(group)](Muting muting) {
            // The program ended meanwhile and showed the applications again.
            if (shieldIo_->ending) return;
            engagingHidden_.clear();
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
            finishShieldStep();
        });
}

std::size_t
TacticalActionsEngine::showShieldedApps(const std::vector<ShieldedApplication>& hidden) {
    auto& apps = services_.applications;
    std::size_t shown = 0;
    for (const auto& shielded : hidden) {
        // A pid that now belongs to another process is left alone.
        auto app = runningApplication(apps, shielded.pid);
        if (!app || app->bundleID != shielded.bundleID) continue;
        if (shielded.startTime &&
            services_.processStartTimes.startTime(shielded.pid) != shielded.startTime)
            continue;
        apps.unhide(shielded.pid);
        ++shown;
    }
    return shown;
}

void TacticalActionsEngine::releaseMeetingShield(std::vector<ShieldedApplication> hidden,
                                                 MicrophoneRecord microphone) {
    store.setMeetingShieldEnabled(false);
    showShieldedApps(hidden);
    meetingShieldBusy_ = true;
    inBackground(
        [&audio = services_.audioInput, io = shieldIo_, record = shieldRecordPath(),
         microphone = std::move(microphone)] {
            std::lock_guard lock(io->mutex);
            const bool restored = restoreInput(audio, microphone);
            removeRecord(record);
            return restored;
        },
        [this, count = hidden.size()](bool restoredMicrophone) {
            hapticTick();
            toast("Meeting Shield Off", shieldReleasedSubtitle(count, restoredMicrophone),
                  "shield.slash.fill", "#94A3B8");
            finishShieldStep();
        });
}

void TacticalActionsEngine::recoverMeetingShield() {
    const fs::path path = shieldRecordPath();
    auto record = readRecord(path);
    if (!record) {
        // A damaged record undoes nothing; an absent one is the usual case.
        removeRecord(path);
        return;
    }
    const auto shown = showShieldedApps(record->apps);
    meetingShieldBusy_ = true;
    inBackground(
        [&audio = services_.audioInput, io = shieldIo_, path, microphone = record->microphone,
         muted = record->mutedMicrophone] {
            std::lock_guard lock(io->mutex);
            bool restored = false;
            // Unmuted only when the shield muted it and it still is: a microphone the user muted
            // since stays muted.
            if (muted && microphone.device && audio.isMuted(*microphone.device) == true)
                restored = audio.setMuted(*microphone.device, false);
            removeRecord(path);
            return restored;
        },
        [this, shown](bool restoredMicrophone) {
            if (shown > 0 || restoredMicrophone)
                toast("Meeting Shield Off",
                      shieldReleasedSubtitle(shown, restoredMicrophone) +
                          " after Pivora ended unexpectedly",
                      "shield.slash.fill", "#94A3B8");
            finishShieldStep();
        });
}

void TacticalActionsEngine::restoreDesktopForTermination(bool viewsAlive) {
    std::vector<ShieldedApplication> hidden;
    std::optional<MicrophoneRecord> microphone;
    if (auto undo = meetingShield_.disengage()) {
        if (viewsAlive) store.setMeetingShieldEnabled(false);
        hidden = std::move(undo->first);
        microphone = std::move(undo->second);
    } else {
        // An engage waiting for the sound server has hidden its applications already.
        hidden = std::exchange(engagingHidden_, {});
    }
    showShieldedApps(hidden);
    shieldIo_->ending = true;
    // The file is the truth for an engage still in flight; the work runs after any such step
    // (the lock) and is joined by the entry point before the audio client goes.
    services_.scheduler.background([&audio = services_.audioInput, io = shieldIo_,
                                    path = shieldRecordPath(),
                                    microphone]() -> std::function<void()> {
        std::lock_guard lock(io->mutex);
        if (auto record = readRecord(path)) {
            if (record->mutedMicrophone) restoreInput(audio, record->microphone);
        } else if (microphone) {
            restoreInput(audio, *microphone);
        }
        removeRecord(path);
        return {};
    });
}

} // namespace vantory
