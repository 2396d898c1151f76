/*
 * Keeps the Studio's view state next to the store it belongs to: the open tab, the chosen group
 * and slot, the application lists and the picker flags. Each write goes through a setter that
 * assigns its member and announces the matching Field. Groups are looked up in the store at each
 * call, so edits there show up without the state being told.
 */
#include "app/GroupEditorState.h"

#include "app/ObservableProperty.h"

namespace vantory {

namespace {
std::optional<Uuid> firstGroupID(const VantoryStore& store) {
    const auto& groups = store.groups();
    if (groups.empty())
        return std::nullopt;
    return groups.front().id;
}
} // namespace

GroupEditorState::GroupEditorState(VantoryStore& store, EditorTab activeTab,
                                   std::optional<Uuid> selectedGroupID)
    : store_(store), activeTab_(activeTab),
      selectedGroupID_(selectedGroupID ? selectedGroupID : firstGroupID(store)) {}

// The type must hold no bare comma: the preprocessor would split something like std::map<A, B>
// into two macro arguments.
#define VANTORY_EDITOR_SETTER(Type, member, Name, field)                                           \
    void GroupEditorState::set##Name(Type value) {                                                 \
        assignObserved(*this, Field::field, member, std::move(value));                             \
    }
VANTORY_EDITOR_SETTER(EditorTab, activeTab_, ActiveTab, activeTab)
VANTORY_EDITOR_SETTER(std::optional<Uuid>, selectedGroupID_, SelectedGroupID, selectedGroupID)
VANTORY_EDITOR_SETTER(int, selectedSlotIndex_, SelectedSlotIndex, selectedSlotIndex)
VANTORY_EDITOR_SETTER(std::vector<CatalogApp>, installedApps_, InstalledApps, installedApps)
VANTORY_EDITOR_SETTER(std::vector<CatalogApp>, runningApps_, RunningApps, runningApps)
VANTORY_EDITOR_SETTER(bool, showAppPicker_, ShowAppPicker, showAppPicker)
VANTORY_EDITOR_SETTER(std::string, appSearchText_, AppSearchText, appSearchText)
VANTORY_EDITOR_SETTER(bool, showProfilePicker_, ShowProfilePicker, showProfilePicker)
VANTORY_EDITOR_SETTER(bool, showOptions_, ShowOptions, showOptions)
VANTORY_EDITOR_SETTER(std::optional<Uuid>, hoveredSidebarGroupID_, HoveredSidebarGroupID,
                      hoveredSidebarGroupID)
#undef VANTORY_EDITOR_SETTER

std::optional<WorkspaceGroup> GroupEditorState::selectedGroup() const {
    const auto& groups = store_.groups();
    if (groups.empty())
        return std::nullopt;
    // A linear search that returns a copy, so the result does not follow later edits of the store.
    if (selectedGroupID_) {
        for (const auto& group : groups)
            if (group.id == *selectedGroupID_)
                return group;
    }
    return groups.front();
}

// These are three separate writes, so a listener to the first still reads the previous slot index
// and tab.
void GroupEditorState::selectGroup(const WorkspaceGroup& group) {
    setSelectedGroupID(group.id);
    setSelectedSlotIndex(0);
    setActiveTab(EditorTab::workspaces);
}

// Works on the group passed in and leaves the selection as it is.
void GroupEditorState::applyGroup(const WorkspaceGroup& group) const {
    if (store_.onExecuteSlice)
        store_.onExecuteSlice(WheelSlicePayload::workspace(group));
}

} // namespace vantory
