#pragma once

// The Studio's rules around its kept state, as plain functions: the sidebar rows, the mirror of
// the active tab with the store, the work done when the Studio appears and the three ways of
// adding a workspace. The widgets only paint what these say and call them on clicks.

#include "app/AppCatalog.h"
#include "app/GroupEditorState.h"
#include "port/Scheduler.h"

#include <QMetaObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantory {

// ---- Sidebar ----

struct SidebarRowState {
    Uuid id;
    std::string name;
    // The generated summary, not the stored subtitle.
    std::string summary;
    // 1 to 5 for the first five groups (their quick-fire digit on the wheel), none after.
    std::optional<int> keyNumber;
    std::string keyTooltip;
    bool selected = false;
    bool live = false;
    bool hovered = false;
    std::string applyTooltip;
    // The apply button is shown and clickable only on a selected or hovered row.
    bool applyShown() const { return selected || hovered; }
    friend bool operator==(const SidebarRowState&, const SidebarRowState&) = default;
};

// One row per group of the store, in store order.
std::vector<SidebarRowState> sidebarRows(const GroupEditorState& state);
// The id of the group the detail pane shows (the one a row shows as selected); none without groups.
std::optional<Uuid> sidebarShownGroupID(const GroupEditorState& state);
// The row of the group at `index` of the store, as sidebarRows gives it, without its summary when
// `summary` is none (a list over many groups works that out only for the rows it shows).
SidebarRowState sidebarRowAt(const GroupEditorState& state, std::size_t index,
                             const std::optional<Uuid>& shownID,
                             std::optional<std::string> summary = std::nullopt);
std::optional<int> wheelKeyNumber(int index);
std::string wheelKeyTooltip(int index);

// The pointer entered or left a row: leaving clears the hover only while it is still that row's
// (the next row's entry may have been handled first).
void hoverSidebarRow(GroupEditorState& state, const Uuid& id, bool inside);

// ---- The tab mirror ----

// Keeps the state's tab and the store's requested tab equal, writing each side only when it
// differs, so neither write feeds the other. Nothing is written when it is made.
class EditorTabMirror {
public:
    explicit EditorTabMirror(GroupEditorState& state);
    ~EditorTabMirror();
    EditorTabMirror(const EditorTabMirror&) = delete;
    EditorTabMirror& operator=(const EditorTabMirror&) = delete;

private:
    QMetaObject::Connection fromStore_;
    QMetaObject::Connection fromState_;
};

// ---- What the Studio needs of the desktop ----

struct GroupEditorServices {
    // The running ordinary applications; asked on the main thread at every appearance.
    std::function<std::vector<CatalogApp>()> runningApps;
    // The installed applications; may be asked off the main thread (see `scheduler`), so it
    // must touch nothing the main thread changes.
    std::function<std::vector<CatalogApp>()> installedApps;
    // When set, the installed-applications scan runs in its background queue and the list fills
    // in when it is done; when not, it runs in the call.
    Scheduler* scheduler = nullptr;
    // The terminal new AI Quad workspaces use (bundle identifier, name).
    std::function<std::pair<std::string, std::string>()> preferredTerminal;
    std::filesystem::path homeDirectory;
};

// The services on the program's ports: the catalog's two lists (the installed scan in the
// scheduler's background queue), the preferred terminal and the home folder.
GroupEditorServices
groupEditorServices(Applications& applications, InstalledApplications& installed,
                    Scheduler& scheduler,
                    std::function<std::pair<std::string, std::string>()> preferredTerminal,
                    std::filesystem::path homeDirectory);

// Runs each time the Studio appears: picks the first group when none is selected (an id that no
// longer matches is kept), lists the running applications again, and scans the installed ones
// while that list is empty. A scan still running is not started again.
class GroupEditorAppearance {
public:
    GroupEditorAppearance(GroupEditorState& state, GroupEditorServices& services);
    void prepareOnAppear();
    bool scanRunning() const { return *scanRunning_; }

private:
    GroupEditorState& state_;
    GroupEditorServices& services_;
    std::shared_ptr<bool> scanRunning_ = std::make_shared<bool>(false);
    // Hand-offs hold it weakly: a scan finishing after the Studio is gone changes nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// ---- Creation actions ----

// Asks the store to capture the open windows; selects the group it returns (the capture's owner
// added it already). None: nothing changes.
void captureOpenWindows(GroupEditorState& state);
// Adds "Workspace <count + 1>" with Safari, Notes and Finder on the main-plus-two layout.
void createGroup(GroupEditorState& state);
// Adds four coding-agent terminals in the quarters of the screen.
void createAIQuad(GroupEditorState& state, const GroupEditorServices& services);
WorkspaceGroup newStarterGroup(int existingCount);
// "AI Quad", else "AI Quad <n>" with the lowest free n from 2 (names compared ignoring case).
std::string uniqueAIQuadName(const std::vector<WorkspaceGroup>& groups);
// "~/Workspace" when that is a folder under the home folder, else "~".
std::string defaultProjectFolder(const std::filesystem::path& homeDirectory);

} // namespace vantory
