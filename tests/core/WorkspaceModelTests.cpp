/*
 * Pins down the value behaviour of the workspace types: how a NormalizedRect is clamped, and when
 * slots and groups count as equal. Equality and std::hash are tested together, because the
 * unordered sets used here find a value by its hash first and then by comparing. Most tests start
 * from slot(), change one thing in a copy and compare the copy with the original.
 */
#include "core/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

namespace vantory {
namespace {

struct ClampCase {
    NormalizedRect in;
    NormalizedRect out;
};

TEST(NormalizedRectTest, ClampedMovesAndShrinksIntoUnitSquare) {
    // A side is at least 0.05, an origin lies between 0 and 0.95, and a side is then cut to what
    // is left of the square. In the first case y 0.97 becomes 0.95, and height 2 becomes 1 - 0.95.
    // That is written as a subtraction because in doubles it is not quite 0.05. In the second,
    // width 0.8 from x 0.5 becomes 0.5.
    const ClampCase cases[] = {
        {{-0.2, 0.97, 0, 2}, {0, 0.95, 0.05, 1 - 0.95}},
        {{0.5, 0.5, 0.8, 0.01}, {0.5, 0.5, 0.5, 0.05}},
        {{0, 0, 1, 1}, {0, 0, 1, 1}},
        {{2, -3, -1, -1}, {0.95, 0, 0.05, 0.05}},
        {{0.25, 0.1, 0.5, 0.3}, {0.25, 0.1, 0.5, 0.3}},
    };
    for (const auto& c : cases) {
        const NormalizedRect r = c.in.clamped();
        EXPECT_EQ(r, c.out) << c.in.x << "," << c.in.y << "," << c.in.width << "," << c.in.height;
        EXPECT_LE(r.maxX(), 1.0);
        EXPECT_LE(r.maxY(), 1.0);
    }
}

TEST(NormalizedRectTest, MaxEdgesAddSize) {
    // These fractions are exact in binary, so the sums can be compared with EXPECT_EQ.
    const NormalizedRect r{0.25, 0.5, 0.5, 0.25};
    EXPECT_EQ(r.maxX(), 0.75);
    EXPECT_EQ(r.maxY(), 0.75);
}

LayoutSlot slot(Uuid id, NormalizedRect rect) {
    // Filled by position, so the values must follow the order of LayoutSlot's fields. 360 and 260
    // are the minimum width and height, and the optional fields stay absent.
    return {id,  "com.apple.Safari", "Safari",     std::nullopt, rect,         360,
            260, std::nullopt,       std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

TEST(WorkspaceModelTest, EqualityIsFieldByFieldAndOrdered) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const WorkspaceGroup g{
        Uuid::random(), "G",       "",
        "doc",          "#FFFFFF", {slot(a, {0, 0, 0.5, 1}), slot(b, {0.5, 0, 0.5, 1})},
        true,           8,         8};

    WorkspaceGroup reordered = g;
    std::swap(reordered.slots[0], reordered.slots[1]);
    EXPECT_NE(g, reordered);

    EXPECT_NE(slot(a, {0, 0, 0.5, 1}), slot(a, {0, 0, 0.6, 1}));

    LayoutSlot emptyURL = slot(a, {0, 0, 1, 1});
    emptyURL.startupURL = "";
    EXPECT_NE(emptyURL, slot(a, {0, 0, 1, 1})) << "empty text is not the same as absent";

    // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken from the raw bits would
    // give equal groups different hashes.
    WorkspaceGroup signedZero = g;
    signedZero.gap = 0;
    WorkspaceGroup negativeZero = g;
    negativeZero.gap = -0.0;
    EXPECT_EQ(signedZero, negativeZero);
    EXPECT_EQ(std::hash<WorkspaceGroup>{}(signedZero), std::hash<WorkspaceGroup>{}(negativeZero));
}

// A hand-written equality can forget a field: each change below must make the values unequal.
TEST(WorkspaceModelTest, EveryFieldTakesPartInEquality) {
    LayoutSlot base = slot(Uuid::random(), {0.1, 0.2, 0.3, 0.4});
    // Set here so that clearing it below is a real change.
    base.workingDirectory = "~";
    const std::function<void(LayoutSlot&)> slotChanges[] = {
        [](LayoutSlot& s) { s.id = Uuid::random(); },
        [](LayoutSlot& s) { s.bundleID = "com.apple.Notes"; },
        [](LayoutSlot& s) { s.appName = "Notes"; },
        [](LayoutSlot& s) { s.preferredWindowTitle = "T"; },
        [](LayoutSlot& s) { s.rect.x = 0.11; },
        [](LayoutSlot& s) { s.rect.y = 0.21; },
        [](LayoutSlot& s) { s.rect.width = 0.31; },
        [](LayoutSlot& s) { s.rect.height = 0.41; },
        [](LayoutSlot& s) { s.minWidth = 361; },
        [](LayoutSlot& s) { s.minHeight = 261; },
        [](LayoutSlot& s) { s.workingDirectory = std::nullopt; },
        [](LayoutSlot& s) { s.startupCommand = "ls"; },
        [](LayoutSlot& s) { s.browserProfileDirectory = "Default"; },
        [](LayoutSlot& s) { s.browserProfileName = "Me"; },
        [](LayoutSlot& s) { s.startupURL = "a.b"; },
    };
    // Collects the base and each changed copy. The final count, one more than the number of
    // changes, shows that the copies also differ from one another and not just from the base.
    std::unordered_set<LayoutSlot> slots{base};
    for (std::size_t i = 0; i < std::size(slotChanges); ++i) {
        LayoutSlot changed = base;
        slotChanges[i](changed);
        EXPECT_NE(changed, base) << i;
        slots.insert(changed);
    }
    EXPECT_EQ(slots.size(), std::size(slotChanges) + 1);

    // The values are chosen to differ from what the changes below set: a subtitle that can be
    // emptied, a true isSticky, and one slot to clear or alter.
    const WorkspaceGroup group{Uuid::random(), "G", "S", "doc", "#FFFFFF", {base}, true, 8, 8};
    const std::function<void(WorkspaceGroup&)> groupChanges[] = {
        [](WorkspaceGroup& g) { g.id = Uuid::random(); },
        [](WorkspaceGroup& g) { g.name = "H"; },
        [](WorkspaceGroup& g) { g.subtitle = ""; },
        [](WorkspaceGroup& g) { g.symbolName = "x"; },
        [](WorkspaceGroup& g) { g.accentHex = "#000000"; },
        [](WorkspaceGroup& g) { g.slots.clear(); },
        [](WorkspaceGroup& g) { g.slots[0].minWidth = 1; },
        [](WorkspaceGroup& g) { g.isSticky = false; },
        [](WorkspaceGroup& g) { g.gap = 9; },
        [](WorkspaceGroup& g) { g.outerPadding = 7; },
    };
    for (std::size_t i = 0; i < std::size(groupChanges); ++i) {
        WorkspaceGroup changed = group;
        groupChanges[i](changed);
        EXPECT_NE(changed, group) << i;
    }
}

TEST(WorkspaceModelTest, CanonicallyEquivalentTextsAreEqualAndHashAlike) {
    LayoutSlot composed = slot(Uuid::random(), {0, 0, 1, 1});
    composed.appName = "Caf\xC3\xA9";           // é as one code point
    composed.preferredWindowTitle = "\xC3\x85"; // Å
    LayoutSlot decomposed = composed;
    decomposed.appName = "Cafe\xCC\x81";           // e + combining acute
    decomposed.preferredWindowTitle = "A\xCC\x8A"; // A + combining ring
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<LayoutSlot>{}(composed), std::hash<LayoutSlot>{}(decomposed));

    // Only the case of the first letter differs now, as the window titles are still equivalent.
    decomposed.appName = "cafe\xCC\x81";
    EXPECT_NE(composed, decomposed) << "no case folding";

    const WorkspaceGroup g1{Uuid::random(), "Caf\xC3\xA9", "", "", "", {composed}, false, 0, 0};
    WorkspaceGroup g2 = g1;
    g2.name = "Cafe\xCC\x81";
    EXPECT_EQ(g1, g2);
    // The set keeps one element only if both groups hash alike and compare equal.
    const std::unordered_set<WorkspaceGroup> set{g1, g2};
    EXPECT_EQ(set.size(), 1u);
}

} // namespace
} // namespace vantory
