#pragma once

// The Studio's kept view state: made once with the Studio's root view and alive as long as the
// program runs, so it survives closing and reopening the window. The sidebar, the detail pane and
// the Trigger tab all read and write it here; a setter announces (willChange, changed) only a real
// change, as the store does.

#include "app/AppCatalog.h"
#include "app/VantoryStore.h"

#include <QObject>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

class GroupEditorState : public QObject {
    Q_OBJECT
public:
    enum class Field {
        activeTab,
        selectedGroupID,
        selectedSlotIndex,
        installedApps,
        runningApps,
        showAppPicker,
        appSearchText,
        showProfilePicker,
        showOptions,
        hoveredSidebarGroupID,
    };

    // With no id given, the first group of the store at this moment is selected (none when the
    // store has no group).
    GroupEditorState(VantoryStore& store, EditorTab activeTab,
                     std::optional<Uuid> selectedGroupID = std::nullopt);

    VantoryStore& store() const { return store_; }

    EditorTab activeTab() const { return activeTab_; }
    const std::optional<Uuid>& selectedGroupID() const { return selectedGroupID_; }
    int selectedSlotIndex() const { return selectedSlotIndex_; }
    const std::vector<CatalogApp>& installedApps() const { return installedApps_; }
    const std::vector<CatalogApp>& runningApps() const { return runningApps_; }
    bool showAppPicker() const { return showAppPicker_; }
    const std::string& appSearchText() const { return appSearchText_; }
    bool showProfilePicker() const { return showProfilePicker_; }
    bool showOptions() const { return showOptions_; }
    const std::optional<Uuid>& hoveredSidebarGroupID() const { return hoveredSidebarGroupID_; }

    void setActiveTab(EditorTab value);
    void setSelectedGroupID(std::optional<Uuid> value);
    void setSelectedSlotIndex(int value);
    void setInstalledApps(std::vector<CatalogApp> value);
    void setRunningApps(std::vector<CatalogApp> value);
    void setShowAppPicker(bool value);
    void setAppSearchText(std::string value);
    void setShowProfilePicker(bool value);
    void setShowOptions(bool value);
    void setHoveredSidebarGroupID(std::optional<Uuid> value);

    // The group with the selected id, else the first group; none only when there is no group.
    // An id that no longer matches is kept: the first group is shown meanwhile.
    std::optional<WorkspaceGroup> selectedGroup() const;
    // A row's main action: that group, its first slot, the Workspaces tab, in this order.
    void selectGroup(const WorkspaceGroup& group);
    // Hands the group to the store's apply request, when one is set.
    void applyGroup(const WorkspaceGroup& group) const;

Q_SIGNALS:
    void willChange(int field);
    void changed(int field);

private:
    VantoryStore& store_;
    EditorTab activeTab_;
    std::optional<Uuid> selectedGroupID_;
    int selectedSlotIndex_ = 0;
    std::vector<CatalogApp> installedApps_;
    std::vector<CatalogApp> runningApps_;
    bool showAppPicker_ = false;
    std::string appSearchText_;
    bool showProfilePicker_ = false;
    bool showOptions_ = false;
    std::optional<Uuid> hoveredSidebarGroupID_;
};

} // namespace vantory
