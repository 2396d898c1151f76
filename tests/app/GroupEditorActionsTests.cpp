// The Studio's rules around its kept state: which group is shown, the sidebar rows, the tab
// mirror, the work on appearance and the three ways of adding a workspace.

#include "app/GroupEditorActions.h"

#include "core/LayoutTemplates.h"
#include "core/SlotDescriptions.h"
#include "tests/app/StudioEditorTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using testing::StudioStoreFixture;

// The unqualified store, scheduler, root, setGroups and workspacesFile in the tests come from the
// support header, not from this class. gtest builds a new fixture object for each TEST_F, so a
// test sets up the groups it needs itself.
class GroupEditorActionsTest : public ::testing::Test, public StudioStoreFixture {};

// Two answers are kept apart here: selectedGroupID() gives the id as it was set, while
// selectedGroup() resolves it against the store and falls back to the first group. With a deleted
// id the first still returns that id and the second returns A.
TEST_F(GroupEditorActionsTest, SelectionRuleFallsBackToTheFirstGroupAndKeepsTheId) {
    const auto groups = setGroups({"A", "B", "C"});
    const Uuid gone = Uuid::random();
    struct Case {
        const char* what;
        std::optional<Uuid> id;
        EditorTab tab;
        // Needs a value in every case, because the loop dereferences it without a check.
        std::optional<std::string> shown;  // the selected group's name
        // Empty for the Trigger tab: B stays the selected group there, yet no sidebar row looks
        // selected.
        std::optional<std::string> rowLit; // the row that looks selected
    };
    const Case cases[] = {
        {"no id", std::nullopt, EditorTab::workspaces, "A", "A"},
        {"third", groups[2].id, EditorTab::workspaces, "C", "C"},
        {"deleted elsewhere", gone, EditorTab::workspaces, "A", "A"},
        {"on the Trigger tab", groups[1].id, EditorTab::settings, "B", std::nullopt},
    };
    for (const auto& c : cases) {
        GroupEditorState state(*store, c.tab, c.id);
        // The "no id" case skips the setter, so the id read next is the constructor's own choice,
        // groups[0].id.
        if (c.id) state.setSelectedGroupID(c.id); // an explicit id, also one that is gone
        EXPECT_EQ(state.selectedGroupID(), c.id ? c.id : std::optional(groups[0].id)) << c.what;
        ASSERT_TRUE(state.selectedGroup()) << c.what;
        EXPECT_EQ(state.selectedGroup()->name, *c.shown) << c.what;
        std::optional<std::string> lit;
        for (const auto& row : sidebarRows(state))
            if (row.selected) lit = row.name;
        EXPECT_EQ(lit, c.rowLit) << c.what;
    }

    // With no groups there is nothing to fall back to, so the id, the group and the rows are all
    // empty.
    store->setGroups({});
    GroupEditorState empty(*store, EditorTab::workspaces);
    EXPECT_FALSE(empty.selectedGroupID());
    EXPECT_FALSE(empty.selectedGroup());
    EXPECT_TRUE(sidebarRows(empty).empty());
}

// Seven groups put two beyond the five that have a wheel key, so both sides of the limit are seen.
TEST_F(GroupEditorActionsTest, SevenGroupsGetKeyNumbersAndTooltipsForTheFirstFiveOnly) {
    setGroups({"One", "Two", "Three", "Four", "Five", "Six", "Seven"});
    GroupEditorState state(*store, EditorTab::workspaces);
    const auto rows = sidebarRows(state);
    ASSERT_EQ(rows.size(), 7u);
    const std::optional<int> keys[] = {1, 2, 3, 4, 5, std::nullopt, std::nullopt};
    const char* tips[] = {"Wheel key 1",
                          "Wheel key 2",
                          "Wheel key 3",
                          "Wheel key 4",
                          "Wheel key 5",
                          "Not on the wheel (first five groups only)",
                          "Not on the wheel (first five groups only)"};
    // Index 4 ("Five") is the last with a key, since the key is the index plus one up to 5.
    // Indexes 5 and 6 lose the key and get the other tooltip, but they remain rows with an apply
    // tooltip of their own.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].keyNumber, keys[i]) << i;
        EXPECT_EQ(rows[i].keyTooltip, tips[i]) << i;
        EXPECT_EQ(rows[i].applyTooltip, "Apply " + rows[i].name + " now");
    }
    // The summary is generated from the slots, not the stored (empty) subtitle.
    EXPECT_EQ(rows[0].summary, slotSummary(store->groups()[0]));
    // The equality above would also hold between two empty strings, so the text is checked for
    // content separately.
    EXPECT_FALSE(rows[0].summary.empty());
}

TEST_F(GroupEditorActionsTest, LiveDotAndApplyButtonFollowTheStoreAndThePointer) {
    const auto groups = setGroups({"A", "B", "C"});
    GroupEditorState state(*store, EditorTab::workspaces, groups[0].id);
    // A is selected, B hovered and C live, one state for each row, so a mix-up between the three
    // would show in the checks below.
    store->setActiveStickyGroupID(groups[2].id);
    hoverSidebarRow(state, groups[1].id, true);
    auto rows = sidebarRows(state);
    EXPECT_TRUE(rows[2].live);
    EXPECT_FALSE(rows[0].live);
    // Selected and hovered rows offer their apply button; the others keep it hidden.
    EXPECT_TRUE(rows[0].applyShown());
    EXPECT_TRUE(rows[1].applyShown());
    EXPECT_FALSE(rows[2].applyShown());

    store->setActiveStickyGroupID(std::nullopt);
    // The rows are a snapshot, so they have to be asked for again after the store changes; the
    // earlier vector would still show C as live.
    EXPECT_FALSE(sidebarRows(state)[2].live);

    // B's entry handled before A's exit leaves B hovered; B's own exit clears it.
    hoverSidebarRow(state, groups[0].id, true);
    hoverSidebarRow(state, groups[1].id, true);
    // The exit names A while B is the hovered group, so it has to be ignored; clearing on any exit
    // would take the apply button from the row the pointer is on.
    hoverSidebarRow(state, groups[0].id, false);
    EXPECT_EQ(state.hoveredSidebarGroupID(), groups[1].id);
    hoverSidebarRow(state, groups[1].id, false);
    EXPECT_FALSE(state.hoveredSidebarGroupID());
}

// The mirror links two sides that each announce changes, so a write to one could echo back from
// the other. Writing only on a difference ends that after one write per side, and the exact counts
// below prove it.
TEST_F(GroupEditorActionsTest, TabMirrorWritesEachSideOnlyWhenItDiffers) {
    setGroups({"A"});
    // Both sides start on the same tab, so the first step is the first difference the mirror sees.
    store->setSelectedEditorTab(EditorTab::settings);
    GroupEditorState state(*store, EditorTab::settings);
    EditorTabMirror mirror(state);
    int storeWrites = 0, stateWrites = 0;
    // willChange carries the property as an int, so other properties that change are filtered out
    // here and do not disturb the count.
    QObject::connect(store.get(), &VantoryStore::willChange, [&](int p) {
        if (p == int(VantoryStore::Property::selectedEditorTab)) ++storeWrites;
    });
    QObject::connect(&state, &GroupEditorState::willChange, [&](int f) {
        if (f == int(GroupEditorState::Field::activeTab)) ++stateWrites;
    });
    struct Step {
        const char* what;
        // Picks the side that is written directly; the other side has to follow through the
        // mirror.
        bool fromStore;
        EditorTab tab;
        // Running totals since the signals were connected, not writes per step. The repeated
        // request expects 1 and 1 again, which means that neither side was written.
        int storeWrites;
        int stateWrites;
    };
    const Step steps[] = {
        {"open the Workspaces tab from elsewhere", true, EditorTab::workspaces, 1, 1},
        {"the same request again", true, EditorTab::workspaces, 1, 1},
        {"the sidebar switch to Trigger", false, EditorTab::settings, 2, 2},
        {"the switch to the tab shown", false, EditorTab::settings, 2, 2},
    };
    for (const auto& s : steps) {
        if (s.fromStore)
            store->setSelectedEditorTab(s.tab);
        else
            state.setActiveTab(s.tab);
        EXPECT_EQ(state.activeTab(), s.tab) << s.what;
        EXPECT_EQ(store->selectedEditorTab(), s.tab) << s.what;
        EXPECT_EQ(storeWrites, s.storeWrites) << s.what;
        EXPECT_EQ(stateWrites, s.stateWrites) << s.what;
    }
}

// The two sides differ when the mirror is made, and both keep their tab. The mirror reacts to
// changes from then on; it does not settle a difference that was there before.
TEST_F(GroupEditorActionsTest, TabMirrorWritesNothingWhenMade) {
    store->setSelectedEditorTab(EditorTab::workspaces);
    GroupEditorState state(*store, EditorTab::settings);
    EditorTabMirror mirror(state);
    EXPECT_EQ(store->selectedEditorTab(), EditorTab::workspaces);
    EXPECT_EQ(state.activeTab(), EditorTab::settings);
}

// Counts the calls to each catalog and holds what the installed scan returns, so a test can change
// the result between two appearances.
struct CatalogCalls {
    int running = 0;
    int installed = 0;
    std::vector<CatalogApp> installedResult{{"org.example.Code", "Code"}};
};

// The services capture calls by reference, so the CatalogCalls object has to outlive them and
// whatever scan they start. A null scheduler means that the installed scan is done within the call
// that asks for it.
GroupEditorServices catalogServices(CatalogCalls& calls, Scheduler* scheduler) {
    GroupEditorServices services;
    services.runningApps = [&calls] {
        ++calls.running;
        // The identifier carries the call number: the first listing gives org.example.Run1, the
        // second org.example.Run2. A check on it tells which listing the state holds.
        return std::vector<CatalogApp>{{"org.example.Run" + std::to_string(calls.running), "R"}};
    };
    services.installedApps = [&calls] {
        ++calls.installed;
        return calls.installedResult;
    };
    services.scheduler = scheduler;
    return services;
}

TEST_F(GroupEditorActionsTest, PrepareOnAppearFillsTheSelectionAndListsTheApplications) {
    // Both ways of scanning must end in the same state, so one body runs for each, with new
    // groups, counters and appearance.
    for (bool inBackground : {false, true}) {
        const auto groups = setGroups({"A", "B"});
        CatalogCalls calls;
        auto services = catalogServices(calls, inBackground ? &scheduler : nullptr);
        GroupEditorState state(*store, EditorTab::workspaces);
        // The constructor has already chosen the first group. Clearing the id gives
        // prepareOnAppear() something to fill in.
        state.setSelectedGroupID(std::nullopt);
        GroupEditorAppearance appearance(state, services);

        appearance.prepareOnAppear();
        scheduler.runUntilIdle();
        EXPECT_EQ(state.selectedGroupID(), groups[0].id);
        EXPECT_EQ(state.runningApps().front().bundleID, "org.example.Run1");
        EXPECT_EQ(state.installedApps(), calls.installedResult);

        // A stale id is kept; running apps are listed again; the installed scan is not repeated.
        const Uuid gone = Uuid::random();
        // The id is set but belongs to no group. prepareOnAppear() fills in a missing id and
        // leaves this one, since selectedGroup() falls back to the first group anyway.
        state.setSelectedGroupID(gone);
        appearance.prepareOnAppear();
        scheduler.runUntilIdle();
        EXPECT_EQ(state.selectedGroupID(), gone);
        EXPECT_EQ(calls.running, 2);
        // Still 1 after two appearances, because the state already holds a list that is not empty.
        EXPECT_EQ(calls.installed, 1) << inBackground;

        // A scan that found nothing runs again at the next appearance.
        state.setInstalledApps({});
        // The state's list was just emptied, as a scan without results would leave it, and that
        // emptiness is what lets a new scan start. The result is emptied too, so the repeated scan
        // again finds nothing.
        calls.installedResult.clear();
        appearance.prepareOnAppear();
        scheduler.runUntilIdle();
        EXPECT_EQ(calls.installed, 2);
    }
}

TEST_F(GroupEditorActionsTest, BackgroundScanFillsInLaterAndIsNotStartedTwice) {
    // A scheduler whose background work waits until the test lets it finish.
    struct HeldScheduler : ManualScheduler {
        // Each entry is a job in two stages: calling it does the work and returns a second
        // function, which delivers the result.
        std::vector<std::function<std::function<void()>()>> held;
        void background(std::function<std::function<void()>()> work) override {
            held.push_back(std::move(work));
        }
    } held;
    setGroups({"A"});
    CatalogCalls calls;
    auto services = catalogServices(calls, &held);
    GroupEditorState state(*store, EditorTab::workspaces);
    GroupEditorAppearance appearance(state, services);
    appearance.prepareOnAppear();
    appearance.prepareOnAppear();
    // The list in the state is still empty at the second appearance, so the list alone would allow
    // another scan; the scan under way is what holds it back.
    ASSERT_EQ(held.held.size(), 1u);
    EXPECT_TRUE(appearance.scanRunning());
    EXPECT_TRUE(state.installedApps().empty());
    // The first call scans and hands back the step that fills the state. The test runs that step
    // itself, in place of a scheduler that would bring it to the main thread.
    auto done = held.held.front()();
    done();
    EXPECT_EQ(state.installedApps(), calls.installedResult);
    EXPECT_FALSE(appearance.scanRunning());
}

// The number is the count of groups plus one: no groups give "Workspace 1", two groups give
// "Workspace 3" even though one already has that name.
TEST_F(GroupEditorActionsTest, NewGroupIsTheStarterWorkspaceNamedAfterTheCount) {
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "Workspace 1"},
        // No check against names: two groups may share one.
        {{"Anything", "Workspace 3"}, "Workspace 3"},
    };
    for (const auto& c : cases) {
        setGroups(c.existing);
        // The Trigger tab and slot 2 are chosen so that the move to the Workspaces tab and slot 0
        // can be seen.
        GroupEditorState state(*store, EditorTab::settings);
        state.setSelectedSlotIndex(2);
        createGroup(state);
        const auto& groups = store->groups();
        ASSERT_EQ(groups.size(), c.existing.size() + 1);
        const auto& g = groups.back();
        EXPECT_EQ(g.name, c.expected);
        EXPECT_EQ(g.symbolName, "square.grid.2x2.fill");
        EXPECT_EQ(g.accentHex, "#0A84FF");
        EXPECT_TRUE(g.isSticky);
        EXPECT_EQ(g.gap, 8);
        EXPECT_EQ(g.outerPadding, 8);
        // Asserted, not expected, because the loop below indexes three slots.
        ASSERT_EQ(g.slots.size(), 3u);
        const char* apps[] = {"Web Browser", "Text Editor", "Files"};
        const char* ids[] = {"com.apple.Safari", "com.apple.Notes", "com.apple.finder"};
        // The slots take the template's frames in the template's own order, so the first
        // application gets its first frame.
        const auto frames = rects(LayoutTemplate::mainPlusTwo);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(g.slots[i].appName, apps[i]);
            EXPECT_EQ(g.slots[i].bundleID, ids[i]);
            EXPECT_EQ(g.slots[i].rect, frames[i]);
            EXPECT_EQ(g.slots[i].minWidth, 360);
            EXPECT_EQ(g.slots[i].minHeight, 260);
            // One check covers six optional fields: the chain is false only when none of them is
            // set, so the starter slots carry no leftover command, folder, address or profile.
            EXPECT_FALSE(g.slots[i].preferredWindowTitle || g.slots[i].workingDirectory ||
                         g.slots[i].startupCommand || g.slots[i].startupURL ||
                         g.slots[i].browserProfileDirectory || g.slots[i].browserProfileName);
        }
        EXPECT_EQ(g.subtitle, slotSummary(g));
        EXPECT_FALSE(g.subtitle.empty());
        // Selected, with its first slot, on the Workspaces tab, and saved.
        EXPECT_EQ(state.selectedGroupID(), g.id);
        EXPECT_EQ(state.selectedSlotIndex(), 0);
        EXPECT_EQ(state.activeTab(), EditorTab::workspaces);
        // The file is searched for the id, because a name proves nothing when two groups share it,
        // as in the second case.
        EXPECT_NE(workspacesFile().find(g.id.toString()), std::string::npos);
    }
}

// The plain name counts as number one, and numbering goes on from 2 to the first gap. With "AI
// QUAD", "ai quad 2" and "Ai Quad 4" taken, the plain name and 2 are in use whatever their case,
// so the answer is "AI Quad 3". "AI Quad 1" is a different name and does not block the plain one.
TEST_F(GroupEditorActionsTest, AIQuadNameTakesTheLowestFreeNumber) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "AI Quad"},
        {{"Deep Work"}, "AI Quad"},
        {{"ai quad"}, "AI Quad 2"},
        {{"AI Quad", "AI Quad 2"}, "AI Quad 3"},
        {{"AI Quad", "AI Quad 3"}, "AI Quad 2"},
        {{"AI Quad 1"}, "AI Quad"},
        // Whole names only, untrimmed.
        {{"AI Quad "}, "AI Quad"},
        {{"AI QUAD", "ai quad 2", "Ai Quad 4"}, "AI Quad 3"},
    };
    for (const auto& c : cases) {
        // The function looks at the list it is given, so these groups need not go into the store.
        std::vector<WorkspaceGroup> groups;
        for (const auto& n : c.names)
            groups.push_back(group(n));
        EXPECT_EQ(uniqueAIQuadName(groups), c.expected) << ::testing::PrintToString(c.names);
    }
}

TEST_F(GroupEditorActionsTest, ProjectFolderIsTheWorkspaceFolderOnlyWhenItIsAFolder) {
    const fs::path home = root / "home";
    fs::create_directories(home);
    EXPECT_EQ(defaultProjectFolder(home), "~");
    // The stream is a temporary that closes at the end of this statement, so the file exists with
    // its content before the next check. A plain file of the right name must not count as the
    // folder.
    std::ofstream(home / "Workspace") << "a file";
    EXPECT_EQ(defaultProjectFolder(home), "~");
    fs::remove(home / "Workspace");
    fs::create_directory(home / "Workspace");
    // The folder comes back in its short form with the tilde, not as the path below the test's
    // root.
    EXPECT_EQ(defaultProjectFolder(home), "~/Workspace");
    // A home that does not exist gives the same fallback and must not throw.
    EXPECT_EQ(defaultProjectFolder(root / "missing"), "~");
}

TEST_F(GroupEditorActionsTest, AIQuadAddsFourTerminalsInTheProjectFolderAndSelectsThem) {
    // The existing group takes the plain name, so the new one has to become "AI Quad 2".
    setGroups({"AI Quad"});
    GroupEditorServices services;
    services.homeDirectory = root / "home";
    // Without this folder the slots would get "~" as their working directory.
    fs::create_directories(services.homeDirectory / "Workspace");
    // The identifier comes first and the name second; swapped, both would end in the wrong field
    // of every slot.
    services.preferredTerminal = [] {
        return std::pair<std::string, std::string>{"dev.warp.Warp-Stable", "Warp"};
    };
    GroupEditorState state(*store, EditorTab::settings);
    createAIQuad(state, services);
    const auto& g = store->groups().back();
    EXPECT_EQ(g.name, "AI Quad 2");
    EXPECT_EQ(g.symbolName, "terminal.fill");
    ASSERT_EQ(g.slots.size(), 4u);
    // Slot i starts commands[i], so the order of this list is part of what is checked.
    const char* commands[] = {"agy", "claude", "codex", "chatgpt"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g.slots[i].bundleID, "dev.warp.Warp-Stable");
        EXPECT_EQ(g.slots[i].appName, "Warp");
        EXPECT_EQ(g.slots[i].workingDirectory, "~/Workspace");
        EXPECT_EQ(g.slots[i].startupCommand, commands[i]);
    }
    EXPECT_EQ(state.selectedGroupID(), g.id);
    EXPECT_EQ(state.activeTab(), EditorTab::workspaces);
}

TEST_F(GroupEditorActionsTest, CaptureSelectsWhatTheCaptureAddedAndNothingElse) {
    setGroups({"A", "B"});
    // A copy, so that it still shows the old groups after the store has changed.
    const auto before = store->groups();
    GroupEditorState state(*store, EditorTab::settings, before[1].id);
    // Second group, second slot and Trigger tab all differ from what a successful capture selects,
    // so a reset by the two failed captures would be noticed.
    state.setSelectedSlotIndex(1);

    // No capture request, or one that finds no windows: nothing changes, the Trigger tab stays.
    captureOpenWindows(state);
    int calls = 0;
    store->onCaptureCurrentLayout = [&]() -> std::optional<WorkspaceGroup> {
        ++calls;
        return std::nullopt;
    };
    captureOpenWindows(state);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(store->groups(), before);
    EXPECT_EQ(state.selectedGroupID(), before[1].id);
    EXPECT_EQ(state.selectedSlotIndex(), 1);
    EXPECT_EQ(state.activeTab(), EditorTab::settings);

    // Windows captured: the owner added the group; the Studio selects it without adding it again.
    store->onCaptureCurrentLayout = [&]() -> std::optional<WorkspaceGroup> {
        ++calls;
        // The group goes into the store here and a copy with the same id is returned. The Studio
        // needs just that id to select it.
        auto captured = group("Workspace 3", 3);
        store->addGroup(captured);
        return captured;
    };
    captureOpenWindows(state);
    EXPECT_EQ(calls, 2);
    // Two groups were there and the callback added one. A fourth would mean that the Studio had
    // added the returned copy as well.
    ASSERT_EQ(store->groups().size(), 3u);
    EXPECT_EQ(state.selectedGroupID(), store->groups().back().id);
    EXPECT_EQ(state.selectedSlotIndex(), 0);
    EXPECT_EQ(state.activeTab(), EditorTab::workspaces);
}

} // namespace
} // namespace vantory
