/*
 * Checks how the two rings of menu slices are built from plain inputs. The workspace ring shows at
 * most five groups, numbered from 1, and ends with a slice that saves the current layout; the
 * tactical ring has six slices whose text, badge and active flag follow feature state and agent
 * sessions. Helpers make the groups, the sessions and the expected slices, which the tests compare
 * with what WheelRingBuilder returns. The ids from sevenGroups() are random, so expected values
 * must be read from the same objects that were passed in.
 */
#include "core/WheelRingBuilder.h"

#include "core/SlotDescriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantory;

namespace {

LayoutSlot slot(std::string appName, std::string bundleID) {
    LayoutSlot s;
    s.id = Uuid::random();
    s.bundleID = std::move(bundleID);
    s.appName = std::move(appName);
    s.rect = {0, 0, 0.5, 1};
    return s;
}

// Seven groups; group i has i slots (the first has none) and a stored subtitle the wheel must not
// show.
std::vector<WorkspaceGroup> sevenGroups() {
    // Six entries are enough because the last group, i = 6, reads apps[0] to apps[5]. An eighth
    // group needs a seventh entry, or the inner loop reads past the array.
    const std::pair<const char*, const char*> apps[] = {
        {"Safari", "com.apple.Safari"},     {"Notes", "com.apple.Notes"},
        {"Terminal", "com.apple.Terminal"}, {"Mail", "com.apple.mail"},
        {"Calendar", "com.apple.iCal"},     {"Music", "com.apple.Music"},
    };
    std::vector<WorkspaceGroup> groups;
    for (int i = 0; i < 7; ++i) {
        WorkspaceGroup g;
        g.id = Uuid::random();
        g.name = "Group " + std::to_string(i);
        g.subtitle = "stored subtitle";
        g.symbolName = "square.grid.2x2";
        g.accentHex = i % 2 ? "#38BDF8" : "#A78BFA";
        for (int k = 0; k < i; ++k)
            g.slots.push_back(slot(apps[k].first, apps[k].second));
        groups.push_back(std::move(g));
    }
    return groups;
}

AgentSessionInfo session(CodingAgentKind kind, std::string project, CodingAgentStatus status) {
    // The elements of a braced list are evaluated left to right, so the id is built from project
    // before std::move hands it over. A call with parentheses would not guarantee that order.
    // Sessions with the same project get the same id.
    return {"s-" + project, kind, std::move(project), "", status, {}};
}

// The key is a parameter because this slice follows the groups: it is 6 after five of them and 1
// when there are none.
WheelSliceModel saveLayout(int key) {
    return {"ws-save-current",
            key,
            "Save Layout",
            "Capture open windows",
            "plus.viewfinder",
            "#E2E8F0",
            "NEW",
            false,
            WheelSlicePayload::saveCurrentLayout()};
}

// The tactical ring with every feature off and no sessions, written out in full.
std::vector<WheelSliceModel> tacticalAtRest() {
    using K = TacticalActionKind;
    auto t = [](const char* id, int key, K kind, const char* title, const char* subtitle,
                const char* symbol, const char* accent) {
        return WheelSliceModel{
            id, key, title, subtitle, symbol, accent, {}, false, WheelSlicePayload::tactical(kind)};
    };
    // The order matters: the cases in TacticalRing change entries by position, so r[0] is key 1,
    // Meeting Shield, and r[4] is key 5, AI Agents. The texts are literals, so a change of wording
    // in the builder's output has to be repeated here.
    return {
        t("tac-meeting", 1, K::meetingShield, "Meeting Shield",
          "Hide clutter \u00B7 Mute mic \u00B7 Clean layout",
          "shield.lefthalf.filled.badge.checkmark", "#34D399"),
        t("tac-focus", 2, K::focusSpotlight, "Focus Dim", "Cinema dim everything outside group",
          "light.max", "#FBBF24"),
        t("tac-pin", 3, K::glassPin, "Glass Pin", "Capture region as floating glass card",
          "pin.fill", "#38BDF8"),
        t("tac-drop", 4, K::quickDrop, "Drop & Pack", "Compress images or zip dropped files",
          "arrow.down.doc.fill", "#F472B6"),
        t("tac-ai", 5, K::aiAgentJump, "AI Agents", "Jump to waiting Claude / Codex session",
          "cpu.fill", "#A78BFA"),
        t("tac-rescue", 6, K::rescueWindows, "Reset Layout", "Detach sticky lock & center window",
          "arrow.uturn.backward.circle.fill", "#94A3B8"),
    };
}

} // namespace

TEST(WheelRingBuilder, WorkspaceRing) {
    const auto all = sevenGroups();
    // Passed only when tacticalStateOn is set. The expectations below do not look at that flag,
    // which checks that tactical state leaves the workspace ring unchanged.
    const std::vector<AgentSessionInfo> busy = {
        session(CodingAgentKind::codex, "web", CodingAgentStatus::needsInput)};
    struct Case {
        const char* what;
        std::size_t groupCount;
        int stickyIndex;    // into all seven groups; -1 none, -2 an id of no group
        int activePosition; // -1 none
        bool tacticalStateOn;
    } cases[] = {
        {"no groups", 0, -1, -1, false},
        {"no groups, unknown sticky", 0, -2, -1, true},
        {"five groups", 5, -1, -1, false},
        {"five groups, sticky third", 5, 2, 2, false},
        {"five groups, sticky empty first", 5, 0, 0, true},
        {"seven groups", 7, -1, -1, false},
        {"seven groups, sticky fifth", 7, 4, 4, true},
        {"seven groups, sticky beyond the fifth", 7, 6, -1, false},
        {"seven groups, unknown sticky", 7, -2, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<WorkspaceGroup> groups(all.begin(), all.begin() + c.groupCount);
        std::optional<Uuid> sticky;
        // Looked up in all seven groups, so index 6 gives the id of a real group that gets no
        // slice. The ring then has no active slice; the sticky group is not pulled into the first
        // five.
        if (c.stickyIndex >= 0) sticky = all[c.stickyIndex].id;
        if (c.stickyIndex == -2) sticky = Uuid::random();

        const auto ring = c.tacticalStateOn
                              ? WheelRingBuilder::slices(WheelRing::workspaces, groups, sticky,
                                                         true, true, 3, true, busy)
                              : WheelRingBuilder::slices(WheelRing::workspaces, groups, sticky,
                                                         false, false, 0, false, {});

        const std::size_t shown = std::min<std::size_t>(c.groupCount, 5);
        // Fatal, because ring[i] and ring.back() below rely on this size. A failure ends the whole
        // test, so the cases after it do not run.
        ASSERT_EQ(ring.size(), shown + 1);
        for (std::size_t i = 0; i < shown; ++i) {
            const auto& s = ring[i];
            const auto& g = groups[i];
            const bool active = static_cast<int>(i) == c.activePosition;
            EXPECT_EQ(s.id, "ws-" + g.id.toString());
            EXPECT_EQ(s.keyNumber, static_cast<int>(i) + 1);
            EXPECT_EQ(s.title, g.name);
            // The expected text comes from slotSummary itself, so this checks which text the slice
            // uses and not how the summary is worded.
            EXPECT_EQ(s.subtitle, slotSummary(g));
            // The summary falls back to the stored subtitle only for a group without slots.
            if (!g.slots.empty()) {
                EXPECT_NE(s.subtitle, g.subtitle);
            }
            EXPECT_EQ(s.symbolName, g.symbolName);
            EXPECT_EQ(s.accentHex, g.accentHex);
            // ACTIVE replaces the slot count instead of joining it: the empty first group shows 0
            // normally and ACTIVE when it is sticky.
            EXPECT_EQ(s.badgeText, active ? "ACTIVE" : std::to_string(g.slots.size()));
            EXPECT_EQ(s.isActive, active);
            EXPECT_EQ(s.payload, WheelSlicePayload::workspace(g));
        }
        EXPECT_EQ(ring.back(), saveLayout(static_cast<int>(shown) + 1));
    }
}

TEST(WheelRingBuilder, WorkspaceSliceIdIsCanonicalUpperCase) {
    WorkspaceGroup g;
    // Parsed from lower case, yet the slice id carries upper case, so code that matches slice ids
    // has to build them from toString() and not from the text that was parsed.
    g.id = *Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    g.name = "Deep Work";
    const auto s = WheelRingBuilder::workspaceSlice(0, g, g.id);
    EXPECT_EQ(s.id, "ws-6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(s.badgeText, "ACTIVE");
    EXPECT_TRUE(s.isActive);
}

TEST(WheelRingBuilder, TacticalRing) {
    using S = CodingAgentStatus;
    using A = CodingAgentKind;
    struct Case {
        const char* what;
        bool meeting, focus;
        std::size_t pins;
        bool dragging;
        std::vector<AgentSessionInfo> sessions;
        // Edits a copy of the resting ring into the expected one, so a case names only the fields
        // its state changes and the others must stay as they were. Lambdas that capture nothing
        // convert to this pointer type; one with a capture would not compile.
        void (*expect)(std::vector<WheelSliceModel>&);
    } cases[] = {
        {"at rest", false, false, 0, false, {}, [](auto&) {}},
        {"Meeting Shield on",
         true,
         false,
         0,
         false,
         {},
         [](auto& r) {
             r[0].subtitle = "Restore hidden windows & mic";
             r[0].badgeText = "ON";
             r[0].isActive = true;
         }},
        {"Focus Dim on",
         false,
         true,
         0,
         false,
         {},
         [](auto& r) {
             r[1].subtitle = "Restore full screen brightness";
             r[1].badgeText = "ON";
             r[1].isActive = true;
         }},
        {"one pin",
         false,
         false,
         1,
         false,
         {},
         [](auto& r) {
             // Pins change the badge and the flag but leave title and subtitle alone, and the unit
             // stays PIN for 12 as well as for 1.
             r[2].badgeText = "1 PIN";
             r[2].isActive = true;
         }},
        {"twelve pins",
         false,
         false,
         12,
         false,
         {},
         [](auto& r) {
             r[2].badgeText = "12 PIN";
             r[2].isActive = true;
         }},
        {"dragging files",
         false,
         false,
         0,
         true,
         {},
         [](auto& r) {
             r[3].title = "Pack Dropped";
             r[3].subtitle = "Release to compress or zip";
             r[3].badgeText = "DROP";
             r[3].isActive = true;
         }},
        {"sessions all finished or idle",
         false,
         false,
         0,
         false,
         {session(A::cursor, "api", S::finished), session(A::claudeCode, "cli", S::idle)},
         [](auto& r) { r[4].subtitle = "Cursor \u00B7 api"; }},
        {"two waiting and one working; the first is named whatever its status",
         false,
         false,
         0,
         false,
         {session(A::antigravity, "site", S::working), session(A::codex, "web", S::needsInput),
          session(A::claudeCode, "app", S::needsInput)},
         [](auto& r) {
             // Subtitle and badge can come from different sessions: the first in the list gives
             // the subtitle, while the badge counts those in needsInput, 2 of the 3 here.
             r[4].subtitle = "Antigravity \u00B7 site";
             r[4].badgeText = "2 WAIT";
             r[4].isActive = true;
         }},
        {"three working",
         false,
         false,
         0,
         false,
         {session(A::codex, "web", S::working), session(A::claudeCode, "app", S::working),
          session(A::claudeCode, "lib", S::working)},
         [](auto& r) {
             // With no session waiting, the badge counts the working ones and the slice stays
             // inactive. Finished and idle sessions alone give no badge.
             r[4].subtitle = "Codex \u00B7 web";
             r[4].badgeText = "3 LIVE";
         }},
        {"everything on",
         true,
         true,
         2,
         true,
         {session(A::claudeCode, "app", S::needsInput)},
         [](auto& r) {
             r[0].subtitle = "Restore hidden windows & mic";
             r[0].badgeText = "ON";
             r[0].isActive = true;
             r[1].subtitle = "Restore full screen brightness";
             r[1].badgeText = "ON";
             r[1].isActive = true;
             r[2].badgeText = "2 PIN";
             r[2].isActive = true;
             r[3].title = "Pack Dropped";
             r[3].subtitle = "Release to compress or zip";
             r[3].badgeText = "DROP";
             r[3].isActive = true;
             r[4].subtitle = "Claude Code \u00B7 app";
             r[4].badgeText = "1 WAIT";
             r[4].isActive = true;
         }},
    };

    const auto groups = sevenGroups();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for each case, because expect changes it in place and the edits would otherwise
        // pile up.
        auto expected = tacticalAtRest();
        c.expect(expected);
        // The tactical ring reads no group and no sticky id.
        EXPECT_EQ(WheelRingBuilder::slices(WheelRing::tactical, {}, {}, c.meeting, c.focus, c.pins,
                                           c.dragging, c.sessions),
                  expected);
        EXPECT_EQ(WheelRingBuilder::slices(WheelRing::tactical, groups, groups[1].id, c.meeting,
                                           c.focus, c.pins, c.dragging, c.sessions),
                  expected);
    }
}
