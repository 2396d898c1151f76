// Meeting Shield: hide the applications that have no place in a call, mute the microphone and
// apply the meeting workspace; the same toggle undoes it, and nothing else does. What it must
// undo is kept in a file of the display's own from before it acts until it is released, so that
// a shield left on when the program ends (however it ends) is adopted by the next start on that
// display, which releases it at the user's next toggle.

#include "app/TacticalActionsEngine.h"
#include "port/AtomicFile.h"
#include "port/RegularFile.h"

#include <set>
#include <string>

namespace vantory {

namespace fs = std::filesystem;

namespace {

// Below the data folder: one record (and one lock) per display.
constexpr const char* shieldRecordFolderName = "MeetingShield";
// Far beyond any record; a larger file is no record of the shield's.
constexpr std::size_t maximumRecordSize = 4 * 1024 * 1024;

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

// Read without ever waiting: a step that hung here would hold up the program's end.
std::optional<ShieldUndoRecord> readRecord(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    const auto file = readRegularFile(path, maximumRecordSize);
    if (!file) return std::nullopt;
    return decodeShieldUndoRecord(file.bytes);
}

// What a start finds: whether this run owns the display's record, and the record an earlier run
// left.
struct Claim {
    bool owned = false;
    std::optional<ShieldUndoRecord> record;
};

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

void TacticalActionsEngine::ShieldSteps::push(Step step) {
    std::lock_guard lock(queue_);
    steps_.push_back(std::move(step));
}

std::function<void()> TacticalActionsEngine::ShieldSteps::runNext() {
    std::lock_guard running(running_);
    Step step;
    bool ending = false;
    {
        std::lock_guard lock(queue_);
        if (steps_.empty()) return {};
        step = std::move(steps_.front());
        steps_.pop_front();
        ending = ending_;
    }
    return step(ending);
}

void TacticalActionsEngine::ShieldSteps::finish() {
    std::lock_guard running(running_);
    {
        std::lock_guard lock(queue_);
        ending_ = true;
    }
    for (;;) {
        Step step;
        {
            std::lock_guard lock(queue_);
            if (steps_.empty()) return;
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        step(true);
    }
}

bool TacticalActionsEngine::ShieldSteps::finished() {
    std::lock_guard lock(queue_);
    return ending_;
}

void TacticalActionsEngine::setRecordFolder(fs::path folder) {
    recordFolder_ = std::move(folder);
    shieldLock_ = recordFolder_.empty()
                      ? nullptr
                      : std::make_shared<ShieldRecordLock>(recordFolder_ / shieldRecordFolderName,
                                                           services_.display);
    shieldOwned_ = !shieldLock_;
}

fs::path TacticalActionsEngine::shieldRecordPath() const {
    return shieldLock_ ? shieldLock_->recordPath() : fs::path();
}

void TacticalActionsEngine::toggleMeetingShield() {
    // A press while the sound server answers counts once that answer is in; one before this run
    // owns the display's record counts once it does (two cancel out).
    if (meetingShieldBusy_ || !shieldOwned_) {
        pendingShieldToggle_ = !pendingShieldToggle_;
        claimMeetingShield();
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

void TacticalActionsEngine::claimMeetingShield() {
    if (shieldOwned_ || shieldClaiming_ || !shieldLock_) return;
    shieldClaimRetry_.cancel();
    shieldClaiming_ = true;
    shieldStep(
        [lock = shieldLock_](bool ending) {
            Claim claim;
            if (ending || !lock->tryOwn()) return claim;
            claim.owned = true;
            claim.record = readRecord(lock->recordPath());
            // A record that cannot be read back (damaged) undoes nothing; an absent one is the
            // usual case.
            if (!claim.record) removeRecord(lock->recordPath());
            return claim;
        },
        [this](Claim claim) {
            shieldClaiming_ = false;
            if (!claim.owned) {
                // Another run on this display holds it: a relaunch's copy that is still
                // ending. Its record is adopted once it is over.
                shieldClaimRetry_ = services_.scheduler.after(
                    shieldClaimInterval, [alive = std::weak_ptr<int>(alive_), this] {
                        if (alive.lock()) claimMeetingShield();
                    });
                return;
            }
            shieldOwned_ = true;
            if (claim.record) adoptMeetingShield(std::move(*claim.record));
            if (!meetingShieldBusy_ && std::exchange(pendingShieldToggle_, false))
                toggleMeetingShield();
        });
}

void TacticalActionsEngine::adoptMeetingShield(ShieldUndoRecord record) {
    // On again as that run left it; what it hid stays hidden and the microphone as it is until
    // the user releases it.
    meetingShield_.engage(std::move(record.apps), std::move(record.microphone));
    store.setMeetingShieldEnabled(true);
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
    meetingShieldBusy_ = true;
    recordingEngage_ = true;
    // On disk before anything is hidden; written in the background, as a write waits for the
    // disk.
    shieldStep(
        [record = shieldRecordPath(), candidates](bool ending) {
            // An engage the program's end overtook hides nothing, so it keeps no record.
            if (!ending) writeRecord(record, {candidates, {}, false});
            return true;
        },
        [this, candidates, group = std::move(group)](bool) mutable {
            recordingEngage_ = false;
            hideForMeetingShield(std::move(candidates), std::move(group));
        });
}

void TacticalActionsEngine::hideForMeetingShield(std::vector<ShieldedApplication> candidates,
                                                 std::optional<WorkspaceGroup> group) {
    auto& apps = services_.applications;
    std::vector<ShieldedApplication> hidden;
    for (auto& candidate : candidates)
        if (apps.hide(candidate.pid)) hidden.push_back(std::move(candidate));
    shieldStep(
        // Also when the program ends meanwhile: the shield that hid the applications is left on
        // whole, the microphone muted and recorded.
        [&audio = services_.audioInput, record = shieldRecordPath(), hidden](bool) {
            return muteDefaultInput(audio, record, hidden);
        },
        [this, hidden, group = std::move(group)](Muting muting) {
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
        // A pid that now belongs to another process is left alone: known by its start, or,
        // where that could not be read, by its identifier (which a desktop's entries being read
        // again may change, so the start decides where it is known).
        auto app = runningApplication(apps, shielded.pid);
        if (!app) continue;
        if (shielded.startTime
                ? services_.processStartTimes.startTime(shielded.pid) != shielded.startTime
                : app->bundleID != shielded.bundleID)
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
    // Finished also when the program ends meanwhile: a release the user asked for is carried out
    // whole.
    shieldStep(
        [&audio = services_.audioInput, record = shieldRecordPath(),
         microphone = std::move(microphone)](bool) {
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

void TacticalActionsEngine::finishShieldSteps() {
    // An engage whose record may be written but which hid nothing yet never acted: its record
    // goes (after its write, if that runs at all).
    if (std::exchange(recordingEngage_, false))
        shieldSteps_->push([record = shieldRecordPath()](bool) -> std::function<void()> {
            removeRecord(record);
            return {};
        });
    shieldSteps_->finish();
}

} // namespace vantory
