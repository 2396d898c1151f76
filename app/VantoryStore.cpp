#include "app/VantoryStore.h"

#include "app/ObservableProperty.h"
#include "app/Observation.h"
#include "core/DefaultWorkspaces.h"
#include "core/LayoutResolver.h"
#include "core/Text.h"
#include "core/WheelRingBuilder.h"
#include "core/WorkspaceJson.h"
#include "core/WorkspaceMerge.h"
#include "port/AtomicFile.h"
#include "port/FileLock.h"

#include <QPointer>

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace vantory {

namespace {
namespace keys {
constexpr const char* triggerMode = "triggerMode";
constexpr const char* wheelVisualStyle = "wheelVisualStyle";
constexpr const char* hapticsEnabled = "hapticsEnabled";
constexpr const char* showDesktopGhostPreview = "showDesktopGhostPreview";
constexpr const char* hideOtherAppsOnApply = "hideOtherAppsOnApply";
constexpr const char* meetingGroupID = "meetingGroupID";
} // namespace keys

std::optional<std::string> storedString(Settings& settings, const char* key) {
    auto v = settings.value(key);
    if (!v) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&*v)) return *s;
    return std::nullopt;
}

// A stored Boolean, or true when the value is absent or of another type.
bool storedBoolOrTrue(Settings& settings, const char* key) {
    auto v = settings.value(key);
    if (!v) return true;
    if (auto* b = std::get_if<bool>(&*v)) return *b;
    return true;
}
} // namespace

std::set<Uuid> slotIDs(const SharedGroups& groups) {
    // Sorted first, the set is made in one pass: a tree insert per slot is most of the cost with
    // thousands of groups.
    std::vector<Uuid> ids;
    for (const auto& g : groups)
        for (const auto& s : g->slots)
            ids.push_back(s.id);
    std::sort(ids.begin(), ids.end());
    return {ids.begin(), ids.end()};
}

VantoryStore::VantoryStore(VantoryStoreEnvironment environment)
    : env_(std::move(environment)),
      file_(env_.applicationSupport, env_.readWorkspaces, env_.writeWorkspaces) {
    saveState_.file = file_.path().string();
    accessibilityGranted_ = env_.accessibility.isProcessTrusted();
    isStageManagerEnabled_ =
        env_.settings.foreignBool(stageManagerDomain, stageManagerKey).value_or(false);
    readSettings();
    retry_ = std::make_unique<RetryTimer>(env_.scheduler, [this] {
        if (saveFailedSinceWritten_) submitSave(lastPrune_);
    });
    env_.settings.onWriteFinished(
        [self = QPointer<VantoryStore>(this)](const SettingsWriteOutcome& outcome) {
            if (self) self->settingsWriteFinished(outcome);
        });
    if (!env_.readInBackground) {
        adoptLoadedGroups(loadGroups(file_));
        return;
    }
    runInBackground(
        env_.scheduler, [file = file_] { return loadGroups(file); },
        [self = QPointer<VantoryStore>(this)](LoadedGroups loaded) {
            // flush may have read the file on the main thread meanwhile.
            if (self && !self->groupsLoaded_) self->adoptLoadedGroups(std::move(loaded));
        });
}

VantoryStore::~VantoryStore() {
    flush();
    writer_.reset();
    env_.settings.onWriteFinished({});
}

void VantoryStore::assertMainThread() const {
    assert(env_.scheduler.isMainThread());
}

// ---- Properties ----

#define VANTORY_STORE_GETTER(Type, name)                                                           \
    const Type& VantoryStore::name() const {                                                       \
        ObservationTracking::recordRead(this, static_cast<int>(Property::name));                   \
        return name##_;                                                                            \
    }
#define VANTORY_STORE_PLAIN_PROPERTY(Type, name, Name)                                             \
    VANTORY_STORE_GETTER(Type, name)                                                               \
    void VantoryStore::set##Name(Type value) {                                                     \
        assertMainThread();                                                                        \
        assignObserved(*this, Property::name, name##_, std::move(value));                          \
    }

VANTORY_STORE_PLAIN_PROPERTY(EditorTab, selectedEditorTab, SelectedEditorTab)
VANTORY_STORE_PLAIN_PROPERTY(bool, isWheelVisible, IsWheelVisible)
VANTORY_STORE_PLAIN_PROPERTY(bool, wheelPresented, WheelPresented)
VANTORY_STORE_PLAIN_PROPERTY(WheelRing, activeRing, ActiveRing)
VANTORY_STORE_PLAIN_PROPERTY(std::optional<int>, hoveredSliceIndex, HoveredSliceIndex)
VANTORY_STORE_PLAIN_PROPERTY(std::vector<std::filesystem::path>, draggedFileURLs, DraggedFileURLs)
VANTORY_STORE_PLAIN_PROPERTY(std::optional<Uuid>, activeStickyGroupID, ActiveStickyGroupID)
VANTORY_STORE_PLAIN_PROPERTY(bool, meetingShieldEnabled, MeetingShieldEnabled)
VANTORY_STORE_PLAIN_PROPERTY(bool, focusSpotlightEnabled, FocusSpotlightEnabled)
VANTORY_STORE_PLAIN_PROPERTY(std::vector<Rect>, focusCutoutRects, FocusCutoutRects)
VANTORY_STORE_PLAIN_PROPERTY(std::vector<GlassPinItem>, pins, Pins)
VANTORY_STORE_PLAIN_PROPERTY(std::vector<LiveWindowItem>, liveWindows, LiveWindows)
VANTORY_STORE_PLAIN_PROPERTY(std::vector<AgentSessionInfo>, agentSessions, AgentSessions)
VANTORY_STORE_PLAIN_PROPERTY(bool, accessibilityGranted, AccessibilityGranted)
VANTORY_STORE_PLAIN_PROPERTY(bool, eventTapActive, EventTapActive)
VANTORY_STORE_PLAIN_PROPERTY(bool, isStageManagerEnabled, IsStageManagerEnabled)
VANTORY_STORE_PLAIN_PROPERTY(bool, waylandSession, WaylandSession)
VANTORY_STORE_PLAIN_PROPERTY(std::optional<ActionToastPayload>, activeToast, ActiveToast)

VANTORY_STORE_GETTER(std::vector<WorkspaceGroup>, groups)
VANTORY_STORE_GETTER(TriggerMode, triggerMode)
VANTORY_STORE_GETTER(WheelVisualStyle, wheelVisualStyle)
VANTORY_STORE_GETTER(bool, hapticsEnabled)
VANTORY_STORE_GETTER(bool, showDesktopGhostPreview)
VANTORY_STORE_GETTER(bool, hideOtherAppsOnApply)
VANTORY_STORE_GETTER(std::optional<Uuid>, meetingGroupID)
VANTORY_STORE_GETTER(WorkspaceSaveState, saveState)
VANTORY_STORE_GETTER(WorkspaceSaveState, settingsSaveState)
#undef VANTORY_STORE_PLAIN_PROPERTY
#undef VANTORY_STORE_GETTER

// The persisted properties write on every set, changed or not; only the announcement depends on
// the change.

void VantoryStore::setGroups(std::vector<WorkspaceGroup> value) {
    assertMainThread();
    replaceGroups(std::move(value));
    saveGroups();
}

void VantoryStore::setTriggerMode(TriggerMode value) {
    assertMainThread();
    assignObserved(*this, Property::triggerMode, triggerMode_, value);
    env_.settings.setString(keys::triggerMode, rawValue(triggerMode_));
    if (onTriggerModeChanged) onTriggerModeChanged(triggerMode_);
}

void VantoryStore::setWheelVisualStyle(WheelVisualStyle value) {
    assertMainThread();
    assignObserved(*this, Property::wheelVisualStyle, wheelVisualStyle_, value);
    env_.settings.setString(keys::wheelVisualStyle, rawValue(wheelVisualStyle_));
}

void VantoryStore::setHapticsEnabled(bool value) {
    assertMainThread();
    assignObserved(*this, Property::hapticsEnabled, hapticsEnabled_, value);
    env_.settings.setBool(keys::hapticsEnabled, hapticsEnabled_);
}

void VantoryStore::setShowDesktopGhostPreview(bool value) {
    assertMainThread();
    assignObserved(*this, Property::showDesktopGhostPreview, showDesktopGhostPreview_, value);
    env_.settings.setBool(keys::showDesktopGhostPreview, showDesktopGhostPreview_);
}

void VantoryStore::setHideOtherAppsOnApply(bool value) {
    assertMainThread();
    assignObserved(*this, Property::hideOtherAppsOnApply, hideOtherAppsOnApply_, value);
    env_.settings.setBool(keys::hideOtherAppsOnApply, hideOtherAppsOnApply_);
}

void VantoryStore::setMeetingGroupID(std::optional<Uuid> value) {
    assertMainThread();
    assignObserved(*this, Property::meetingGroupID, meetingGroupID_, value);
    if (meetingGroupID_)
        env_.settings.setString(keys::meetingGroupID, meetingGroupID_->toString());
    else
        env_.settings.remove(keys::meetingGroupID);
}

void VantoryStore::updatePins(const std::function<void(std::vector<GlassPinItem>&)>& change) {
    assertMainThread();
    Q_EMIT willChange(static_cast<int>(Property::pins));
    change(pins_);
    Q_EMIT changed(static_cast<int>(Property::pins));
}

void VantoryStore::refreshStageManagerEnabled() {
    setIsStageManagerEnabled(
        env_.settings.foreignBool(stageManagerDomain, stageManagerKey).value_or(false));
}

// ---- Wheel helpers ----

std::vector<WheelSliceModel> VantoryStore::currentSlices() const {
    return WheelRingBuilder::slices(activeRing(), groups(), activeStickyGroupID(),
                                    meetingShieldEnabled(), focusSpotlightEnabled(),
                                    static_cast<int>(pins().size()), !draggedFileURLs().empty(),
                                    agentSessions());
}

std::optional<WheelSliceModel> VantoryStore::hoveredSlice() const {
    auto index = hoveredSliceIndex();
    if (!index) return std::nullopt;
    auto slices = currentSlices();
    if (*index < 0 || static_cast<std::size_t>(*index) >= slices.size()) return std::nullopt;
    return slices[static_cast<std::size_t>(*index)];
}

// ---- Launch-time reads ----

// Touches nothing of the store: it may run on a background thread.
VantoryStore::LoadedGroups VantoryStore::loadGroups(const WorkspaceFile& file) {
    // Temporary files of writes that were killed part way: removed while no program sharing the
    // folder writes (a writer holds the lock throughout).
    if (const auto lock = file.lock(FileLock::Wait::no); lock.held())
        removeAbandonedTemporaries(file.path());
    // Files are only ever replaced whole, so a read needs no lock.
    LoadedGroups loaded{file.read(), std::nullopt, {}, false, {}};
    if (loaded.read.status != WorkspaceFile::ReadStatus::ok) return loaded;
    loaded.decoded = decodeWorkspaces(loaded.read.bytes);
    std::string().swap(loaded.read.bytes);
    if (!loaded.decoded) return loaded;
    loaded.repaired.reserve(loaded.decoded->size());
    for (const auto& g : *loaded.decoded)
        loaded.repaired.push_back(LayoutResolver::repairLayout(g));
    loaded.repairsChanged = loaded.repaired != *loaded.decoded;
    loaded.shared.reserve(loaded.repaired.size());
    for (const auto& g : loaded.repaired)
        loaded.shared.push_back(std::make_shared<const WorkspaceGroup>(g));
    return loaded;
}

void VantoryStore::adoptLoadedGroups(LoadedGroups loaded) {
    assertMainThread();
    groupsLoaded_ = true;
    const auto& result = loaded.read;
    using Status = WorkspaceFile::ReadStatus;
    // known: what the file holds (or the list the program starts with when it holds none);
    // start: the list the program starts with.
    std::vector<WorkspaceGroup> known;
    std::optional<FileStamp> stamp = result.stamp;
    bool save = false;
    if (result.status != Status::ok || !loaded.decoded || loaded.decoded->empty()) {
        // The built-in workspaces are written at once, so that settings naming them (the
        // Meeting Shield's group) find them at the next launch. A file that could not be read at
        // all may be whole: nothing is written over it until it can be read and merged.
        if (result.status == Status::unreadable)
            setSaveState({WorkspaceSaveState::Kind::unreadable, file_.path().string(),
                          result.error.message(), std::nullopt});
        // Read but not understood: set aside before the built-ins replace it.
        if (result.status == Status::ok && !loaded.decoded) file_.markDamaged();
        if (result.status != Status::ok) stamp.reset();
        known = DefaultWorkspaces::groups();
        loaded.repaired = known;
        save = result.status != Status::unreadable;
    } else {
        known = std::move(*loaded.decoded);
        // The one write-back at launch when repairs changed the list.
        save = loaded.repairsChanged;
    }
    // Edits made before the read go on top of what the file holds, and are saved with it.
    const bool edited = std::exchange(editedBeforeLoad_, false);
    auto start =
        edited ? mergeGroupLists({}, groups_, loaded.repaired) : std::move(loaded.repaired);
    writer_ = std::make_unique<WorkspaceWriter>(
        env_.scheduler, file_, std::move(known), stamp,
        [this](const WorkspaceWriteOutcome& outcome) { writeFinished(outcome); });
    // The copies made ahead are of the repaired list; a merge makes another list.
    replaceGroups(std::move(start), edited ? SharedGroups() : std::move(loaded.shared));
    // A launch-time write prunes nothing; edits prune as they always do.
    if (save || edited) submitSave(edited);
    settleMeetingGroupID();
    for (auto& fn : std::exchange(onLoaded_, {}))
        fn();
}

void VantoryStore::whenGroupsLoaded(std::function<void()> fn) {
    assertMainThread();
    if (groupsLoaded_)
        fn();
    else
        onLoaded_.push_back(std::move(fn));
}

void VantoryStore::readSettings() {
    auto mode = storedString(env_.settings, keys::triggerMode);
    triggerMode_ =
        mode ? triggerModeFromRaw(*mode).value_or(TriggerMode::optionTab) : TriggerMode::optionTab;
    auto style = storedString(env_.settings, keys::wheelVisualStyle);
    wheelVisualStyle_ = style && *style == "liquidOptic" ? WheelVisualStyle::liquidOptic
                                                         : WheelVisualStyle::tacticalHUD;
    hapticsEnabled_ = storedBoolOrTrue(env_.settings, keys::hapticsEnabled);
    showDesktopGhostPreview_ = storedBoolOrTrue(env_.settings, keys::showDesktopGhostPreview);
    hideOtherAppsOnApply_ = storedBoolOrTrue(env_.settings, keys::hideOtherAppsOnApply);
}

void VantoryStore::settleMeetingGroupID() {
    if (auto stored = storedString(env_.settings, keys::meetingGroupID)) {
        if (auto id = Uuid::parse(*stored)) {
            setMeetingGroupID(*id);
            return;
        }
    }
    for (const auto& g : groups_) {
        if (text::containsCaseInsensitive(g.name, "meeting")) {
            setMeetingGroupID(g.id);
            return;
        }
    }
    setMeetingGroupID(std::nullopt);
}

// ---- Group edits and the save ----

void VantoryStore::shareAllGroups() {
    sharedGroups_.clear();
    sharedGroups_.reserve(groups_.size());
    for (const auto& g : groups_)
        sharedGroups_.push_back(std::make_shared<const WorkspaceGroup>(g));
}

// The setter rule, with the shared copies made before anyone hears of the change.
void VantoryStore::replaceGroups(std::vector<WorkspaceGroup> groups, SharedGroups shared) {
    const bool changing = !(groups_ == groups);
    if (changing) Q_EMIT willChange(static_cast<int>(Property::groups));
    groups_ = std::move(groups);
    if (!shared.empty() && shared.size() == groups_.size())
        sharedGroups_ = std::move(shared);
    else
        shareAllGroups();
    if (changing) Q_EMIT changed(static_cast<int>(Property::groups));
}

void VantoryStore::editGroups(const std::function<void()>& edit) {
    assertMainThread();
    Q_EMIT willChange(static_cast<int>(Property::groups));
    edit();
    saveGroups();
    Q_EMIT changed(static_cast<int>(Property::groups));
}

// Each edit changes the list and its shared copies alike: only the group it touches is copied.

void VantoryStore::addGroup(const WorkspaceGroup& group) {
    auto repaired = LayoutResolver::repairLayout(group);
    editGroups([&] {
        groups_.push_back(std::move(repaired));
        sharedGroups_.push_back(std::make_shared<const WorkspaceGroup>(groups_.back()));
    });
}

void VantoryStore::upsertGroup(const WorkspaceGroup& group) {
    auto repaired = LayoutResolver::repairLayout(group);
    editGroups([&] {
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            if (groups_[i].id == repaired.id) {
                groups_[i] = std::move(repaired);
                sharedGroups_[i] = std::make_shared<const WorkspaceGroup>(groups_[i]);
                return;
            }
        }
        groups_.push_back(std::move(repaired));
        sharedGroups_.push_back(std::make_shared<const WorkspaceGroup>(groups_.back()));
    });
}

void VantoryStore::deleteGroup(const Uuid& groupID) {
    // A copy: the caller's may be the id of a group in the list, which the first erase moves.
    const Uuid id = groupID;
    editGroups([&] {
        std::erase_if(groups_, [&](const auto& g) { return g.id == id; });
        std::erase_if(sharedGroups_, [&](const auto& g) { return g->id == id; });
    });
    if (activeStickyGroupID_ == id) setActiveStickyGroupID(std::nullopt);
}

void VantoryStore::saveGroups() {
    assertMainThread();
    submitSave(true);
}

void VantoryStore::submitSave(bool prune) {
    // Nothing is written before the file is read: an early save would replace it with a list
    // that lacks what it holds.
    if (!writer_) {
        editedBeforeLoad_ = true;
        return;
    }
    writer_->submit({++saveGeneration_, sharedGroups_, env_.scheduler.wallNow(), prune});
}

void VantoryStore::flush() {
    assertMainThread();
    ending_ = true;
    retry_->succeeded(); // no pause is waited out any more: the writes happen now
    // Edits made before the file was read are merged into it here, on the way out.
    if (!groupsLoaded_ && editedBeforeLoad_) adoptLoadedGroups(loadGroups(file_));
    if (writer_) writer_->finish();
}

void VantoryStore::writeFinished(const WorkspaceWriteOutcome& outcome) {
    assertMainThread();
    using Result = WorkspaceWriteOutcome::Result;
    using Kind = WorkspaceSaveState::Kind;
    if (outcome.merged) {
        // Another instance's edits came in with the write. Edits made here since that save go
        // on top of them and are saved again.
        auto adopted = groups_ == outcome.submitted
                           ? *outcome.merged
                           : mergeGroupLists(outcome.submitted, groups_, *outcome.merged);
        const bool resave = adopted != *outcome.merged;
        if (adopted != groups_) setGroupsQuietly(std::move(adopted));
        if (resave) submitSave(outcome.prune);
    }
    WorkspaceSaveState next = saveState_;
    switch (outcome.result) {
    case Result::notEncodable:
        return; // nothing was written and nothing is pruned
    case Result::written:
        next.kind = Kind::saved;
        next.reason.clear();
        if (outcome.setAside) next.setAsideCopy = outcome.setAside->string();
        failureLogged_ = failureShown_ = false;
        saveFailedSinceWritten_ = false;
        retry_->succeeded();
        break;
    case Result::unreadable:
    case Result::failed:
        next.kind = outcome.result == Result::failed ? Kind::failed : Kind::unreadable;
        next.reason = outcome.error.message();
        // The edit stays pending: tried again after a pause, at the next change and at the end.
        saveFailedSinceWritten_ = true;
        lastPrune_ = outcome.prune;
        if (!ending_) retry_->failed();
        break;
    }
    setSaveState(std::move(next));
    if (ending_ && saveState_.kind != Kind::saved)
        std::fprintf(stderr,
                     "Pivora: ending with workspace changes that are not saved: %s keeps its "
                     "earlier content (%s)\n",
                     saveState_.file.c_str(), saveState_.reason.c_str());
    if (saveState_.kind != Kind::saved && !std::exchange(failureShown_, true) && onSaveFailed)
        onSaveFailed(saveState_);
    // A file that could not be read is left as it is, and so are the launchers.
    if (outcome.prune && outcome.result != Result::unreadable && env_.pruneLaunchers)
        env_.pruneLaunchers(sharedGroups_);
}

void VantoryStore::setSaveState(WorkspaceSaveState state) {
    if (state.kind != WorkspaceSaveState::Kind::saved && !std::exchange(failureLogged_, true)) {
        const char* what = state.kind == WorkspaceSaveState::Kind::unreadable
                               ? "it could not be read"
                               : "it could not be written";
        std::fprintf(stderr, "Pivora: the workspaces are not saved to %s: %s (%s)\n",
                     state.file.c_str(), what, state.reason.c_str());
    }
    assignObserved(*this, Property::saveState, saveState_, std::move(state));
}

void VantoryStore::settingsWriteFinished(const SettingsWriteOutcome& outcome) {
    assertMainThread();
    using Kind = WorkspaceSaveState::Kind;
    using Result = SettingsWriteOutcome::Result;
    WorkspaceSaveState next{Kind::saved, outcome.file, {}, std::nullopt};
    if (outcome.result != Result::written) {
        next.kind = outcome.result == Result::failed ? Kind::failed : Kind::unreadable;
        next.reason = outcome.error.message();
        if (settingsSaveState_.kind == Kind::saved)
            std::fprintf(
                stderr, "Pivora: the settings are not saved to %s: %s (%s)\n", next.file.c_str(),
                next.kind == Kind::unreadable ? "it could not be read" : "it could not be written",
                next.reason.c_str());
    } else {
        settingsFailureShown_ = false;
    }
    assignObserved(*this, Property::settingsSaveState, settingsSaveState_, std::move(next));
    // A write tried again on the way out has stderr's word (the settings say it); no toast then.
    if (settingsSaveState_.kind != Kind::saved && !ending_ &&
        !std::exchange(settingsFailureShown_, true) && onSaveFailed)
        onSaveFailed(settingsSaveState_);
}

void VantoryStore::setGroupsQuietly(std::vector<WorkspaceGroup> groups) {
    replaceGroups(std::move(groups));
}

} // namespace vantory
