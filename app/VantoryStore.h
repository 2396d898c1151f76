#pragma once

// The one observable state object. Every engine, controller and view reads its state here and
// writes its results here; a setter announces (willChange, changed) only a real change, and the
// persisted settings and the group list are written on every set. The group list is written by
// one background writer (app/WorkspaceWriter.h); `saveState` says whether what the views show is
// on disk.

#include "app/StoreValues.h"
#include "app/WheelPointerState.h"
#include "app/WorkspaceFile.h"
#include "app/WorkspaceWriter.h"
#include "core/AgentVocabulary.h"
#include "core/Geometry.h"
#include "core/WheelVocabulary.h"
#include "core/WorkspaceModel.h"
#include "port/Accessibility.h"
#include "port/RetryTimer.h"
#include "port/Scheduler.h"
#include "port/Settings.h"

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vantory {

// Every slot's id in the groups, for the launcher pruning.
std::set<Uuid> slotIDs(const SharedGroups& groups);

struct VantoryStoreEnvironment {
    Scheduler& scheduler;
    Settings& settings;
    Accessibility& accessibility;
    // The user's data folder; the workspaces live in "Vantory/workspaces.json" below it.
    std::filesystem::path applicationSupport;
    // Deletes the generated terminal launchers of slots that no longer exist; called on the main
    // thread after every save that got as far as writing, with the groups as they stand (the
    // shared copies: the slots are gathered, and the files looked at, elsewhere).
    std::function<void(SharedGroups groups)> pruneLaunchers;
    // Reads and writes the workspaces file; empty means the disk (tests substitute failures).
    WorkspaceFile::Reader readWorkspaces = {};
    WorkspaceFile::Writer writeWorkspaces = {};
    // Reads and decodes the workspaces file on the scheduler's background queue, so a big file
    // does not hold up the start. Until it lands the list is empty, nothing is written, and edits
    // made meanwhile are merged into what the file holds.
    bool readInBackground = false;
};

class VantoryStore : public QObject {
    Q_OBJECT
public:
    enum class Property {
        selectedEditorTab,
        groups,
        triggerMode,
        wheelVisualStyle,
        hapticsEnabled,
        showDesktopGhostPreview,
        hideOtherAppsOnApply,
        meetingGroupID,
        isWheelVisible,
        wheelPresented,
        activeRing,
        hoveredSliceIndex,
        draggedFileURLs,
        activeStickyGroupID,
        meetingShieldEnabled,
        focusSpotlightEnabled,
        focusCutoutRects,
        pins,
        liveWindows,
        agentSessions,
        accessibilityGranted,
        eventTapActive,
        isStageManagerEnabled,
        waylandSession,
        activeToast,
        saveState,
        settingsSaveState,
    };

    explicit VantoryStore(VantoryStoreEnvironment environment);
    // Finishes the writes (see flush).
    ~VantoryStore() override;

    WheelPointerState& pointerState() { return pointerState_; }
    GhostPreviewState& ghostState() { return ghostState_; }

#define VANTORY_STORE_PROPERTY(Type, name, Name)                                                   \
    const Type& name() const;                                                                      \
    void set##Name(Type value);
    VANTORY_STORE_PROPERTY(EditorTab, selectedEditorTab, SelectedEditorTab)
    VANTORY_STORE_PROPERTY(std::vector<WorkspaceGroup>, groups, Groups)
    VANTORY_STORE_PROPERTY(TriggerMode, triggerMode, TriggerMode)
    VANTORY_STORE_PROPERTY(WheelVisualStyle, wheelVisualStyle, WheelVisualStyle)
    VANTORY_STORE_PROPERTY(bool, hapticsEnabled, HapticsEnabled)
    VANTORY_STORE_PROPERTY(bool, showDesktopGhostPreview, ShowDesktopGhostPreview)
    VANTORY_STORE_PROPERTY(bool, hideOtherAppsOnApply, HideOtherAppsOnApply)
    VANTORY_STORE_PROPERTY(std::optional<Uuid>, meetingGroupID, MeetingGroupID)
    VANTORY_STORE_PROPERTY(bool, isWheelVisible, IsWheelVisible)
    VANTORY_STORE_PROPERTY(bool, wheelPresented, WheelPresented)
    VANTORY_STORE_PROPERTY(WheelRing, activeRing, ActiveRing)
    VANTORY_STORE_PROPERTY(std::optional<int>, hoveredSliceIndex, HoveredSliceIndex)
    VANTORY_STORE_PROPERTY(std::vector<std::filesystem::path>, draggedFileURLs, DraggedFileURLs)
    VANTORY_STORE_PROPERTY(std::optional<Uuid>, activeStickyGroupID, ActiveStickyGroupID)
    VANTORY_STORE_PROPERTY(bool, meetingShieldEnabled, MeetingShieldEnabled)
    VANTORY_STORE_PROPERTY(bool, focusSpotlightEnabled, FocusSpotlightEnabled)
    VANTORY_STORE_PROPERTY(std::vector<Rect>, focusCutoutRects, FocusCutoutRects)
    VANTORY_STORE_PROPERTY(std::vector<GlassPinItem>, pins, Pins)
    VANTORY_STORE_PROPERTY(std::vector<LiveWindowItem>, liveWindows, LiveWindows)
    VANTORY_STORE_PROPERTY(std::vector<AgentSessionInfo>, agentSessions, AgentSessions)
    VANTORY_STORE_PROPERTY(bool, accessibilityGranted, AccessibilityGranted)
    VANTORY_STORE_PROPERTY(bool, eventTapActive, EventTapActive)
    VANTORY_STORE_PROPERTY(bool, isStageManagerEnabled, IsStageManagerEnabled)
    // The desktop session is a Wayland one: Pivora runs through XWayland and says it needs X11.
    VANTORY_STORE_PROPERTY(bool, waylandSession, WaylandSession)
    VANTORY_STORE_PROPERTY(std::optional<ActionToastPayload>, activeToast, ActiveToast)
#undef VANTORY_STORE_PROPERTY
    const WorkspaceSaveState& saveState() const;
    // Whether the settings are on disk, told the same way (file and reason when they are not).
    const WorkspaceSaveState& settingsSaveState() const;

    // Changes the pins in place (append a pin, change one pin's opacity); announces every time.
    void updatePins(const std::function<void(std::vector<GlassPinItem>&)>& change);

    // Re-reads the system's Stage Manager setting through the setter rule.
    void refreshStageManagerEnabled();

    // The slices of the active ring, built anew on every call.
    std::vector<WheelSliceModel> currentSlices() const;
    // The slice under the pointer, when the hovered index lies within the slices.
    std::optional<WheelSliceModel> hoveredSlice() const;

    // Group edits: each repairs the group, changes the list, saves once and announces once.
    void addGroup(const WorkspaceGroup& group);
    void upsertGroup(const WorkspaceGroup& group);
    void deleteGroup(const Uuid& id);
    // Hands the list to the background writer; the launchers are pruned once it is written (or
    // the write failed). Nothing is written or pruned when encoding fails.
    void saveGroups();
    // For the program's end: waits for the write in flight and writes the latest list on the
    // calling thread, a list whose last write failed too; later saves are written at once. When
    // it still cannot be written, stderr says so and the file keeps its earlier content. Blocks:
    // only for the way out.
    void flush();

    // Whether the list read from the file (or the built-ins) is in place.
    bool groupsLoaded() const {
        return groupsLoaded_;
    }
    // Runs fn on the main thread once the list is in place: at once when it is.
    void whenGroupsLoaded(std::function<void()> fn);

    const WorkspaceFile& workspaceFile() const {
        return file_;
    }

    // Requests the views make of the engines; each is called only when set.
    std::function<void(TriggerMode)> onTriggerModeChanged;
    std::function<void(const WheelSlicePayload&)> onExecuteSlice;
    std::function<void(const WorkspaceGroup&)> onRelaunchGroup;
    std::function<void()> onOpenEditor;
    std::function<std::optional<WorkspaceGroup>()> onCaptureCurrentLayout;
    std::function<void()> onRequestAccessibility;
    std::function<void()> onOpenAccessibilitySettings;
    std::function<void()> onRelaunchApp;
    std::function<void(WheelRing)> onSelectRing;
    // A save of the workspaces or of the settings failed after the last one that worked (once
    // until a save works again).
    std::function<void(const WorkspaceSaveState&)> onSaveFailed;

    static constexpr const char* stageManagerDomain = "com.apple.WindowManager";
    static constexpr const char* stageManagerKey = "GloballyEnabled";

Q_SIGNALS:
    void willChange(int property);
    void changed(int property);

private:
    void assertMainThread() const;
    struct LoadedGroups {
        WorkspaceFile::ReadResult read;
        // None when the bytes read could not be decoded.
        std::optional<std::vector<WorkspaceGroup>> decoded;
        std::vector<WorkspaceGroup> repaired;
        // Whether repairs changed what was decoded, and the shared copies of the repaired list:
        // both made in the background, so the main thread neither compares nor copies the list.
        bool repairsChanged = false;
        SharedGroups shared;
    };
    static LoadedGroups loadGroups(const WorkspaceFile& file);
    void adoptLoadedGroups(LoadedGroups loaded);
    void readSettings();
    void settleMeetingGroupID();
    // Runs an edit of groups_ (and sharedGroups_ alike), saves once and announces once.
    void editGroups(const std::function<void()>& edit);
    // Makes sharedGroups_ anew from the whole list.
    void shareAllGroups();
    // shared, when not empty, holds the shared copies of groups, made ahead.
    void replaceGroups(std::vector<WorkspaceGroup> groups, SharedGroups shared = {});
    void submitSave(bool prune);
    void writeFinished(const WorkspaceWriteOutcome& outcome);
    void setSaveState(WorkspaceSaveState state);
    void settingsWriteFinished(const SettingsWriteOutcome& outcome);
    // Takes another instance's edits into the list without saving it again.
    void setGroupsQuietly(std::vector<WorkspaceGroup> groups);

    VantoryStoreEnvironment env_;
    WorkspaceFile file_;
    // None until the file has been read.
    std::unique_ptr<WorkspaceWriter> writer_;
    bool groupsLoaded_ = false;
    // Edits were made before the file was read: they are merged into it once it is.
    bool editedBeforeLoad_ = false;
    std::vector<std::function<void()>> onLoaded_;
    std::uint64_t saveGeneration_ = 0;
    WorkspaceSaveState saveState_;
    // A failure is said once on stderr and shown once in a toast, until a save works again.
    bool failureLogged_ = false;
    bool failureShown_ = false;
    // A write of the list failed and none has worked since: the list is written again after a
    // pause, at the next change and at the end.
    bool saveFailedSinceWritten_ = false;
    bool lastPrune_ = true;
    std::unique_ptr<RetryTimer> retry_;
    bool ending_ = false;
    WorkspaceSaveState settingsSaveState_;
    bool settingsFailureShown_ = false;
    WheelPointerState pointerState_;
    GhostPreviewState ghostState_;

    EditorTab selectedEditorTab_ = EditorTab::workspaces;
    std::vector<WorkspaceGroup> groups_;
    // groups_ as the saves take it, group by group in the same order.
    SharedGroups sharedGroups_;
    TriggerMode triggerMode_ = TriggerMode::optionTab;
    WheelVisualStyle wheelVisualStyle_ = WheelVisualStyle::tacticalHUD;
    bool hapticsEnabled_ = true;
    bool showDesktopGhostPreview_ = true;
    bool hideOtherAppsOnApply_ = true;
    std::optional<Uuid> meetingGroupID_;
    bool isWheelVisible_ = false;
    bool wheelPresented_ = false;
    WheelRing activeRing_ = WheelRing::workspaces;
    std::optional<int> hoveredSliceIndex_;
    std::vector<std::filesystem::path> draggedFileURLs_;
    std::optional<Uuid> activeStickyGroupID_;
    bool meetingShieldEnabled_ = false;
    bool focusSpotlightEnabled_ = false;
    std::vector<Rect> focusCutoutRects_;
    std::vector<GlassPinItem> pins_;
    std::vector<LiveWindowItem> liveWindows_;
    std::vector<AgentSessionInfo> agentSessions_;
    bool accessibilityGranted_ = false;
    bool eventTapActive_ = false;
    bool isStageManagerEnabled_ = false;
    bool waylandSession_ = false;
    std::optional<ActionToastPayload> activeToast_;
};

} // namespace vantory
