/*
 * Exercises the state machine that keeps the windows of a sticky group together. Activating it
 * stores the group with its window bindings and starts a cooldown; bringing an application forward
 * or resizing a window is then answered with the windows to act on, or with nothing. An accepted
 * event restarts the cooldown, so events that follow from moving the windows do not set off
 * another round. Taking over a stored group either refreshes the group in place or resets the
 * machine. Time is passed in as an argument, so the tests neither wait nor read a clock.
 */
#include "core/StickyGroupStateMachine.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

using namespace vantory;
using namespace std::chrono_literals;

namespace {

using TimePoint = StickyGroupStateMachine::TimePoint;
// An arbitrary start well away from TimePoint::min(), the value that stands for no suppression.
const TimePoint t0 = TimePoint{} + 1000h;

// The cast cuts the seconds down to whole clock ticks. Tests compare suppressUntil for equality
// with these values, so the machine's own 0.45 s has to come out at the same tick.
TimePoint at(double seconds) {
    return t0 +
           std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

// Ids are fixed by their number, so two calls of twoColumns() build equal groups and a whole group
// can be compared with a fresh one.
Uuid slotId(int i) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(i);
    return Uuid(bytes);
}

WorkspaceGroup twoColumns(bool sticky = true) {
    WorkspaceGroup g;
    g.id = slotId(99);
    g.name = "Pair";
    g.isSticky = sticky;
    g.gap = 8;
    g.outerPadding = 8;
    for (int i = 0; i < 2; ++i) {
        LayoutSlot s;
        s.id = slotId(i);
        s.bundleID = "com.example." + std::to_string(i);
        s.rect = {i * 0.5, 0, 0.5, 1};
        g.slots.push_back(s);
    }
    return g;
}

// Window 11 of pid 100 in the left slot, window 21 of pid 200 in the right one.
std::vector<StickySlotBinding> pairBindings() {
    return {{slotId(0), 100, 11, "com.example.0"}, {slotId(1), 200, 21, "com.example.1"}};
}

// The cooldown runs until at(0.45); a test that wants its event accepted has to use that instant
// or a later one.
StickyGroupStateMachine activeMachine() {
    StickyGroupStateMachine m(0.45s);
    m.activate(twoColumns(), pairBindings(), t0);
    return m;
}

// The padding of 8 turns this into an area from (8, 33) measuring 1424 by 859, the base of the
// fractions below. The shared edge at 0.5 lies at x 720.
const Rect visible{0, 25, 1440, 875};

} // namespace

TEST(StickyGroupStateMachine, IsActiveNeedsAStickyGroupWithBindings) {
    struct Case {
        bool hasGroup, sticky, hasBindings, active;
    };
    for (auto c : {Case{true, true, true, true}, Case{true, false, true, false},
                   Case{true, true, false, false}, Case{false, true, true, false}}) {
        StickyGroupStateMachine m(0.45s);
        // The fields are set directly, without activate(), to reach combinations such as bindings
        // without a group.
        if (c.hasGroup) m.activeGroup = twoColumns(c.sticky);
        if (c.hasBindings) m.bindings = pairBindings();
        EXPECT_EQ(m.isActive(), c.active) << c.hasGroup << c.sticky << c.hasBindings;
    }
}

TEST(StickyGroupStateMachine, ResetReturnsToTheInitialState) {
    auto m = activeMachine();
    m.reset();
    EXPECT_FALSE(m.activeGroup);
    EXPECT_TRUE(m.bindings.empty());
    EXPECT_EQ(m.suppressUntil, TimePoint::min());
}

TEST(StickyGroupStateMachine, ActivationSplitsBindingsAndStartsSuppression) {
    auto m = activeMachine();
    // A second window of pid 100, so that the application's own windows are more than one.
    m.bindings.push_back({slotId(2), 100, 12, "com.example.0"});

    // Inside the cooldown that activate() started.
    EXPECT_FALSE(m.handleActivation(100, at(0.2)));

    auto answer = m.handleActivation(100, at(0.45)); // at the instant: accepted
    ASSERT_TRUE(answer);
    // Bindings are split by pid, and both lists keep the order in which the windows were bound.
    EXPECT_EQ(answer->others, (std::vector<StickySlotBinding>{m.bindings[1]}));
    EXPECT_EQ(answer->own, (std::vector<StickySlotBinding>{m.bindings[0], m.bindings[2]}));
    // The new cooldown counts from the accepted event, 0.45 + 0.45. The refused one at 0.2 did not
    // extend the first, or the event at 0.45 would have been refused too.
    EXPECT_EQ(m.suppressUntil, at(0.9));

    EXPECT_FALSE(m.handleActivation(200, at(0.65)));
    EXPECT_TRUE(m.handleActivation(200, at(0.9)));
}

TEST(StickyGroupStateMachine, ActivationOfAnUnboundApplicationKeepsTheSuppression) {
    auto m = activeMachine();
    // An application outside the group must not start a cooldown, as that would swallow the next
    // activation of a bound one.
    EXPECT_FALSE(m.handleActivation(300, at(5)));
    EXPECT_EQ(m.suppressUntil, at(0.45));

    StickyGroupStateMachine inactive(0.45s);
    inactive.activeGroup = twoColumns(false);
    inactive.bindings = pairBindings();
    EXPECT_FALSE(inactive.handleActivation(100, at(5)));
}

TEST(StickyGroupStateMachine, DraggingTheSharedEdgeMovesTheNeighbour) {
    // The same drag on a screen of twice the device pixels per point: the gap and the padding
    // are points, so every frame doubles and the edge stays at the same share of the area.
    for (double r : {1.0, 2.0}) {
        SCOPED_TRACE(r);
        auto scaled = [r](Rect f) { return Rect(f.x * r, f.y * r, f.w() * r, f.h() * r); };
        // A fresh machine per scale, because an accepted resize changes the stored group and
        // starts a cooldown.
        auto m = activeMachine();
        // The left window's right edge now ends at x 800: (800 - 8) / 1424 of the padded area.
        auto result =
            m.reflowAfterResize(11, at(1), scaled(Rect(8, 33, 792, 859)), scaled(visible), r);
        ASSERT_TRUE(result);
        const double edge = 792.0 / 1424.0;
        EXPECT_NEAR(result->group.slots[0].rect.width, edge, 1e-9);
        EXPECT_NEAR(result->group.slots[1].rect.x, edge, 1e-9);
        EXPECT_NEAR(result->group.slots[1].rect.width, 1 - edge, 1e-9);
        EXPECT_EQ(result->group.slots[1].rect.y, 0);
        // What is kept stays in points.
        EXPECT_EQ(result->group.gap, 8);
        EXPECT_EQ(result->group.outerPadding, 8);

        ASSERT_EQ(result->siblingFrames.size(), 1u);
        EXPECT_EQ(result->siblingFrames[0].binding, pairBindings()[1]);
        // Half a gap right of the new edge, up to the padding.
        EXPECT_EQ(result->siblingFrames[0].frame, scaled(Rect(804, 33, 628, 859)));

        // The machine keeps the new layout itself, so the next resize is measured against the
        // moved edge.
        EXPECT_EQ(m.activeGroup, result->group);
        EXPECT_EQ(m.suppressUntil, at(1.45));
        EXPECT_FALSE(
            m.reflowAfterResize(11, at(1.2), scaled(Rect(8, 33, 700, 859)), scaled(visible), r));
    }
}

TEST(StickyGroupStateMachine, ResizesThatChangeNothing) {
    struct Case {
        const char* name;
        std::uint32_t windowID;
        double when;
        Rect observed;
        Rect visible;
    };
    // The edge is taken from the window's right side. In the small drag it ends at 734, and (734 -
    // 8) / 1424 is about 0.51, too close to 0.5. In the border case it ends at 712, or about
    // 0.494, so the large changes on the other three sides remain without effect. In the last case
    // 60 / 100 would be a clear move to 0.6, but a padded width of 100 is refused.
    const Case cases[] = {
        // 0.01 of the area: below the smallest move.
        {"small drag", 11, 1, Rect(8, 33, 712 + 14, 859), visible},
        // Its left, top and bottom edges lie on the border and are never tested.
        {"border edges", 11, 1, Rect(200, 100, 512, 700), visible},
        {"unbound window", 99, 1, Rect(8, 33, 792, 859), visible},
        {"window number unknown", 0, 1, Rect(8, 33, 792, 859), visible},
        {"inside the cooldown", 11, 0.3, Rect(8, 33, 792, 859), visible},
        {"area too small", 11, 1, Rect(8, 33, 60, 80), Rect(0, 0, 116, 300)},
    };
    for (const auto& c : cases) {
        auto m = activeMachine();
        EXPECT_FALSE(m.reflowAfterResize(c.windowID, at(c.when), c.observed, c.visible, 1))
            << c.name;
        // A refused resize must leave the stored group as it was, not merely answer nothing.
        EXPECT_EQ(m.activeGroup, twoColumns()) << c.name;
    }
}

TEST(StickyGroupStateMachine, ReflowWithoutABoundSiblingAnswersNone) {
    auto m = activeMachine();
    // The edge does move far enough here, but with the right window unbound there is no frame left
    // to hand out.
    m.bindings.pop_back();
    EXPECT_FALSE(m.reflowAfterResize(11, at(1), Rect(8, 33, 792, 859), visible, 1));
}

TEST(StickyGroupStateMachine, AdoptingTheStoredGroup) {
    auto renamed = twoColumns();
    renamed.name = "Renamed in the Studio";
    auto withoutRightSlot = twoColumns();
    withoutRightSlot.slots.pop_back();
    auto withExtraSlot = twoColumns();
    withExtraSlot.slots.push_back(withExtraSlot.slots.back());
    // The copied slot needs an id of its own, or it would pass for the right slot that is already
    // bound.
    withExtraSlot.slots.back().id = slotId(7);

    struct Case {
        const char* name;
        std::optional<WorkspaceGroup> stored;
        bool adopted;
    };
    // What counts is that the group still exists, is still sticky and still holds the slots that
    // windows are bound to. Other edits are taken over while the bindings stay; an added slot
    // simply has no window yet.
    const Case cases[] = {
        {"deleted", std::nullopt, false},
        {"no longer sticky", twoColumns(false), false},
        {"bound slot removed", withoutRightSlot, false},
        {"renamed", renamed, true},
        {"slot added", withExtraSlot, true},
    };
    for (const auto& c : cases) {
        auto m = activeMachine();
        EXPECT_EQ(m.adoptStoredGroup(c.stored), c.adopted) << c.name;
        if (c.adopted) {
            EXPECT_EQ(m.activeGroup, c.stored) << c.name;
            EXPECT_EQ(m.bindings, pairBindings()) << c.name;
        } else {
            EXPECT_FALSE(m.isActive()) << c.name;
            EXPECT_EQ(m.suppressUntil, TimePoint::min()) << c.name;
        }
    }
}
