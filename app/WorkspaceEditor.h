#pragma once

// Every edit the Studio makes to a workspace, and the view state it moves. Each edit looks the
// group up in the store by id at the moment it happens and changes only what it touches, so an
// edit never writes back an older copy: a re-tile stored meanwhile is kept and a deleted
// workspace stays deleted (the edit then does nothing).

#include "app/AppCatalog.h"
#include "app/GroupEditorState.h"
#include "core/BrowserProfiles.h"
#include "core/LayoutTemplates.h"
#include "port/Applications.h"
#include "port/FolderChooser.h"
#include "port/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

struct WorkspaceEditorServices {
    Applications& applications;
    FolderChooser& folderChooser;
    Scheduler& scheduler;
    std::string homeDirectory;
    // Whether a folder exists; empty means the file system.
    std::function<bool(const std::string&)> isDirectory = {};
};

class WorkspaceEditor {
public:
    WorkspaceEditor(GroupEditorState& state, WorkspaceEditorServices services);

    GroupEditorState& state() const { return state_; }
    VantoryStore& store() const { return state_.store(); }
    std::optional<WorkspaceGroup> storedGroup(const Uuid& id) const;

    // ---- The detail pane
    // The name exactly as typed (the subtitle is left as it is).
    void renameGroup(const Uuid& id, const std::string& name);
    void toggleOptions();
    // Deletes without asking, then selects the first remaining group and its first slot.
    void deleteSelectedGroup(const Uuid& id);
    // A click on a tile: another tile is selected; the selected one opens the application picker.
    void selectSlot(int index, int effectiveIndex);
    void changeSlotApp(int index);
    // Stored at every change of a drag, also when the rule leaves the group as it is.
    void adjustMainSplit(const Uuid& id, double position);
    void applyTemplateAction(LayoutTemplate t, const Uuid& id);
    void relaunchSessions(const Uuid& id) const;
    void applyGroup(const Uuid& id) const;

    // ---- The slot inspector
    void openAppPicker();
    // Into the selected slot (clamped into the slots); always closes the picker.
    void assignApp(const Uuid& id, const std::string& bundleID, const std::string& name);
    void toggleProfilePicker();
    // Into the selected slot; always closes the profile picker.
    void pickProfile(const Uuid& id, const std::optional<BrowserProfileInfo>& profile);
    // Shows the profile picker again once the current event has been handled.
    void reopenProfilePicker();

    enum class SlotText { workingDirectory, startupCommand, startupURL };
    // A text field's edit: stored trimmed, none when nothing is left.
    void setSlotText(const Uuid& id, int slotIndex, SlotText field, std::string_view typed);
    // The folder dialog, starting at the slot's folder when it exists; once the user chose, the
    // folder (with the home folder shortened to "~") goes into the slot. Cancelled: nothing.
    void browseFolder(const Uuid& id, int slotIndex, const std::optional<std::string>& current);

    // Changes one slot of the stored group and recomputes the subtitle; false (and nothing
    // stored) when the group is gone or the index lies outside its slots.
    bool updateSlot(const Uuid& id, int slotIndex, const std::function<void(LayoutSlot&)>& change);
    bool setBrowserProfile(const Uuid& id, int slotIndex,
                           const std::optional<BrowserProfileInfo>& profile);
    bool setWorkingDirectory(const Uuid& id, int slotIndex, const std::string& path);

    // ---- The options popover
    void setSticky(const Uuid& id, bool value);
    // Gap and padding together, rounded to a whole number.
    void setSpacing(const Uuid& id, double value);
    void setAccent(const Uuid& id, const std::string& hex);
    void setWindowTitle(const Uuid& id, int slotIndex, std::string_view typed);
    void setMeetingShieldGroup(const Uuid& id, bool on);

private:
    bool editGroup(const Uuid& id, const std::function<void(WorkspaceGroup&)>& change);
    void refreshRunningApps();

    GroupEditorState& state_;
    WorkspaceEditorServices services_;
    // The folder dialog's answer holds it weakly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The visual application picker's search over the two lists it is given.
namespace AppPickerFilter {
// Trimmed and lower-cased; empty filters nothing.
std::string query(std::string_view searchText);
bool matches(const CatalogApp& app, std::string_view query);
std::vector<CatalogApp> filteredRunning(const std::vector<CatalogApp>& running,
                                        std::string_view searchText);
// Installed applications that are not running (exact identifiers), then matching the search.
std::vector<CatalogApp> filteredInstalled(const std::vector<CatalogApp>& installed,
                                          const std::vector<CatalogApp>& running,
                                          std::string_view searchText);
} // namespace AppPickerFilter

} // namespace vantory
