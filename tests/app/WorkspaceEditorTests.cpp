// Editing a workspace through the Studio: every edit works on the stored group at the moment of
// the change, moves the view state as the pane expects, and reaches the workspaces file.

#include "app/WorkspaceEditor.h"

#include "SessionTestSupport.h"
#include "core/SlotDescriptions.h"
#include "core/WorkspaceJson.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedBrowserData.h"
#include "sim/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vantory;
using namespace vantory::testing;
namespace fs = std::filesystem;

namespace {

// Builds a slot with a fresh random id. The rectangle is in fractions of the layout area, so
// {0.58, 0, 0.42, 0.5} is the upper half of the right 42 percent. Tests that don't care about the
// application get the terminal.
LayoutSlot slot(NormalizedRect r, std::string bundleID = "com.apple.Terminal",
                std::string name = "Terminal") {
    LayoutSlot s;
    s.id = Uuid::random();
    s.bundleID = std::move(bundleID);
    s.appName = std::move(name);
    s.rect = r;
    s.minWidth = 100;
    s.minHeight = 100;
    return s;
}

// The subtitle is set to a text that slotSummary would not produce, so a test can tell an edit
// that rebuilds the subtitle from one that leaves it alone. Gap and padding start at different
// values, 8 and 12, which makes it visible when one setter brings both to the same number.
WorkspaceGroup group(std::string name, std::vector<LayoutSlot> slots) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = std::move(name);
    g.subtitle = "stale";
    g.symbolName = "square";
    g.accentHex = "#0A84FF";
    g.slots = std::move(slots);
    g.gap = 8;
    g.outerPadding = 12;
    return g;
}

// A main column of 0.58 with two halves stacked in the remaining 0.42. The tests address the slots
// by position: 0 is the terminal, 1 the browser, 2 the file manager.
WorkspaceGroup threeSlots(std::string name) {
    return group(std::move(name),
                 {slot({0, 0, 0.58, 1}), slot({0.58, 0, 0.42, 0.5}, "com.google.Chrome", "Chrome"),
                  slot({0.58, 0.5, 0.42, 0.5}, "com.apple.finder", "Files")});
}

// Every test gets its own store, workspaces file and simulated desktop, so no edit carries over
// from one test to the next. The tests drive the editor, then compare the group in the store, the
// view state and the file.
class WorkspaceEditorTest : public ::testing::Test {
protected:
    // The order matters: first() is "Code" with three slots, and groups()[1] is "Write" with one.
    // Emptying the list beforehand keeps these positions fixed.
    WorkspaceEditorTest() {
        store.setGroups({}); // no built-in workspaces
        store.addGroup(threeSlots("Code"));
        store.addGroup(group("Write", {slot({0, 0, 1, 1}, "com.apple.Notes", "Notes")}));
    }

    // Looks the group up anew at each call, so it shows the latest edit. Tests that need the
    // earlier state copy it with auto. After a deletion it means the next group, and it must not
    // be called once the list is empty.
    const WorkspaceGroup& first() const { return store.groups().front(); }
    Uuid firstID() const { return first().id; }

    // The groups as the workspaces file holds them now.
    std::vector<WorkspaceGroup> onDisk() const {
        // Reads the real file under the temporary folder, not the store's memory. Content that
        // does not decode comes back as an empty list, the same result as a file holding no
        // groups.
        std::ifstream in(temp.path() / "Vantory" / "workspaces.json");
        std::stringstream s;
        s << in.rdbuf();
        auto decoded = decodeWorkspaces(s.str());
        return decoded ? *decoded : std::vector<WorkspaceGroup>{};
    }

    // Members are built from top to bottom and destroyed in reverse, and each one takes references
    // to those above it: the desktop needs the scheduler, the store needs both and the folder, the
    // state needs the store, the editor needs the state. Keep this order.
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    SimulatedBrowserData chooser;
    TempFolder temp;
    VantoryStore store{VantoryStoreEnvironment{scheduler, desktop, desktop, temp.path(), {}, {}}};
    GroupEditorState state{store, EditorTab::workspaces};
    // The home folder is a fixed text and the folder test accepts just /home/ann/src, so the
    // results do not depend on the machine running the tests.
    WorkspaceEditor editor{state,
                           {desktop, chooser, scheduler, "/home/ann",
                            [](const std::string& p) { return p == "/home/ann/src"; }}};
};

TEST_F(WorkspaceEditorTest, EditsChangeTheStoredGroupAndReachTheFile) {
    const auto id = firstID();
    // A name is stored exactly as typed, outer spaces included, while the slot texts below are
    // trimmed.
    editor.renameGroup(id, "  Code ");
    EXPECT_EQ(first().name, "  Code ");
    EXPECT_EQ(first().subtitle, "stale"); // a rename leaves the subtitle

    editor.setSlotText(id, 0, WorkspaceEditor::SlotText::startupCommand, "npm run dev ");
    editor.setSlotText(id, 0, WorkspaceEditor::SlotText::workingDirectory, "  ~/My Projects ");
    editor.setSlotText(id, 1, WorkspaceEditor::SlotText::startupURL, "notion.so");
    EXPECT_EQ(first().slots[0].startupCommand, "npm run dev");
    EXPECT_EQ(first().slots[0].workingDirectory, "~/My Projects");
    EXPECT_EQ(first().slots[1].startupURL, "notion.so");
    EXPECT_EQ(first().subtitle, slotSummary(first()));
    // A text of spaces alone is trimmed to nothing and clears the field to nullopt instead of
    // storing an empty string.
    editor.setSlotText(id, 0, WorkspaceEditor::SlotText::workingDirectory, "   ");
    EXPECT_EQ(first().slots[0].workingDirectory, std::nullopt);

    editor.setBrowserProfile(id, 1, BrowserProfileInfo{"Profile 1", "Work", std::nullopt});
    EXPECT_EQ(first().slots[1].browserProfileDirectory, "Profile 1");
    EXPECT_EQ(first().slots[1].browserProfileName, "Work");

    // The scheduler has not been advanced since the edits, so the file has to be written within
    // the editor calls themselves.
    const auto disk = onDisk();
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk[0], first());
}

// A change that arrives after the group was deleted, or after a re-tile, never writes back an
// older copy: the deletion stands and the re-tile is kept.
TEST_F(WorkspaceEditorTest, EditsNeverRestoreAnOlderCopy) {
    const auto id = firstID();
    // A copy with the same id, so upsertGroup replaces the stored group behind the editor's back.
    // Had the editor kept the earlier group, the rename below would bring back the width 0.58 in
    // place of 0.5.
    auto retiled = first();
    retiled.slots[0].rect = {0, 0, 0.5, 1};
    retiled.slots[1].rect = {0.5, 0, 0.5, 0.5};
    retiled.slots[2].rect = {0.5, 0.5, 0.5, 0.5};
    store.upsertGroup(retiled);

    editor.renameGroup(id, "Renamed");
    EXPECT_EQ(first().name, "Renamed");
    EXPECT_EQ(first().slots[0].rect, (NormalizedRect{0, 0, 0.5, 1}));

    store.deleteGroup(id);
    // From here on the id belongs to no stored group. Each call below must leave both the list and
    // the file as they are, whichever kind of edit it is.
    const auto before = store.groups();
    editor.renameGroup(id, "Back again");
    editor.adjustMainSplit(id, 0.4);
    editor.applyTemplateAction(LayoutTemplate::commandQuad, id);
    editor.setSlotText(id, 0, WorkspaceEditor::SlotText::startupCommand, "ls");
    editor.setSticky(id, true);
    editor.setSpacing(id, 4);
    editor.setAccent(id, "#30D158");
    editor.setWindowTitle(id, 0, "x");
    editor.pickProfile(id, std::nullopt);
    editor.browseFolder(id, 0, std::nullopt);
    // Opened by hand so that the last check shows assignApp closing the picker even when there is
    // no group left to change.
    state.setShowAppPicker(true);
    editor.assignApp(id, "com.google.Chrome", "Chrome");
    EXPECT_EQ(store.groups(), before);
    EXPECT_EQ(onDisk(), before);
    EXPECT_FALSE(state.showAppPicker());
}

TEST_F(WorkspaceEditorTest, SlotUpdateDropsAndApplicationPickClamps) {
    const auto id = firstID();
    const auto before = first();
    // updateSlot reports false when it drops a change: for a negative index, for 3 (one past the
    // last of three slots) and for an unknown id. Unlike assignApp below, it does not clamp.
    EXPECT_FALSE(editor.updateSlot(id, -1, [](LayoutSlot& s) { s.appName = "x"; }));
    EXPECT_FALSE(editor.updateSlot(id, 3, [](LayoutSlot& s) { s.appName = "x"; }));
    EXPECT_FALSE(editor.updateSlot(Uuid::random(), 0, [](LayoutSlot& s) { s.appName = "x"; }));
    EXPECT_EQ(first(), before);

    const struct {
        int selected;
        std::size_t changed;
    } table[] = {{7, 2}, {-4, 0}, {1, 1}};
    // The selection is clamped to the slots 0 to 2, so 7 changes slot 2 and -4 changes slot 0. The
    // selected number is part of the picked id, which keeps one round from passing on what an
    // earlier round stored.
    for (const auto& c : table) {
        state.setSelectedSlotIndex(c.selected);
        state.setShowAppPicker(true);
        editor.assignApp(id, "org.example.Pick" + std::to_string(c.selected), "Pick");
        EXPECT_EQ(first().slots[c.changed].bundleID,
                  "org.example.Pick" + std::to_string(c.selected));
        EXPECT_EQ(first().slots[c.changed].appName, "Pick");
        EXPECT_FALSE(state.showAppPicker());
    }
    EXPECT_EQ(first().subtitle, slotSummary(first()));

    // Changing the application keeps the folder and command for when it comes back.
    editor.setSlotText(id, 0, WorkspaceEditor::SlotText::startupCommand, "claude");
    state.setSelectedSlotIndex(0);
    editor.assignApp(id, "com.apple.Safari", "Web Browser");
    editor.assignApp(id, "com.apple.Terminal", "Terminal");
    EXPECT_EQ(first().slots[0].startupCommand, "claude");

    // A group without slots only closes the picker.
    auto empty = group("Empty", {});
    store.addGroup(empty);
    state.setShowAppPicker(true);
    editor.assignApp(empty.id, "a", "b");
    EXPECT_TRUE(store.groups().back().slots.empty());
    EXPECT_FALSE(state.showAppPicker());
}

TEST_F(WorkspaceEditorTest, SelectionPickerAndDelete) {
    desktop.addApplication({"com.google.Chrome", "Chrome"});
    desktop.addApplication({"org.gnome.Terminal", "Terminal"});
    const auto id = firstID();

    // Another tile selects; the selected one opens the picker afresh.
    state.setAppSearchText("old");
    // The first argument is the tile clicked, the second the one selected until then. Different
    // numbers move the selection; equal ones, as in the next call, open the picker with an empty
    // search and a fresh list of running applications.
    editor.selectSlot(2, 0);
    EXPECT_EQ(state.selectedSlotIndex(), 2);
    EXPECT_FALSE(state.showAppPicker());
    editor.selectSlot(2, 2);
    EXPECT_TRUE(state.showAppPicker());
    EXPECT_EQ(state.appSearchText(), "");
    EXPECT_EQ(state.runningApps().size(), 2u);
    EXPECT_EQ(state.selectedSlotIndex(), 2);

    state.setShowAppPicker(false);
    state.setAppSearchText("x");
    // Unlike a click on another tile, this selects the slot and opens the picker in one step.
    editor.changeSlotApp(1);
    EXPECT_EQ(state.selectedSlotIndex(), 1);
    EXPECT_TRUE(state.showAppPicker());
    EXPECT_EQ(state.appSearchText(), "");

    // The template resets the selection to the first slot.
    editor.applyTemplateAction(LayoutTemplate::commandQuad, id);
    EXPECT_EQ(state.selectedSlotIndex(), 0);
    EXPECT_EQ(first().slots.size(), 4u);

    // Deleting the first of two selects the other and its first slot.
    state.setSelectedSlotIndex(3);
    // Taken before the deletion, which moves the second group to the front.
    const auto other = store.groups()[1].id;
    editor.deleteSelectedGroup(id);
    EXPECT_EQ(state.selectedGroupID(), other);
    EXPECT_EQ(state.selectedSlotIndex(), 0);
    editor.deleteSelectedGroup(other);
    EXPECT_EQ(state.selectedGroupID(), std::nullopt);
    EXPECT_TRUE(onDisk().empty());
}

TEST_F(WorkspaceEditorTest, MainSplitIsStoredAtEveryChange) {
    const auto id = firstID();
    // The requested 0.9 is limited to 0.72, and the limited width is what reaches both the store
    // and the file.
    editor.adjustMainSplit(id, 0.9);
    EXPECT_DOUBLE_EQ(first().slots[0].rect.width, 0.72);
    EXPECT_DOUBLE_EQ(onDisk()[0].slots[0].rect.width, 0.72);

    // Unchanged groups are stored again all the same.
    auto one = group("One", {slot({0, 0, 1, 1})});
    store.addGroup(one);
    int writes = 0;
    // The signal carries the changed property as an integer, so changes to anything but the groups
    // are not counted.
    QObject::connect(&store, &VantoryStore::changed, [&](int p) {
        if (p == static_cast<int>(VantoryStore::Property::groups)) ++writes;
    });
    editor.adjustMainSplit(one.id, 0.4);
    EXPECT_EQ(writes, 1);
}

TEST_F(WorkspaceEditorTest, BrowseMapsTheHomeFolder) {
    const auto id = firstID();
    // The rows build on each other: each starts from the folder the previous one stored, which is
    // why the cancelled last row expects the fourth row's folder. /home/anna/src begins with the
    // same letters as /home/ann but is not inside it, so it must stay unshortened.
    const struct {
        std::optional<std::string> answer;
        std::optional<std::string> stored;
    } table[] = {
        {"/home/ann", "~"},
        {"/home/ann/src/app", "~/src/app"},
        {"/home/anna/src", "/home/anna/src"},
        {"/media/usb/work", "/media/usb/work"},
        {std::nullopt, "/media/usb/work"}, // cancelled: unchanged
    };
    for (const auto& c : table) {
        // The answer has to be queued before browseFolder asks for it.
        chooser.queueChooserAnswer(c.answer);
        editor.browseFolder(id, 0, first().slots[0].workingDirectory);
        EXPECT_EQ(first().slots[0].workingDirectory, c.stored);
    }
    // The dialog starts at the slot's folder only when it exists.
    const auto& requests = chooser.chooserRequests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].prompt, "Select Folder");
    EXPECT_TRUE(requests[0].canCreateFolders);
    EXPECT_EQ(requests[0].initialFolder, std::nullopt);
    chooser.queueChooserAnswer(std::nullopt);
    // The stored form is expanded before the folder test, so "~/src" becomes /home/ann/src, the
    // one folder the fixture says exists.
    editor.browseFolder(id, 0, std::string("~/src"));
    EXPECT_EQ(chooser.chooserRequests().back().initialFolder, "/home/ann/src");
}

TEST_F(WorkspaceEditorTest, ProfilePickAndReopen) {
    const auto id = firstID();
    // pickProfile takes no slot index; it changes the selected slot, here the browser in slot 1.
    state.setSelectedSlotIndex(1);
    state.setShowProfilePicker(true);
    editor.pickProfile(id, BrowserProfileInfo{"Default", "Personal", "ann@x.io"});
    EXPECT_EQ(first().slots[1].browserProfileDirectory, "Default");
    EXPECT_FALSE(state.showProfilePicker());
    // Picking no profile clears the directory and the name together.
    editor.pickProfile(id, std::nullopt);
    EXPECT_EQ(first().slots[1].browserProfileDirectory, std::nullopt);
    EXPECT_EQ(first().slots[1].browserProfileName, std::nullopt);

    // Out of range: dropped, but the popover still closes.
    state.setSelectedSlotIndex(9);
    state.setShowProfilePicker(true);
    const auto before = first();
    editor.pickProfile(id, BrowserProfileInfo{"Default", "Personal", std::nullopt});
    EXPECT_EQ(first(), before);
    EXPECT_FALSE(state.showProfilePicker());

    // Reopening waits for the current event to finish.
    editor.reopenProfilePicker();
    EXPECT_FALSE(state.showProfilePicker());
    scheduler.runUntilIdle();
    EXPECT_TRUE(state.showProfilePicker());
}

TEST_F(WorkspaceEditorTest, OptionSetters) {
    const auto id = firstID();
    editor.setSpacing(id, 6);
    EXPECT_EQ(first().gap, 6);
    EXPECT_EQ(first().outerPadding, 6);
    // One value sets both gap and padding, and it is stored as a whole number: 7.5 becomes 8.
    editor.setSpacing(id, 7.5);
    EXPECT_EQ(first().gap, 8);
    EXPECT_EQ(first().outerPadding, 8);

    editor.setSticky(id, true);
    EXPECT_TRUE(first().isSticky);
    editor.setAccent(id, "#BF5AF2");
    EXPECT_EQ(first().accentHex, "#BF5AF2");
    EXPECT_EQ(first().subtitle, "stale"); // none of these touch the subtitle

    editor.setWindowTitle(id, 2, "  Inbox ");
    EXPECT_EQ(first().slots[2].preferredWindowTitle, "Inbox");
    EXPECT_EQ(first().subtitle, slotSummary(first()));
    editor.setWindowTitle(id, 2, "");
    EXPECT_EQ(first().slots[2].preferredWindowTitle, std::nullopt);

    // An index outside the slots changes nothing but still stores the group.
    int writes = 0;
    QObject::connect(&store, &VantoryStore::changed, [&](int p) {
        if (p == static_cast<int>(VantoryStore::Property::groups)) ++writes;
    });
    const auto before = first();
    editor.setWindowTitle(id, 5, "x");
    EXPECT_EQ(first(), before);
    EXPECT_EQ(writes, 1);

    // One meeting workspace at a time; off leaves none.
    const auto other = store.groups()[1].id;
    editor.setMeetingShieldGroup(id, true);
    // Turning the second group on replaces the first, since the store holds a single meeting group
    // id.
    editor.setMeetingShieldGroup(other, true);
    EXPECT_EQ(store.meetingGroupID(), other);
    editor.setMeetingShieldGroup(other, false);
    EXPECT_EQ(store.meetingGroupID(), std::nullopt);
}

TEST_F(WorkspaceEditorTest, ApplyAndRelaunchUseTheStoredGroup) {
    std::vector<std::string> requests;
    const auto id = firstID();
    // Neither callback is set yet, so these two calls check that the editor copes with empty ones.
    editor.applyGroup(id);
    editor.relaunchSessions(id); // nothing set: nothing happens
    store.onExecuteSlice = [&](const WheelSlicePayload& p) {
        requests.push_back("apply " + std::get<WheelSlicePayload::Workspace>(p.value).group.name);
    };
    store.onRelaunchGroup = [&](const WorkspaceGroup& g) {
        requests.push_back("relaunch " + g.name);
    };
    // Renamed after the callbacks are set, so the recorded names prove that the group is read from
    // the store at the time of the call. The random id further down must add no third request.
    editor.renameGroup(id, "Now");
    editor.applyGroup(id);
    editor.relaunchSessions(id);
    editor.applyGroup(Uuid::random());
    EXPECT_EQ(requests, (std::vector<std::string>{"apply Now", "relaunch Now"}));
}

TEST(AppPickerFilter, SearchOverRunningAndInstalled) {
    const std::vector<CatalogApp> running{{"com.apple.Safari", "Safari"},
                                          {"org.example.Editor", "Editor"},
                                          {"com.example.only-running", "Runner"}};
    // Two ids differ from each other only in the case of one letter. The installed entry whose id
    // exactly equals a running one is left out, while "com.apple.safari" stays, so ids are
    // compared with case.
    const std::vector<CatalogApp> installed{{"com.apple.Notes", "Notes"},
                                            {"com.apple.safari", "Safari Beta"},
                                            {"com.apple.Safari", "Safari"},
                                            {"org.example.Mail", "Mail"}};
    auto ids = [](const std::vector<CatalogApp>& apps) {
        std::vector<std::string> out;
        for (const auto& a : apps)
            out.push_back(a.bundleID);
        return out;
    };
    using V = std::vector<std::string>;
    // The search is trimmed and ignores case, and it looks at both name and id: "  SAF " finds
    // Safari, while "example" occurs in ids alone. A search of nothing but white space behaves
    // like an empty one and keeps every running application.
    const struct {
        const char* search;
        V running;
        V installed;
    } table[] = {
        {"",
         {"com.apple.Safari", "org.example.Editor", "com.example.only-running"},
         {"com.apple.Notes", "com.apple.safari", "org.example.Mail"}},
        {"  SAF ", {"com.apple.Safari"}, {"com.apple.safari"}},
        {"com.apple", {"com.apple.Safari"}, {"com.apple.Notes", "com.apple.safari"}},
        {"example", {"org.example.Editor", "com.example.only-running"}, {"org.example.Mail"}},
        {"zzz", {}, {}},
        {" \n",
         {"com.apple.Safari", "org.example.Editor", "com.example.only-running"},
         {"com.apple.Notes", "com.apple.safari", "org.example.Mail"}},
    };
    // filteredInstalled gets the whole running list, not the filtered one, because it needs it to
    // drop the applications already shown as running.
    for (const auto& c : table) {
        EXPECT_EQ(ids(AppPickerFilter::filteredRunning(running, c.search)), c.running) << c.search;
        EXPECT_EQ(ids(AppPickerFilter::filteredInstalled(installed, running, c.search)),
                  c.installed)
            << c.search;
    }
}

} // namespace
