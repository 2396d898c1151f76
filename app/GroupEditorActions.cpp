/*
 * Holds the group editor's logic apart from its widgets: sidebar rows, tab syncing, loading of the
 * application lists, and the actions that create groups. Rows are computed from GroupEditorState
 * and its store each time they are asked for. The creation actions that build a group here add it
 * to the store first and then select it, whereas a capture selects the group its callback returns.
 * GroupEditorServices carries the outside dependencies as callbacks, which GroupEditorAppearance
 * uses to fill the lists when the editor appears.
 */
#include "app/GroupEditorActions.h"

#include "core/LayoutTemplates.h"
#include "core/SlotDescriptions.h"
#include "core/TerminalLaunchPlanner.h"
#include "core/Text.h"

#include <algorithm>
#include <system_error>

namespace vantory {

// ---- Sidebar ----

std::optional<int> wheelKeyNumber(int index) {
    // Indices 0 to 4 become keys 1 to 5; index 5, the sixth group, has no key, and neither has a
    // negative index.
    if (index >= 0 && index < 5) return index + 1;
    return std::nullopt;
}

std::string wheelKeyTooltip(int index) {
    if (auto number = wheelKeyNumber(index)) return "Wheel key " + std::to_string(*number);
    return "Not on the wheel (first five groups only)";
}

std::optional<Uuid> sidebarShownGroupID(const GroupEditorState& state) {
    const auto shown = state.selectedGroup();
    return shown ? std::optional(shown->id) : std::nullopt;
}

// The index must be below the number of groups; it is not checked here. The shown group's id is
// passed in so that a caller building many rows looks it up once, and a summary that is already
// known saves computing it again.
SidebarRowState sidebarRowAt(const GroupEditorState& state, std::size_t index,
                             const std::optional<Uuid>& shownID, std::optional<std::string> summary) {
    const WorkspaceGroup& group = state.store().groups()[index];
    const int i = static_cast<int>(index);
    SidebarRowState row;
    row.id = group.id;
    row.name = group.name;
    row.summary = summary ? std::move(*summary) : slotSummary(group);
    row.keyNumber = wheelKeyNumber(i);
    row.keyTooltip = wheelKeyTooltip(i);
    // No row is marked while another tab is open, even though a group may still be selected
    // underneath.
    row.selected = state.activeTab() == EditorTab::workspaces && shownID == group.id;
    row.live = state.store().activeStickyGroupID() == group.id;
    row.hovered = state.hoveredSidebarGroupID() == group.id;
    row.applyTooltip = "Apply " + group.name + " now";
    return row;
}

std::vector<SidebarRowState> sidebarRows(const GroupEditorState& state) {
    std::vector<SidebarRowState> rows;
    const auto shownID = sidebarShownGroupID(state);
    const std::size_t count = state.store().groups().size();
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(sidebarRowAt(state, i, shownID));
    return rows;
}

void hoverSidebarRow(GroupEditorState& state, const Uuid& id, bool inside) {
    if (inside)
        state.setHoveredSidebarGroupID(id);
    else if (state.hoveredSidebarGroupID() == id)
        state.setHoveredSidebarGroupID(std::nullopt);
}

// ---- The tab mirror ----

EditorTabMirror::EditorTabMirror(GroupEditorState& state) {
    VantoryStore& store = state.store();
    // The two connections keep the store's tab and the editor's tab equal in both directions. Each
    // compares before it writes, which stops a change from bouncing back and forth. Nothing is
    // copied on construction: tabs that already differ stay so until one of them changes. With
    // state as the context object, Qt drops the connections when state is destroyed.
    fromStore_ = QObject::connect(&store, &VantoryStore::changed, &state, [&state](int property) {
        if (property != static_cast<int>(VantoryStore::Property::selectedEditorTab)) return;
        // The signal carries only which property changed, so the value is read from the store
        // here.
        const EditorTab requested = state.store().selectedEditorTab();
        if (requested != state.activeTab()) state.setActiveTab(requested);
    });
    fromState_ = QObject::connect(&state, &GroupEditorState::changed, &state, [&state](int field) {
        if (field != static_cast<int>(GroupEditorState::Field::activeTab)) return;
        VantoryStore& store = state.store();
        if (store.selectedEditorTab() != state.activeTab())
            store.setSelectedEditorTab(state.activeTab());
    });
}

EditorTabMirror::~EditorTabMirror() {
    // The lambdas capture state and not the mirror, so without these calls they would go on
    // syncing after the mirror is gone.
    QObject::disconnect(fromStore_);
    QObject::disconnect(fromState_);
}

// ---- Appearance ----

GroupEditorServices
groupEditorServices(Applications& applications, InstalledApplications& installed,
                    Scheduler& scheduler,
                    std::function<std::pair<std::string, std::string>()> preferredTerminal,
                    std::filesystem::path homeDirectory) {
    // The callbacks and the scheduler pointer refer to the arguments without owning them, so
    // applications, installed and scheduler must outlive the services and every copy of them.
    GroupEditorServices services;
    services.runningApps = [&applications] { return AppCatalog::runningApps(applications); };
    services.installedApps = [&installed] { return AppCatalog::installedApps(installed); };
    services.scheduler = &scheduler;
    services.preferredTerminal = std::move(preferredTerminal);
    services.homeDirectory = std::move(homeDirectory);
    return services;
}

GroupEditorAppearance::GroupEditorAppearance(GroupEditorState& state, GroupEditorServices& services)
    : state_(state), services_(services) {}

// Can run at each appearance: the running applications are read afresh every time, while the
// installed ones are scanned only as long as their list is empty and no scan is under way.
void GroupEditorAppearance::prepareOnAppear() {
    // An existing selection is kept; the first group is chosen only when there is none.
    if (!state_.selectedGroupID()) {
        const auto& groups = state_.store().groups();
        if (!groups.empty()) state_.setSelectedGroupID(groups.front().id);
    }
    if (services_.runningApps) state_.setRunningApps(services_.runningApps());
    if (!state_.installedApps().empty() || !services_.installedApps || *scanRunning_) return;
    // Without a scheduler the scan runs right here and the list is filled before this returns.
    if (!services_.scheduler) {
        state_.setInstalledApps(services_.installedApps());
        return;
    }
    // Reading every desktop entry takes longer than a frame on a full desktop: it runs in the
    // background and the list fills in when it is done.
    *scanRunning_ = true;
    // The running flag is shared with the callback, so it can be cleared even if this object is
    // gone by then. The state is held by plain reference and touched only after the alive check,
    // which is why it must live at least as long as this object.
    runInBackground(*services_.scheduler, services_.installedApps,
                    [alive = std::weak_ptr<int>(alive_), running = scanRunning_,
                     &state = state_](std::vector<CatalogApp> apps) {
                        *running = false;
                        if (!alive.lock()) return;
                        // A list filled in the meantime is kept rather than overwritten.
                        if (state.installedApps().empty()) state.setInstalledApps(std::move(apps));
                    });
}

// ---- Creation actions ----

void captureOpenWindows(GroupEditorState& state) {
    // Without a callback nothing happens, and a capture that returns no group leaves the selection
    // as it was.
    auto& capture = state.store().onCaptureCurrentLayout;
    if (!capture) return;
    if (auto group = capture()) state.selectGroup(*group);
}

// Builds the group without adding it to the store. Its number follows the count of groups and not
// their names: with three groups it becomes "Workspace 4".
WorkspaceGroup newStarterGroup(int existingCount) {
    // Frames and applications are matched by index, so the template has to supply at least three
    // rectangles, in the order in which the applications should fill them.
    const auto frames = rects(LayoutTemplate::mainPlusTwo);
    const std::pair<const char*, const char*> apps[] = {{"com.apple.Safari", "Web Browser"},
                                                        {"com.apple.Notes", "Text Editor"},
                                                        {"com.apple.finder", "Files"}};
    WorkspaceGroup group;
    group.id = Uuid::random();
    group.name = "Workspace " + std::to_string(existingCount + 1);
    group.symbolName = "square.grid.2x2.fill";
    group.accentHex = "#0A84FF";
    group.isSticky = true;
    group.gap = 8;
    group.outerPadding = 8;
    for (std::size_t i = 0; i < 3; ++i) {
        LayoutSlot slot;
        slot.id = Uuid::random();
        slot.bundleID = apps[i].first;
        slot.appName = apps[i].second;
        slot.rect = frames.at(i);
        slot.minWidth = 360;
        slot.minHeight = 260;
        group.slots.push_back(std::move(slot));
    }
    // Comes after the loop because the summary is made from the group as filled.
    group.subtitle = slotSummary(group);
    return group;
}

void createGroup(GroupEditorState& state) {
    const auto group = newStarterGroup(static_cast<int>(state.store().groups().size()));
    // The group has to be in the store before it is selected, since the sidebar builds its rows
    // from the store's groups.
    state.store().addGroup(group);
    state.selectGroup(group);
}

// Compares names ignoring case and takes the first free number from 2 up. With "ai quad" and "AI
// Quad 2" present the answer is "AI Quad 3". The loop ends because a finite list cannot hold every
// number.
std::string uniqueAIQuadName(const std::vector<WorkspaceGroup>& groups) {
    const auto taken = [&groups](const std::string& name) {
        const auto folded = text::caseFolded(name);
        return std::any_of(groups.begin(), groups.end(), [&folded](const WorkspaceGroup& g) {
            return text::caseFolded(g.name) == folded;
        });
    };
    std::string name = "AI Quad";
    for (int n = 2; taken(name); ++n)
        name = "AI Quad " + std::to_string(n);
    return name;
}

std::string defaultProjectFolder(const std::filesystem::path& homeDirectory) {
    std::error_code ec;
    // The error code overload does not throw: a folder that is absent or cannot be checked gives
    // "~". The check uses the real home path, while the result keeps the tilde unexpanded.
    return std::filesystem::is_directory(homeDirectory / "Workspace", ec) ? "~/Workspace" : "~";
}

void createAIQuad(GroupEditorState& state, const GroupEditorServices& services) {
    // The pair holds the terminal's bundle identifier and then its name; Apple's Terminal stands
    // in when no preference callback was supplied.
    const auto terminal =
        services.preferredTerminal
            ? services.preferredTerminal()
            : std::pair<std::string, std::string>{"com.apple.Terminal", "Terminal"};
    const auto name = uniqueAIQuadName(state.store().groups());
    const auto folder = defaultProjectFolder(services.homeDirectory);
    const auto group =
        TerminalLaunchPlanner::aiQuadGroup(name, terminal.first, terminal.second, folder);
    state.store().addGroup(group);
    state.selectGroup(group);
}

} // namespace vantory
