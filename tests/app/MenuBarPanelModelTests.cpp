/*
 * Checks the functions that turn store values into what the panel displays: texts, notices, rows,
 * tiles and their looks. They are called with plain values, and the results are compared field by
 * field or as whole structures. Two tests go through state instead, which gathers the same facts
 * from a store and a platform description, to show what the platform and the session type change.
 * No window or controller is involved, and each test builds its own data.
 */
#include "app/MenuBarPanelModel.h"
#include "app/VantoryStore.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vantory;
using namespace vantory::menupanel;

namespace {

// The stored subtitle and the slot's application name differ, so the row test can tell which of
// them the summary is made from.
WorkspaceGroup named(std::string name) {
    LayoutSlot slot{
        Uuid::random(), "org.example.Editor", "Editor",     std::nullopt, {0, 0, 1, 1}, 360, 260,
        std::nullopt,   std::nullopt,         std::nullopt, std::nullopt, std::nullopt};
    return {Uuid::random(),
            std::move(name),
            "stored subtitle",
            "square",
            "#38BDF8",
            {slot},
            false,
            8,
            8};
}

// Names run from G1 up to the count, and a count of 0 gives an empty list. Ids are random on each
// call, so an id from one result matches nothing in another.
std::vector<WorkspaceGroup> groupsNamed(int count) {
    std::vector<WorkspaceGroup> out;
    for (int i = 0; i < count; ++i)
        out.push_back(named("G" + std::to_string(i + 1)));
    return out;
}

TEST(MenuBarPanelModel, StatusTextNamesTheStickyGroupOrCountsAllGroups) {
    // Kept in a variable because the sticky case needs an id from the same list it is passed with.
    // seven[6] lies beyond the five rows, so the lookup has to search all groups.
    auto seven = groupsNamed(7);
    struct Case {
        const char* what;
        std::vector<WorkspaceGroup> groups;
        std::optional<Uuid> sticky;
        const char* expected;
    };
    // A sticky id counts only if it names a group in the list; otherwise the text falls back to
    // the count.
    const Case cases[] = {
        {"no groups", {}, std::nullopt, "Ready · 0 groups"},
        {"one group keeps the plural", groupsNamed(1), std::nullopt, "Ready · 1 groups"},
        {"all groups are counted, not the five rows", seven, std::nullopt, "Ready · 7 groups"},
        {"a sticky group beyond the rows", seven, seven[6].id, "G7 active"},
        {"a sticky id naming no group", seven, Uuid::random(), "Ready · 7 groups"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(statusText(c.groups, c.sticky), c.expected);
    }
}

TEST(MenuBarPanelModel, PillsShowTheTriggerOfEachWheel) {
    // The mode changes the glyph of the first pill alone. The second shows Ctrl ⇥ in all four
    // cases.
    const std::pair<TriggerMode, const char*> glyphs[] = {
        {TriggerMode::optionTab, "Alt ⇥"},
        {TriggerMode::capsLock, "⇪"},
        {TriggerMode::middleMouse, "Mid"},
        {TriggerMode::commandTabReplace, "Super ⇥"},
    };
    for (const auto& [mode, glyph] : glyphs) {
        auto p = pills(mode);
        EXPECT_EQ(p[0], (WheelLaunchPillState{glyph, "Workspaces", "Open the Workspaces wheel",
                                              PanelRequest::showWorkspacesWheel}));
        EXPECT_EQ(p[1], (WheelLaunchPillState{"Ctrl ⇥", "Tactical", "Open the Tactical wheel",
                                              PanelRequest::showTacticalWheel}));
    }
}

TEST(MenuBarPanelModel, NoticeAndHotkeyStatusFollowThePermissionAndTheTap) {
    const AccessibilityNoticeState settings{"lock.shield.fill", "Accessibility needed",
                                            "Grant access for both wheels", "Settings",
                                            PanelRequest::openAccessibility};
    const AccessibilityNoticeState relaunchNotice{"arrow.clockwise", "Relaunch needed",
                                                  "Activates global hotkeys", "Relaunch",
                                                  PanelRequest::relaunch};
    struct Case {
        bool granted;
        bool tap;
        std::optional<AccessibilityNoticeState> notice;
        HotkeyStatusState hotkey;
    };
    // The permission outranks the tap: the two cases without it expect the same result whether or
    // not the tap runs. The tap matters once the permission is granted, and a relaunch is then
    // what both the notice and the hotkey status offer.
    const Case cases[] = {
        {true,
         true,
         std::nullopt,
         {true, "Hotkeys active", PanelTint::accentGreen, PanelTint::textSecondary,
          PanelRequest::none}},
        {true,
         false,
         relaunchNotice,
         {false, "Hotkeys paused", PanelTint::accentOrange, PanelTint::accentOrange,
          PanelRequest::relaunch}},
        {false,
         true,
         settings,
         {false, "Accessibility off", PanelTint::accentOrange, PanelTint::accentOrange,
          PanelRequest::openAccessibility}},
        {false,
         false,
         settings,
         {false, "Accessibility off", PanelTint::accentOrange, PanelTint::accentOrange,
          PanelRequest::openAccessibility}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "granted " << c.granted << " tap " << c.tap);
        EXPECT_EQ(accessibilityNotice(c.granted, c.tap), c.notice);
        EXPECT_EQ(hotkeyStatus(c.granted, c.tap), c.hotkey);
    }
}

TEST(MenuBarPanelModel, LinuxShowsTheRelaunchNoticeOnlyWhenTheTriggerKeysAreHeldElsewhere) {
    ManualScheduler scheduler;
    SimulatedDesktop desktop(scheduler);
    const auto root = std::filesystem::temp_directory_path() / "vantory-menu-notice";
    // The store is handed the scheduler and the desktop, so both are declared ahead of it and
    // destroyed after it.
    VantoryStore store(VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}});
    struct Case {
        bool granted, tap;
        std::optional<std::string> onLinux, elsewhere; // the notice's title on each desktop
    };
    // The last case tells the platforms apart: without the permission Linux shows no notice, while
    // the default platform asks for accessibility.
    const Case cases[] = {
        {true, true, std::nullopt, std::nullopt},
        {true, false, "Relaunch needed", "Relaunch needed"},
        {false, true, std::nullopt, "Accessibility needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "granted " << c.granted << " tap " << c.tap);
        store.setAccessibilityGranted(c.granted);
        store.setEventTapActive(c.tap);
        // Reduces the notice to its title and keeps a missing one as nullopt, so absence can be
        // compared like any other value and nothing empty is dereferenced.
        auto title = [](const MenuBarPanelState& s) {
            return s.accessibilityNotice ? std::optional(s.accessibilityNotice->title)
                                         : std::nullopt;
        };
        EXPECT_EQ(title(state(store, MenuBarPanelPlatform::forLinux())), c.onLinux);
        EXPECT_EQ(title(state(store, MenuBarPanelPlatform{})), c.elsewhere);
    }
    std::filesystem::remove_all(root);
}

TEST(MenuBarPanelModel, AWaylandSessionIsSaidBesideWhateverElseThePanelSays) {
    ManualScheduler scheduler;
    SimulatedDesktop desktop(scheduler);
    const auto root = std::filesystem::temp_directory_path() / "vantory-menu-session";
    VantoryStore store(VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}});
    EXPECT_EQ(sessionNotice(false), std::nullopt);
    // Three flag pairs on two platforms make six rounds. In each round both states come from the
    // same store with just the session flag changed in between, so a difference can come from that
    // flag alone.
    for (auto [granted, tap] : {std::pair{true, true}, {true, false}, {false, false}})
        for (auto platform : {MenuBarPanelPlatform::forLinux(), MenuBarPanelPlatform{}}) {
            SCOPED_TRACE(testing::Message() << "granted " << granted << " tap " << tap << " linux "
                                            << !platform.hasStageManager);
            store.setAccessibilityGranted(granted);
            store.setEventTapActive(tap);
            // Set explicitly because the round before left it true.
            store.setWaylandSession(false);
            const auto x11 = state(store, platform);
            store.setWaylandSession(true);
            auto wayland = state(store, platform);
            EXPECT_EQ(x11.sessionNotice, std::nullopt);
            // Ends the test if the notice is missing, since the next checks dereference it.
            ASSERT_TRUE(wayland.sessionNotice);
            EXPECT_EQ(wayland.sessionNotice->title, "Pivora needs an X11 session");
            EXPECT_NE(wayland.sessionNotice->detail.find("GNOME on Xorg"), std::string::npos);
            // Everything else stays what the flags make it: what works under XWayland is offered
            // as before.
            wayland.sessionNotice.reset();
            // With the session notice removed, the states are compared as a whole, which also
            // covers fields that no check here names.
            EXPECT_EQ(wayland, x11);
        }
    std::filesystem::remove_all(root);
}

TEST(MenuBarPanelModel, RowsShowTheFirstFiveGroupsWithTheirSummary) {
    for (auto [count, shown] : std::vector<std::pair<int, int>>{{0, 0}, {5, 5}, {6, 5}, {9, 5}}) {
        SCOPED_TRACE(count);
        auto groups = groupsNamed(count);
        auto r = rows(groups, std::nullopt);
        // An assertion rather than an expectation, because the loop indexes r up to shown.
        ASSERT_EQ(static_cast<int>(r.size()), shown);
        for (int i = 0; i < shown; ++i) {
            EXPECT_EQ(r[i].index, i);
            EXPECT_EQ(r[i].group.id, groups[i].id);
            EXPECT_EQ(r[i].tooltip, "Apply " + groups[i].name);
            EXPECT_EQ(r[i].summary, "Editor") << "the generated summary, not the subtitle";
            // The third argument marks the last row on display, counted among the rows and not
            // among all groups. With 6 groups, index 4 gives 4 + 1 == 5, so that row has no
            // separator although a sixth group exists.
            EXPECT_EQ(rowLook(r[i], false, i + 1 == shown).separatorBelow, i + 1 < shown);
        }
    }
}

TEST(MenuBarPanelModel, RowLooksFollowStickyAndHover) {
    auto groups = groupsNamed(2);
    auto r = rows(groups, groups[0].id);
    ASSERT_TRUE(r[0].isActiveSticky);
    ASSERT_FALSE(r[1].isActiveSticky);
    struct Case {
        const char* what;
        const WorkspaceRowState& row;
        bool hovered;
        bool badge, miniature, dot;
        const char* trailing;
        bool background;
    };
    // The four combinations of sticky and hover. The badge and the dot follow the sticky state,
    // the trailing symbol and the background follow hover, and the miniature is emphasized by
    // either of them.
    const Case cases[] = {
        {"sticky", r[0], false, true, true, true, "chevron.right", false},
        {"sticky and hovered", r[0], true, true, true, true, "play.fill", true},
        {"plain", r[1], false, false, false, false, "chevron.right", false},
        {"hovered", r[1], true, false, true, false, "play.fill", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto look = rowLook(c.row, c.hovered, false);
        EXPECT_EQ(look.badgeEmphasized, c.badge);
        EXPECT_EQ(look.miniatureEmphasized, c.miniature);
        EXPECT_EQ(look.showsStickyDot, c.dot);
        EXPECT_EQ(look.trailingSymbol, c.trailing);
        EXPECT_EQ(look.background.has_value(), c.background);
    }
}

TEST(MenuBarPanelModel, TilesShowTheLiveStateOfEachAction) {
    auto off = actionTiles(false, false, 0);
    auto on = actionTiles(true, true, 3);
    const char* titles[] = {"Meeting Shield", "Focus Dim", "Glass Pin", "Save Group"};
    const char* offDetails[] = {"Clean desk", "Dim screen", "Capture card", "Capture open"};
    const char* onDetails[] = {"Active", "Active", "3 pinned", "Capture open"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(off[i].title, titles[i]);
        EXPECT_EQ(off[i].detail, offDetails[i]);
        EXPECT_EQ(on[i].detail, onDetails[i]);
        EXPECT_FALSE(off[i].isOn);
        // Glass Pin, at index 2, is switched on by its count: 3 pins turn it on, and 0 leave it
        // off with its resting text.
        EXPECT_EQ(on[i].isOn, i < 3) << "Save Group is never on";
    }
    EXPECT_EQ(actionTiles(false, false, 1)[2].detail, "1 pinned");

    const auto& shield = on[0];
    // Hover is passed as true, yet the expected fill is the tile's own tint at 0.16 and not the
    // white hover fill checked next, so being on outranks hover.
    EXPECT_EQ(tileLook(shield, true), (MenuActionTileLook{{PanelTint::accentGreen, 0.16},
                                                          {PanelTint::accentGreen, 0.45},
                                                          {PanelTint::white, 1},
                                                          {PanelTint::accentGreen, 1},
                                                          {PanelTint::accentGreen, 1}}));
    // For a tile that is off, hover raises the white fill from 0.055 to 0.1.
    EXPECT_EQ(tileLook(off[1], true).fill, (PanelColor{PanelTint::white, 0.1}));
    EXPECT_EQ(tileLook(off[1], false), (MenuActionTileLook{{PanelTint::white, 0.055},
                                                           {PanelTint::white, 0.09},
                                                           {PanelTint::accentOrange, 1},
                                                           {PanelTint::accentOrange, 0.16},
                                                           {PanelTint::textSecondary, 1}}));
}

TEST(MenuBarPanelModel, ALateLeaveNeverClearsTheRowEnteredNext) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    std::optional<Uuid> h;
    // An enter replaces whatever is held, while a leave clears only the id it names. So h becomes
    // a, then b, stays b when the leave of a arrives late, and is empty once b itself is left.
    h = hoveredAfter(h, a, true);
    h = hoveredAfter(h, b, true);  // the next row's enter arrives first
    h = hoveredAfter(h, a, false); // then the late leave of the first
    EXPECT_EQ(h, b);
    h = hoveredAfter(h, b, false);
    EXPECT_EQ(h, std::nullopt);
    h = hoveredAfter(hoveredAfter(std::nullopt, a, true), a, false);
    EXPECT_EQ(h, std::nullopt);
}

} // namespace
