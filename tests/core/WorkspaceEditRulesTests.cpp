// The rules of editing a workspace: templates, the main split, the pane's texts, the inspector's
// field values and the options' value rules.

#include "core/SlotDescriptions.h"
#include "core/WorkspaceEditRules.h"

#include "SlotSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantory {
namespace {

namespace R = WorkspaceEditRules;

// The bundle ID is what the tests of app kinds vary; layout tests leave the default, which stands
// for an app with no special handling.
LayoutSlot slot(NormalizedRect r, std::string bundleID = "com.example.App") {
    return testing::slotAt(r, std::move(bundleID));
}

// Every call makes a fresh random id, so groups built in one test can be told apart. The subtitle
// "old" is a marker: a function that recomputes the subtitle replaces it, one that only moves
// rects has to leave it.
WorkspaceGroup groupOf(std::vector<NormalizedRect> rects) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = "Work";
    g.subtitle = "old";
    for (auto r : rects)
        g.slots.push_back(slot(r));
    return g;
}

// Works on its own copy, so one base template can feed many table rows. The index is not checked
// and must lie within the list.
std::vector<NormalizedRect> shifted(std::vector<NormalizedRect> rs, std::size_t index, double dx,
                                    double dy, double dw, double dh) {
    rs[index].x += dx;
    rs[index].y += dy;
    rs[index].width += dw;
    rs[index].height += dh;
    return rs;
}

// Each row moves one value of one rect, so a failure names the tolerance that changed. Position
// and height accept a difference of 0.039 and refuse 0.04 or slightly more, while width accepts
// 0.07 and refuses 0.08. Slots are compared with template rects by index, which is why the same
// quarters in another order match nothing, and neither do five slots or none.
TEST(WorkspaceEditRules, CurrentTemplateAtItsTolerances) {
    using T = LayoutTemplate;
    const auto big = rects(T::mainPlusTwo);
    const auto quad = rects(T::commandQuad);
    const struct {
        const char* name;
        std::vector<NormalizedRect> rects;
        std::optional<T> expected;
    } table[] = {
        {"exact", big, T::mainPlusTwo},
        {"x off by 0.039", shifted(big, 1, 0.039, 0, 0, 0), T::mainPlusTwo},
        {"x off by 0.04", shifted(big, 1, 0.04, 0, 0, 0), std::nullopt},
        {"y off by just over 0.04", shifted(big, 2, 0, -0.0401, 0, 0), std::nullopt},
        {"width off by 0.07", shifted(big, 0, 0, 0, 0.07, 0), T::mainPlusTwo},
        {"width off by 0.08", shifted(big, 0, 0, 0, -0.08, 0), std::nullopt},
        {"height off by 0.039", shifted(big, 2, 0, 0, 0, -0.039), T::mainPlusTwo},
        {"height off by 0.041", shifted(big, 2, 0, 0, 0, 0.041), std::nullopt},
        {"half and two", rects(T::balancedThree), T::balancedThree},
        {"two columns", rects(T::dualFocus), T::dualFocus},
        {"quarters", quad, T::commandQuad},
        {"quarters in another order", {quad[1], quad[0], quad[2], quad[3]}, std::nullopt},
        {"more slots than a template", {big[0], big[1], big[2], quad[0], quad[1]}, std::nullopt},
        {"no slots", {}, std::nullopt},
    };
    for (const auto& c : table)
        EXPECT_EQ(R::currentTemplate(groupOf(c.rects).slots), c.expected) << c.name;
    // Thirds match within width tolerance of the 58/42 template too; the first in order wins.
    auto nearBig = groupOf({{0, 0, 0.55, 1}, {0.58, 0, 0.42, 0.5}, {0.58, 0.5, 0.42, 0.5}});
    // The first slot is 0.55 wide against 0.58, a difference of 0.03 that lies inside the width
    // tolerance, so the group still counts as this template.
    EXPECT_EQ(R::currentTemplate(nearBig.slots), T::mainPlusTwo);
}

// Goes up from three slots to four, down to two, and up from none, since each direction treats the
// slots by different rules.
TEST(WorkspaceEditRules, ApplyingTemplateKeepsFillsAndDrops) {
    auto g = groupOf({{0, 0, 0.5, 1}, {0.5, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}});
    // Different settings on the second and third slots make a swapped or rebuilt slot show up in
    // the comparison below.
    g.slots[1].workingDirectory = "~/src";
    g.slots[1].startupCommand = "npm run dev";
    g.slots[2].preferredWindowTitle = "Inbox";

    // Three slots onto four quarters: kept in place, a fourth running the terminal (index 3).
    const auto quad = R::applyingTemplate(g, LayoutTemplate::commandQuad);
    ASSERT_EQ(quad.slots.size(), 4u);
    const auto quarters = rects(LayoutTemplate::commandQuad);
    // Only the rect may differ from the source slot. Comparing whole slots also covers the id, the
    // app and the optional texts, so a field lost on the way fails here.
    for (std::size_t i = 0; i < 3; ++i) {
        auto expected = g.slots[i];
        expected.rect = quarters[i];
        EXPECT_EQ(quad.slots[i], expected) << i;
    }
    // The added slot takes the fill app for its own index, 3, and not the first app of the list,
    // so what is added depends on how many slots were there before.
    const auto& added = quad.slots[3];
    EXPECT_EQ(added.bundleID, "com.apple.Terminal");
    EXPECT_EQ(added.appName, "Terminal");
    EXPECT_EQ(added.rect, quarters[3]);
    EXPECT_EQ(added.minWidth, 360);
    EXPECT_EQ(added.minHeight, 260);
    // None of the optional settings may be copied from a neighbouring slot; a new slot starts with
    // all of them absent.
    EXPECT_FALSE(added.workingDirectory || added.startupCommand || added.preferredWindowTitle ||
                 added.browserProfileDirectory || added.browserProfileName || added.startupURL);
    EXPECT_FALSE(added.id.isNil());
    EXPECT_NE(added.id, g.slots[0].id);
    // The subtitle is derived from the slots, so adding one has to replace "old", while the name
    // belongs to the user and stays.
    EXPECT_EQ(quad.subtitle, slotSummary(quad));
    EXPECT_EQ(quad.name, g.name);

    // Four slots onto two columns: the last two go with their settings.
    const auto split = R::applyingTemplate(quad, LayoutTemplate::dualFocus);
    // Slots are cut from the end: of indexes 0 to 3, the first two stay with their settings and
    // take the new rects. The size must be asserted before the indexing below.
    ASSERT_EQ(split.slots.size(), 2u);
    EXPECT_EQ(split.slots[1].startupCommand, "npm run dev");
    EXPECT_EQ(split.slots[0].rect, (NormalizedRect{0, 0, 0.6, 1}));

    // An empty group gets every slot from the fill applications, in their order.
    const auto filled = R::applyingTemplate(groupOf({}), LayoutTemplate::commandQuad);
    const char* ids[] = {"com.apple.Safari", "com.apple.Notes", "com.apple.finder",
                         "com.apple.Terminal"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(filled.slots[i].bundleID, ids[i]);
    // An index past the four apps starts over: 5 gives the same app as 5 - 4 = 1.
    EXPECT_EQ(R::templateFillApp(5).bundleID, "com.apple.Notes");
}

// The installed name is appended only if it differs from the slot's name by more than letter case.
// An empty installed name and an absent one are different answers: the first leaves the label
// alone, the second adds the warning.
TEST(WorkspaceEditRules, SlotAppLabelSaysWhatIsInstalled) {
    const struct {
        const char* appName;
        std::optional<std::string> installed;
        const char* label;
    } cases[] = {
        {"Firefox", "Firefox", "Firefox"},
        {"Firefox", "firefox", "Firefox"},
        {"Web Browser", "Firefox ESR", "Web Browser \u00B7 Firefox ESR"},
        {"Web Browser", "", "Web Browser"},
        {"", "Firefox", "Firefox"},
        // Picked from the open windows without a desktop entry: nothing can start it again.
        {"XClock", std::nullopt, "XClock \u00B7 Not installed: tiled only while open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(R::slotAppLabel(c.appName, c.installed), c.label);
    }
}

TEST(WorkspaceEditRules, MainSplitRule) {
    const struct {
        const char* name;
        std::vector<NormalizedRect> rects;
        double position;
        std::vector<NormalizedRect> expected;
    } table[] = {
        {"moves both sides",
         {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}},
         0.5,
         {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}},
        {"limited to 0.72",
         {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}},
         0.9,
         {{0, 0, 0.72, 1}, {0.72, 0, 0.28, 1}}},
        {"limited to 0.3",
         {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}},
         -2,
         {{0, 0, 0.3, 1}, {0.3, 0, 0.7, 1}}},
        {"right side at least 0.18",
         {{0, 0, 0.6, 1}, {0.6, 0, 0.2, 1}, {0.8, 0, 0.2, 1}},
         0.7,
         {{0, 0, 0.7, 1}, {0.7, 0, 0.18, 1}, {0.8, 0, 0.2, 1}}},
        {"stack of two on the right",
         {{0, 0, 0.58, 1}, {0.58, 0, 0.42, 0.5}, {0.58, 0.5, 0.42, 0.5}},
         0.4,
         {{0, 0, 0.4, 1}, {0.4, 0, 0.6, 0.5}, {0.4, 0.5, 0.6, 0.5}}},
        {"narrow slot at the split counts as left",
         {{0, 0, 0.5, 1}, {0.47, 0, 0.05, 1}, {0.52, 0, 0.48, 1}},
         0.4,
         {{0, 0, 0.4, 1}, {0.47, 0, -0.07, 1}, {0.4, 0, 0.6, 1}}},
        {"first slot spans 0.95",
         {{0, 0, 0.95, 1}, {0.95, 0, 0.05, 1}},
         0.5,
         {{0, 0, 0.95, 1}, {0.95, 0, 0.05, 1}}},
        {"split at 0.1 exactly",
         {{0, 0, 0.1, 1}, {0.1, 0, 0.9, 1}},
         0.5,
         {{0, 0, 0.1, 1}, {0.1, 0, 0.9, 1}}},
        {"one slot", {{0, 0, 0.6, 1}}, 0.5, {{0, 0, 0.6, 1}}},
    };
    for (const auto& c : table) {
        const auto g = groupOf(c.rects);
        const auto moved = R::mainSplitAdjusted(g, c.position);
        ASSERT_EQ(moved.slots.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto& r = moved.slots[i].rect;
            // Position and width come from additions and subtractions of fractions, so they may
            // differ in the last bits. Height and y are not part of the move and must be exactly
            // equal.
            EXPECT_NEAR(r.x, c.expected[i].x, 1e-12) << c.name << " " << i;
            EXPECT_NEAR(r.width, c.expected[i].width, 1e-12) << c.name << " " << i;
            EXPECT_EQ(r.y, c.expected[i].y) << c.name;
            EXPECT_EQ(r.height, c.expected[i].height) << c.name;
            EXPECT_EQ(moved.slots[i].id, g.slots[i].id);
        }
        // Moving the split changes no app, so the subtitle is not recomputed, unlike when a
        // template is applied.
        EXPECT_EQ(moved.subtitle, g.subtitle) << c.name;
    }
}

// Only the upper end is limited: 5 of 3 becomes 2, but -1 passes through unchanged. With no slots
// the result is 0, which is no valid index, so a caller has to check for an empty list before
// using it.
TEST(WorkspaceEditRules, EffectiveSlotIndexAndWheelPosition) {
    const struct {
        int selected;
        std::size_t count;
        int expected;
    } table[] = {{0, 3, 0}, {2, 3, 2}, {5, 3, 2}, {0, 0, 0}, {4, 0, 0}, {-1, 3, -1}};
    for (const auto& c : table)
        EXPECT_EQ(R::effectiveSlotIndex(c.selected, c.count), c.expected)
            << c.selected << " of " << c.count;

    // An unknown id gives wheel position 0, the same as the first group. Code that must tell the
    // two apart needs indexInGroups, which returns no value instead.
    const std::vector<WorkspaceGroup> groups{groupOf({}), groupOf({}), groupOf({})};
    EXPECT_EQ(R::wheelPosition(groups, groups[2].id), 2);
    EXPECT_EQ(R::wheelPosition(groups, Uuid::random()), 0);
    EXPECT_EQ(R::indexInGroups(groups, Uuid::random()), std::nullopt);
}

// Positions count from 0 and are shown from 1, and only 0 to 4 can be picked: index 4 reads "pick
// #5", while index 5 and no index both read "Saved in Studio". The live suffix is independent of
// that.
TEST(WorkspaceEditRules, SummaryAndFooterPerTriggerAndPosition) {
    using M = TriggerMode;
    const struct {
        std::size_t slots;
        std::optional<int> index;
        M mode;
        bool live;
        const char* summary;
    } summaries[] = {
        {3, 0, M::capsLock, true, "3 windows \u00B7 Hold Caps Lock, pick #1 \u00B7 Live now"},
        {1, 1, M::optionTab, false, "1 window \u00B7 Press Alt + Tab, pick #2"},
        {2, 1, M::middleMouse, false, "2 windows \u00B7 Hold middle click, pick #2"},
        {4, 4, M::commandTabReplace, false, "4 windows \u00B7 Press Super + Tab, pick #5"},
        {0, 5, M::optionTab, false, "0 windows \u00B7 Saved in Studio"},
        {2, std::nullopt, M::capsLock, true, "2 windows \u00B7 Saved in Studio \u00B7 Live now"},
    };
    for (const auto& c : summaries)
        EXPECT_EQ(R::groupSummary(c.slots, c.index, c.mode, c.live), c.summary);

    // The footer says "Hold" for every trigger, where the summary says "Press" for the two Tab
    // ones, so the two texts cannot share one phrase. Position 5 is past the last pick and changes
    // both hint and symbol.
    const struct {
        int position;
        M mode;
        const char* hint;
        const char* symbol;
    } footers[] = {
        {0, M::optionTab, "Hold Alt + Tab, aim at #1, release to switch.", "scope"},
        {1, M::middleMouse, "Hold middle click, aim at #2, release to switch.", "scope"},
        {4, M::commandTabReplace, "Hold Super + Tab, aim at #5, release to switch.", "scope"},
        {2, M::capsLock, "Hold Caps Lock, aim at #3, release to switch.", "scope"},
        {5, M::optionTab, "Click any window above to swap its app.", "cursorarrow.click"},
    };
    for (const auto& c : footers) {
        EXPECT_EQ(R::footerHint(c.position, c.mode), c.hint);
        EXPECT_EQ(R::footerSymbol(c.position), c.symbol);
    }
    // Follows the order of allLayoutTemplates. The loop runs to the size of that list, so a
    // template added there needs its label here at the same place.
    const char* labels[] = {"Big + 2", "3 Columns", "Half + 2", "2 Split", "4 Grid"};
    for (std::size_t i = 0; i < allLayoutTemplates.size(); ++i)
        EXPECT_EQ(R::shortLabel(allLayoutTemplates[i]), labels[i]);
}

// Bundle IDs are matched without regard to case. Safari counts as other because the browser kind
// covers Chromium browsers only.
TEST(WorkspaceEditRules, InspectorKindsFieldsAndFolders) {
    const struct {
        const char* bundleID;
        R::SlotKind kind;
    } kinds[] = {
        {"com.apple.Terminal", R::SlotKind::terminal},
        {"COM.APPLE.TERMINAL", R::SlotKind::terminal},
        {"com.google.Chrome", R::SlotKind::chromiumBrowser},
        {"com.apple.finder", R::SlotKind::other},
        {"com.apple.Safari", R::SlotKind::other},
    };
    for (const auto& c : kinds)
        EXPECT_EQ(R::slotKind(slot({}, c.bundleID)), c.kind) << c.bundleID;

    // Space is trimmed at both ends, including newlines, tabs and the no-break space, but kept
    // inside the text. A field with nothing left is stored as absent, not as an empty string.
    const struct {
        const char* typed;
        std::optional<std::string> stored;
    } fields[] = {
        {"npm run dev", "npm run dev"},
        {"npm run dev ", "npm run dev"},
        {"  ~/My Projects/app \n", "~/My Projects/app"},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"\u00A0x\t", "x"},
    };
    for (const auto& c : fields)
        EXPECT_EQ(R::storedFieldValue(c.typed), c.stored) << '"' << c.typed << '"';

    // The home folder is replaced only as a whole path component: after "/home/ann" the path must
    // end or go on with a slash, so "/home/anna/src" stays as it is.
    const struct {
        const char* path;
        const char* stored;
    } folders[] = {
        {"/home/ann", "~"},
        {"/home/ann/src/app", "~/src/app"},
        {"/home/ann/My Folder", "~/My Folder"},
        {"/home/anna/src", "/home/anna/src"},
        {"/home/ann-old", "/home/ann-old"},
        {"/media/usb/work", "/media/usb/work"},
        {"/home", "/home"},
    };
    for (const auto& c : folders)
        EXPECT_EQ(R::folderRelativeToHome(c.path, "/home/ann"), c.stored) << c.path;

    // Unlike effectiveSlotIndex, this limits both ends, -3 to 0 and 7 to 2, and returns no value
    // for an empty list.
    const struct {
        int index;
        std::size_t count;
        std::optional<std::size_t> expected;
    } clamps[] = {{-3, 3, 0}, {1, 3, 1}, {7, 3, 2}, {0, 0, std::nullopt}, {-1, 0, std::nullopt}};
    for (const auto& c : clamps)
        EXPECT_EQ(R::clampedSlotIndex(c.index, c.count), c.expected) << c.index;
}

TEST(WorkspaceEditRules, OptionValues) {
    const struct {
        double slider;
        double stored;
    } spacing[] = {{6, 6}, {5.5, 6}, {6.49, 6}, {-0.5, -1}, {0, 0}, {20, 20}};
    for (const auto& c : spacing)
        EXPECT_EQ(R::spacingValue(c.slider), c.stored) << c.slider;

    // The shown gap is cut toward zero, so 7.6 reads 7 and -2.5 reads -2, and is held within 9999
    // either way. The limits and the NaN case have to come before a conversion to an integer,
    // which is undefined for values out of range.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double gap;
        const char* text;
    } values[] = {
        {8, "8 pt"},          {7.6, "7 pt"},    {-2.5, "-2 pt"},        {1e300, "9999 pt"},
        {-1e300, "-9999 pt"}, {inf, "9999 pt"}, {std::nan(""), "0 pt"}, {9.2e18, "9999 pt"}};
    for (const auto& c : values)
        EXPECT_EQ(R::gapValueText(c.gap), c.text) << c.gap;

    // The hex digits are compared without regard to case but in full; an empty setting selects no
    // accent.
    EXPECT_TRUE(R::isSelectedAccent("#0A84FF", "#0a84ff"));
    EXPECT_FALSE(R::isSelectedAccent("#0A84FF", "#0A84FE"));
    EXPECT_FALSE(R::isSelectedAccent("#0A84FF", ""));

    // The first flag is for terminals, the second for browsers. With neither there is no note at
    // all, rather than an empty one.
    EXPECT_EQ(R::sessionReuseNote(true, true),
              "Open terminal and browser windows are reused on switch. Closed ones reopen.");
    EXPECT_EQ(R::sessionReuseNote(true, false),
              "Open terminal sessions are reused on switch. Closed ones reopen automatically.");
    EXPECT_EQ(
        R::sessionReuseNote(false, true),
        "Chosen profiles reuse open windows on switch. Use Relaunch sessions to start fresh.");
    EXPECT_EQ(R::sessionReuseNote(false, false), std::nullopt);
    EXPECT_EQ(R::windowTitleCaption(0), "Advanced: target one window of Window 1 by title");
    EXPECT_EQ(R::windowTitleCaption(2), "Advanced: target one window of Window 3 by title");
}

} // namespace
} // namespace vantory
