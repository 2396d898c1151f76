/*
 * Turns the editing gestures of the workspace screen into changes of the stored groups and of the
 * view state beside them. An edit copies the group out of the store by id, alters the copy and
 * upserts it, either through editGroup for the group as a whole or through updateSlot for one
 * slot, which also recomputes the subtitle. The application and profile pickers write into the
 * slot selected in the shared GroupEditorState, so the selection has to be set before a choice
 * arrives. Two operations finish later, the folder dialog and the posted reopening of the profile
 * picker, and each checks that its target still exists. The filter functions at the end are free
 * of that state and work only on the lists passed in.
 */
#include "app/WorkspaceEditor.h"

#include "core/SlotDescriptions.h"
#include "core/TerminalLaunchPlanner.h"
#include "core/Text.h"
#include "core/WorkspaceEditRules.h"

#include <QPointer>

#include <filesystem>
#include <unordered_set>

namespace vantory {

namespace Rules = WorkspaceEditRules;

WorkspaceEditor::WorkspaceEditor(GroupEditorState& state, WorkspaceEditorServices services)
    : state_(state), services_(std::move(services)) {
    // Fills in the default once, so browseFolder can call isDirectory without testing it. The
    // error_code overload makes a path that cannot be examined count as no folder instead of
    // throwing.
    if (!services_.isDirectory) {
        services_.isDirectory = [](const std::string& path) {
            std::error_code error;
            return std::filesystem::is_directory(path, error);
        };
    }
}

// Returns a copy found by linear search, so changing the result has no effect until it is passed
// to upsertGroup.
std::optional<WorkspaceGroup> WorkspaceEditor::storedGroup(const Uuid& id) const {
    for (const auto& group : store().groups())
        if (group.id == id) return group;
    return std::nullopt;
}

// Returns false only when the group is gone. Otherwise the copy is stored even if change left it
// as it was, since the two are not compared.
bool WorkspaceEditor::editGroup(const Uuid& id,
                                const std::function<void(WorkspaceGroup&)>& change) {
    auto group = storedGroup(id);
    if (!group) return false;
    change(*group);
    store().upsertGroup(*group);
    return true;
}

void WorkspaceEditor::refreshRunningApps() {
    state_.setRunningApps(AppCatalog::runningApps(services_.applications));
}

// ---- The detail pane

void WorkspaceEditor::renameGroup(const Uuid& id, const std::string& name) {
    editGroup(id, [&](WorkspaceGroup& g) { g.name = name; });
}

void WorkspaceEditor::toggleOptions() {
    state_.setShowOptions(!state_.showOptions());
}

void WorkspaceEditor::deleteSelectedGroup(const Uuid& id) {
    store().deleteGroup(id);
    // Read after the deletion; an empty list has no front element, so the selection is cleared
    // instead.
    const auto& groups = store().groups();
    state_.setSelectedGroupID(groups.empty() ? std::nullopt : std::optional(groups.front().id));
    state_.setSelectedSlotIndex(0);
}

// Compares with the index the caller passes, not the one in the state. With effectiveIndex 0, a
// click on tile 2 only stores 2; a second click, now with effectiveIndex 2, opens the picker.
void WorkspaceEditor::selectSlot(int index, int effectiveIndex) {
    if (index != effectiveIndex) {
        state_.setSelectedSlotIndex(index);
        return;
    }
    openAppPicker();
}

// The selection moves first because assignApp later writes into whichever slot is selected then.
void WorkspaceEditor::changeSlotApp(int index) {
    state_.setSelectedSlotIndex(index);
    openAppPicker();
}

void WorkspaceEditor::adjustMainSplit(const Uuid& id, double position) {
    editGroup(id, [&](WorkspaceGroup& g) { g = Rules::mainSplitAdjusted(std::move(g), position); });
}

void WorkspaceEditor::applyTemplateAction(LayoutTemplate t, const Uuid& id) {
    // The selection returns to the first slot only if the template was applied; for a deleted
    // group it stays where it was.
    if (!editGroup(id, [&](WorkspaceGroup& g) { g = Rules::applyingTemplate(std::move(g), t); }))
        return;
    state_.setSelectedSlotIndex(0);
}

void WorkspaceEditor::relaunchSessions(const Uuid& id) const {
    // Calling an empty std::function would throw, so without a handler nothing happens.
    if (!store().onRelaunchGroup) return;
    if (auto group = storedGroup(id)) store().onRelaunchGroup(*group);
}

void WorkspaceEditor::applyGroup(const Uuid& id) const {
    if (auto group = storedGroup(id)) state_.applyGroup(*group);
}

// ---- The slot inspector

void WorkspaceEditor::openAppPicker() {
    refreshRunningApps();
    state_.setAppSearchText({});
    state_.setShowAppPicker(true);
}

void WorkspaceEditor::assignApp(const Uuid& id, const std::string& bundleID,
                                const std::string& name) {
    if (auto group = storedGroup(id)) {
        // Clamps the index instead of going through updateSlot, which would refuse one out of
        // range. When the rule yields no index, nothing is stored.
        if (auto index = Rules::clampedSlotIndex(state_.selectedSlotIndex(), group->slots.size())) {
            auto& slot = group->slots[*index];
            slot.bundleID = bundleID;
            slot.appName = name;
            group->subtitle = slotSummary(*group);
            store().upsertGroup(*group);
        }
    }
    state_.setShowAppPicker(false);
}

void WorkspaceEditor::toggleProfilePicker() {
    state_.setShowProfilePicker(!state_.showProfilePicker());
}

void WorkspaceEditor::pickProfile(const Uuid& id,
                                  const std::optional<BrowserProfileInfo>& profile) {
    setBrowserProfile(id, state_.selectedSlotIndex(), profile);
    state_.setShowProfilePicker(false);
}

void WorkspaceEditor::reopenProfilePicker() {
    // The state may be gone by the time the event loop comes back.
    QPointer<GroupEditorState> state(&state_);
    // The task captures no pointer to the editor, so it may run after the editor is destroyed.
    services_.scheduler.post([state] {
        if (state) state->setShowProfilePicker(true);
    });
}

void WorkspaceEditor::setSlotText(const Uuid& id, int slotIndex, SlotText field,
                                  std::string_view typed) {
    auto value = Rules::storedFieldValue(typed);
    // Moving value out of the closure's reference works because updateSlot calls change at most
    // once.
    updateSlot(id, slotIndex, [&](LayoutSlot& slot) {
        switch (field) {
        case SlotText::workingDirectory:
            slot.workingDirectory = std::move(value);
            break;
        case SlotText::startupCommand:
            slot.startupCommand = std::move(value);
            break;
        case SlotText::startupURL:
            slot.startupURL = std::move(value);
            break;
        }
    });
}

void WorkspaceEditor::browseFolder(const Uuid& id, int slotIndex,
                                   const std::optional<std::string>& current) {
    const auto& home = services_.homeDirectory;
    FolderChooserOptions options;
    options.title = "Select Folder";
    options.prompt = "Select Folder";
    options.canCreateFolders = true;
    const auto start = TerminalLaunchPlanner::resolvedWorkingDirectory(current, home);
    if (services_.isDirectory(start)) options.initialFolder = start;
    // The answer may come after the editor is gone: alive_ dies with it, so the lock is tested
    // before any member is used. The home path is captured by value for the same reason. The group
    // is looked up again on the answer, so one deleted while the dialog was open is not brought
    // back.
    services_.folderChooser.chooseFolder(options, [this, alive = std::weak_ptr<int>(alive_), id,
                                                   slotIndex,
                                                   home](std::optional<std::string> chosen) {
        if (!alive.lock() || !chosen || chosen->empty()) return;
        setWorkingDirectory(id, slotIndex, Rules::folderRelativeToHome(*chosen, home));
    });
}

bool WorkspaceEditor::updateSlot(const Uuid& id, int slotIndex,
                                 const std::function<void(LayoutSlot&)>& change) {
    auto group = storedGroup(id);
    // With three slots, 0 to 2 pass, while -1 and 3 return false before anything is stored.
    if (!group || slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= group->slots.size())
        return false;
    change(group->slots[static_cast<std::size_t>(slotIndex)]);
    // Must follow the change, since the summary is taken from the altered slots.
    group->subtitle = slotSummary(*group);
    store().upsertGroup(*group);
    return true;
}

bool WorkspaceEditor::setBrowserProfile(const Uuid& id, int slotIndex,
                                        const std::optional<BrowserProfileInfo>& profile) {
    // Directory and display name are set or cleared together, so neither is left over from an
    // earlier profile.
    return updateSlot(id, slotIndex, [&](LayoutSlot& slot) {
        slot.browserProfileDirectory =
            profile ? std::optional(profile->directoryName) : std::nullopt;
        slot.browserProfileName = profile ? std::optional(profile->displayName) : std::nullopt;
    });
}

bool WorkspaceEditor::setWorkingDirectory(const Uuid& id, int slotIndex, const std::string& path) {
    return updateSlot(id, slotIndex, [&](LayoutSlot& slot) { slot.workingDirectory = path; });
}

// ---- The options popover

void WorkspaceEditor::setSticky(const Uuid& id, bool value) {
    editGroup(id, [&](WorkspaceGroup& g) { g.isSticky = value; });
}

void WorkspaceEditor::setSpacing(const Uuid& id, double value) {
    const double x = Rules::spacingValue(value);
    editGroup(id, [&](WorkspaceGroup& g) {
        g.gap = x;
        g.outerPadding = x;
    });
}

void WorkspaceEditor::setAccent(const Uuid& id, const std::string& hex) {
    editGroup(id, [&](WorkspaceGroup& g) { g.accentHex = hex; });
}

void WorkspaceEditor::setWindowTitle(const Uuid& id, int slotIndex, std::string_view typed) {
    editGroup(id, [&](WorkspaceGroup& g) {
        // Leaves only the lambda; editGroup still stores the unchanged group.
        if (slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= g.slots.size()) return;
        g.slots[static_cast<std::size_t>(slotIndex)].preferredWindowTitle =
            Rules::storedFieldValue(typed);
        g.subtitle = slotSummary(g);
    });
}

// The store holds a single id: switching on replaces the group set before, and switching off
// clears it whatever id is passed.
void WorkspaceEditor::setMeetingShieldGroup(const Uuid& id, bool on) {
    store().setMeetingGroupID(on ? std::optional(id) : std::nullopt);
}

// ---- The application picker's search

namespace AppPickerFilter {

std::string query(std::string_view searchText) {
    return text::caseFolded(text::trimmed(searchText));
}

// Expects q already prepared by query, because only the application's side is folded here. " EDIT
// " becomes "edit", which is found in "text editor"; a raw "EDIT" would not be.
bool matches(const CatalogApp& app, std::string_view q) {
    return q.empty() || text::caseFolded(app.name).find(q) != std::string::npos ||
           text::caseFolded(app.bundleID).find(q) != std::string::npos;
}

std::vector<CatalogApp> filteredRunning(const std::vector<CatalogApp>& running,
                                        std::string_view searchText) {
    const auto q = query(searchText);
    std::vector<CatalogApp> out;
    for (const auto& app : running)
        if (matches(app, q)) out.push_back(app);
    return out;
}

std::vector<CatalogApp> filteredInstalled(const std::vector<CatalogApp>& installed,
                                          const std::vector<CatalogApp>& running,
                                          std::string_view searchText) {
    // Built from the whole running list, not the filtered one, so a running application is left
    // out whatever the search text. Identifiers are compared without case folding, unlike the
    // search itself.
    std::unordered_set<std::string> runningIDs;
    for (const auto& app : running)
        runningIDs.insert(app.bundleID);
    const auto q = query(searchText);
    std::vector<CatalogApp> out;
    for (const auto& app : installed)
        if (!runningIDs.contains(app.bundleID) && matches(app, q)) out.push_back(app);
    return out;
}

} // namespace AppPickerFilter

} // namespace vantory
