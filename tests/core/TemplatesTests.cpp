/*
 * Checks the layout templates and the built-in groups made from them. The first tests fix the
 * names, raw values and geometry of the templates; the later ones use those same rectangles as the
 * expected frames of the built-in slots, so a change to a template moves both. Ids are newly
 * generated on each call, and contents are therefore compared apart from them.
 */
#include "core/DefaultWorkspaces.h"
#include "core/LayoutTemplates.h"

#include <gtest/gtest.h>

#include <set>

namespace vantory {
namespace {

TEST(LayoutTemplateTest, TitlesRawValuesAndLookup) {
    // The last column is the number of rectangles. The multiplication sign is written as UTF-8
    // bytes, and its literal is split because a hex escape would otherwise take the digit 2 after
    // it as part of itself.
    const std::tuple<LayoutTemplate, const char*, const char*, std::size_t> table[] = {
        {LayoutTemplate::mainPlusTwo, "mainPlusTwo", "Main + 2 Stack (58 / 42)", 3},
        {LayoutTemplate::tripleColumns, "tripleColumns", "Triple Columns (33 / 33 / 33)", 3},
        {LayoutTemplate::balancedThree, "balancedThree", "Half + 2 Stack (50 / 25 / 25)", 3},
        {LayoutTemplate::dualFocus, "dualFocus", "Dual Focus (60 / 40)", 2},
        {LayoutTemplate::commandQuad, "commandQuad",
         "Command Quad (2\xC3\x97"
         "2)",
         4},
    };
    // Stops on a different count, since the loop indexes both lists by the same number. The order
    // is checked as well as the contents.
    ASSERT_EQ(allLayoutTemplates.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& [t, raw, name, count] = table[i];
        EXPECT_EQ(allLayoutTemplates[i], t);
        EXPECT_EQ(rawValue(t), raw);
        EXPECT_EQ(title(t), name);
        EXPECT_EQ(rects(t).size(), count) << raw;
        EXPECT_EQ(layoutTemplateFromRaw(raw), t);
    }
    // The lookup wants the exact raw value: other capitals, underscores, a leading blank and the
    // empty string find nothing.
    for (const char* raw : {"MainPlusTwo", "mainplustwo", "main_plus_two", " dualFocus", ""})
        EXPECT_FALSE(layoutTemplateFromRaw(raw)) << raw;
}

// Every template tiles the unit square exactly: inside it, no overlaps, areas summing to one.
TEST(LayoutTemplateTest, RectanglesTileTheUnitSquare) {
    for (auto t : allLayoutTemplates) {
        const auto rs = rects(t);
        double area = 0;
        for (std::size_t i = 0; i < rs.size(); ++i) {
            const auto& r = rs[i];
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            // Adding a fractional origin and width can round to slightly above 1, hence the small
            // allowance.
            EXPECT_LE(r.maxX(), 1.0 + 1e-12);
            EXPECT_LE(r.maxY(), 1.0 + 1e-12);
            // Clamping must change nothing, or a slot made from the template would no longer equal
            // it.
            EXPECT_EQ(r.clamped(), r) << rawValue(t) << " " << i;
            area += r.width * r.height;
            // Starting at i + 1 visits each pair once and skips comparing a rectangle with itself.
            for (std::size_t j = i + 1; j < rs.size(); ++j) {
                const auto& o = rs[j];
                // Width and height of the common part; a negative value means the two are apart on
                // that axis.
                const double w = std::min(r.maxX(), o.maxX()) - std::max(r.x, o.x);
                const double h = std::min(r.maxY(), o.maxY()) - std::max(r.y, o.y);
                // An overlap needs both extents. Neighbours that share an edge have one of them at
                // zero, give or take rounding, which the threshold absorbs.
                EXPECT_FALSE(w > 1e-12 && h > 1e-12) << rawValue(t) << " " << i << "/" << j;
            }
        }
        EXPECT_NEAR(area, 1.0, 1e-12) << rawValue(t);
        EXPECT_EQ(rs.front().x, 0);
        EXPECT_EQ(rs.front().y, 0);
    }
    const auto thirds = rects(LayoutTemplate::tripleColumns);
    // These compare exactly, without a tolerance, so a third computed along another route that
    // ends one bit off fails here.
    EXPECT_EQ(thirds[2].x, 0.6666666666666666);
    EXPECT_EQ(thirds[2].width, 0.3333333333333333);
    EXPECT_EQ(rects(LayoutTemplate::commandQuad)[1], (NormalizedRect{0.5, 0, 0.5, 0.5}));
    // Stricter than the loop above: the right column has to reach 1.0 exactly.
    EXPECT_EQ(rects(LayoutTemplate::mainPlusTwo)[1].maxX(), 1.0);
}

// The table follows the order in which the groups are returned, and the apps of a row follow the
// order of the template's rectangles.
TEST(DefaultWorkspacesTest, FiveBuiltInGroupsAsListed) {
    struct Expected {
        const char* name;
        const char* subtitle;
        const char* symbol;
        const char* accent;
        LayoutTemplate layout;
        std::vector<std::pair<const char*, const char*>> apps;
    };
    // Roles the desktop resolves to the user's own applications, under the identifiers stored
    // files already hold.
    const std::pair<const char*, const char*> browser{"com.apple.Safari", "Web Browser"};
    const std::pair<const char*, const char*> editor{"com.apple.Notes", "Text Editor"};
    const std::pair<const char*, const char*> files{"com.apple.finder", "Files"};
    const std::pair<const char*, const char*> terminal{"com.apple.Terminal", "Terminal"};
    const std::pair<const char*, const char*> viewer{"com.apple.Preview", "Image Viewer"};
    const Expected table[] = {
        {"Deep Work",
         "Browser \xC2\xB7 Editor \xC2\xB7 Files",
         "sparkles.rectangle.stack.fill",
         "#38BDF8",
         LayoutTemplate::mainPlusTwo,
         {browser, editor, files}},
        {"Dev Forge",
         "Code \xC2\xB7 Terminal \xC2\xB7 Browser",
         "chevron.left.forwardslash.chevron.right",
         "#A78BFA",
         LayoutTemplate::mainPlusTwo,
         {editor, terminal, browser}},
        {"Research 3-Col",
         "Browser \xC2\xB7 Editor \xC2\xB7 Images",
         "rectangle.split.3x1.fill",
         "#34D399",
         LayoutTemplate::tripleColumns,
         {browser, editor, viewer}},
        {"Meeting Deck",
         "Browser \xC2\xB7 Notes",
         "video.fill",
         "#FB923C",
         LayoutTemplate::dualFocus,
         {browser, editor}},
        {"Writing Studio",
         "Editor \xC2\xB7 Browser",
         "doc.text.fill",
         "#F472B6",
         LayoutTemplate::dualFocus,
         {editor, browser}},
    };
    const auto groups = DefaultWorkspaces::groups();
    // Both counts, here and for the slots below, are asserted before anything is indexed by them.
    ASSERT_EQ(groups.size(), std::size(table));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& group = groups[g];
        const auto& want = table[g];
        EXPECT_EQ(group.name, want.name);
        EXPECT_EQ(group.subtitle, want.subtitle);
        EXPECT_EQ(group.symbolName, want.symbol);
        EXPECT_EQ(group.accentHex, want.accent);
        EXPECT_TRUE(group.isSticky);
        EXPECT_EQ(group.gap, 8);
        EXPECT_EQ(group.outerPadding, 8);
        const auto frames = rects(want.layout);
        ASSERT_EQ(group.slots.size(), want.apps.size()) << want.name;
        for (std::size_t s = 0; s < group.slots.size(); ++s) {
            const auto& slot = group.slots[s];
            EXPECT_EQ(slot.bundleID, want.apps[s].first);
            EXPECT_EQ(slot.appName, want.apps[s].second);
            // The n-th app takes the n-th rectangle. In Deep Work the browser therefore gets the
            // first one, which starts at the origin.
            EXPECT_EQ(slot.rect, frames[s]);
            EXPECT_EQ(slot.rect.clamped(), slot.rect);
            EXPECT_EQ(slot.minWidth, 360);
            EXPECT_EQ(slot.minHeight, 260);
            // Walks over the addresses of the optional fields, so none of them can hold even an
            // empty string: a built-in slot carries no launch setup and no preferred title.
            for (const auto* opt :
                 {&slot.preferredWindowTitle, &slot.workingDirectory, &slot.startupCommand,
                  &slot.browserProfileDirectory, &slot.browserProfileName, &slot.startupURL})
                EXPECT_FALSE(opt->has_value());
        }
    }
}

TEST(DefaultWorkspacesTest, EveryCallGivesFreshIdsAndEqualContents) {
    const auto first = DefaultWorkspaces::groups();
    const auto second = DefaultWorkspaces::groups();
    // Group and slot ids go into one set, while count goes up with each insertion. A repeated id
    // is stored once and leaves the set smaller than the count, even if it is shared by a group
    // and a slot.
    std::set<Uuid> ids;
    std::size_t count = 0;
    for (const auto& g : first) {
        ids.insert(g.id);
        ++count;
        for (const auto& s : g.slots)
            ids.insert(s.id), ++count;
    }
    EXPECT_EQ(ids.size(), count) << "ids repeat within one call";
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t g = 0; g < first.size(); ++g) {
        // The set holds the ids of the first call, so a hit would mean that the second call handed
        // one out again.
        EXPECT_FALSE(ids.count(second[g].id));
        // A copy of the second result takes over the ids of the first, and then one comparison
        // covers the rest of the contents.
        WorkspaceGroup sameIds = second[g];
        sameIds.id = first[g].id;
        for (std::size_t s = 0; s < sameIds.slots.size(); ++s) {
            EXPECT_FALSE(ids.count(second[g].slots[s].id));
            sameIds.slots[s].id = first[g].slots[s].id;
        }
        EXPECT_EQ(sameIds, first[g]) << "contents differ apart from ids";
    }
}

} // namespace
} // namespace vantory
