/*
 * Checks what happens to a second display when a workspace group is applied to the first: which
 * screen is picked as swap partner, and which windows the engine carries over to it. The tests
 * fill the engine's displayWorkspaces map by hand, call swapPartnerScreen or moveDisplacedGroup
 * directly, then compare frames, the event log and the map. That map is the shared state: the
 * group recorded for display 1 decides between moving bound windows into their slots and moving
 * loose windows in proportion.
 */
#include "tests/app/WindowEngineTestSupport.h"

#include "core/LayoutResolver.h"

#include <string>
#include <vector>

using namespace vantory;
using namespace vantory::testing;

namespace {

// Slots split the unit square into equal columns: count 3 gives x = 0, 1/3 and 2/3, each 1/3 wide.
// The cast to double matters, since i / count in integers would put every slot at 0. Ids are
// random, so two calls with the same arguments still make two different groups.
WorkspaceGroup columns(std::string name, int count) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = std::move(name);
    g.gap = 8;
    g.outerPadding = 8;
    for (int i = 0; i < count; ++i) {
        LayoutSlot s;
        s.id = Uuid::random();
        s.rect = {static_cast<double>(i) / count, 0, 1.0 / count, 1};
        g.slots.push_back(s);
    }
    return g;
}

class SwapTest : public EngineTest {
protected:
    // The primary is the target (display 1), the secondary the partner (display 2).
    const Rect targetFrame{0, 0, 1440, 900};
    // Usable areas have a top-left origin: 25 are taken off the top and 900 - 25 - 805 = 70 off
    // the bottom. PartnerScreenChoice writes the same area with y = 70, measured from the bottom.
    const Rect targetUsable{0, 25, 1440, 805};
    const Rect partnerUsable{1440, -155, 1920, 1055};

    DisplacedGroupMove move(const Uuid& applied, const WindowNumberSet& claimed) {
        return engine->moveDisplacedGroup(1, 2, applied, claimed, targetFrame, targetUsable,
                                          partnerUsable, 1);
    }
};

} // namespace

TEST_F(SwapTest, PartnerScreenChoice) {
    const auto applied = columns("Applied", 2);
    const auto other = columns("Other", 2);
    const std::vector<Rect> onRight{Rect(1600, 0, 800, 600), Rect(2400, 0, 800, 600)};
    const std::vector<Rect> onLeft{Rect(100, 100, 800, 500)};
    Screen left{Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805), std::nullopt};
    Screen right{Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1055), std::nullopt};

    struct Case {
        const char* name;
        std::vector<Screen> screens;
        std::map<std::uint32_t, WorkspaceGroup> shown;
        std::size_t target;
        std::vector<Rect> preApply;
        std::optional<std::size_t> expected;
    };
    // target and expected are indexes into the case's own screens. The table is built before the
    // loop because primary() and secondary() read the desktop's current list, which the loop
    // replaces; after the one-screen case secondary() would be out of range. In the last case
    // index 1 is both the target passed and the answer, since without numbers the lookup settles
    // on index 0 as the target.
    const Case cases[] = {
        {"one display", {primary()}, {}, 0, onRight, std::nullopt},
        {"where the windows stood before, with nothing recorded",
         {primary(), secondary()},
         {},
         0,
         onRight,
         1},
        {"the display that last showed the group",
         {primary(), secondary()},
         {{2, applied}},
         0,
         onLeft,
         1},
        {"another display showing another group",
         {primary(), secondary()},
         {{2, other}},
         0,
         onLeft,
         std::nullopt},
        {"the group shown on the target itself",
         {primary(), secondary()},
         {{1, applied}},
         0,
         onLeft,
         std::nullopt},
        {"no display numbers: the target is the first of them", {left, right}, {}, 1, onRight, 1},
    };
    for (const auto& c : cases) {
        desktop().setScreens(c.screens);
        // Records from the previous case would otherwise still name a display for the applied
        // group.
        engine->displayWorkspaces.clear();
        for (const auto& [display, group] : c.shown)
            engine->displayWorkspaces[display] = {group, {}};
        const auto partner =
            engine->swapPartnerScreen(applied.id, c.screens[c.target], c.screens[0], c.preApply);
        if (c.expected) {
            EXPECT_EQ(partner, c.screens[*c.expected]) << c.name;
        } else {
            EXPECT_FALSE(partner) << c.name;
        }
    }

    desktop().setScreens({primary(), secondary()});
    // Same geometry as a listed screen, but a number none of them has, so a match by frame would
    // be wrong here.
    Screen unknown = primary();
    unknown.displayNumber = 9;
    EXPECT_FALSE(engine->swapPartnerScreen(applied.id, unknown, primary(), onRight))
        << "a target that is not among the screens";
}

// Three slots, three fates: the terminal's window is minimised, the Finder's is claimed by the new
// apply, and the editor's is the one left to move.
TEST_F(SwapTest, TheDisplacedGroupMovesWithTheWindowsStillOnTheTarget) {
    const Pid editor = addApp("com.example.Editor", "Editor");
    const auto editorWindow = addWindow(editor, Rect(980, 33, 452, 789));
    const auto displaced = columns("Displaced", 3);
    const std::vector<StickySlotBinding> bindings{
        {displaced.slots[0].id, fx.terminal, fx.terminalWindow, "com.apple.Terminal"},
        {displaced.slots[1].id, fx.finder, fx.finderWindow, "com.apple.finder"},
        {displaced.slots[2].id, editor, editorWindow, "com.example.Editor"}};
    engine->displayWorkspaces[1] = {displaced, bindings};
    desktop().window(fx.terminalWindow)->minimized = true;
    desktop().clearEventLog();

    // A random id cannot match the recorded group, which therefore counts as displaced.
    const auto result = move(Uuid::random(), {fx.finderWindow});
    EXPECT_EQ(result.moved, WindowNumberSet{editorWindow});
    EXPECT_EQ(result.groupName, "Displaced");
    EXPECT_EQ(frameOf(editorWindow),
              LayoutResolver::frames(displaced, partnerUsable).at(displaced.slots[2].id));
    EXPECT_EQ(frameOf(fx.finderWindow), Rect(200, 150, 700, 450)) << "claimed by the apply";
    EXPECT_EQ(desktop().eventLog("unhide"),
              (std::vector<std::string>{"unhide " + std::to_string(editor)}));
    // Stops here if the record is absent, because operator[] below would create an empty one.
    ASSERT_TRUE(engine->displayWorkspaces.contains(2));
    EXPECT_EQ(engine->displayWorkspaces[2].group, displaced);
    EXPECT_EQ(engine->displayWorkspaces[2].bindings, (std::vector<StickySlotBinding>{bindings[2]}));
    EXPECT_EQ(engine->displayWorkspaces[1].bindings, bindings) << "the apply replaces it";
}

TEST_F(SwapTest, LooseWindowsMoveProportionallyWhenTheTargetShowsTheAppliedGroup) {
    const auto applied = columns("Applied", 2);
    engine->displayWorkspaces[1] = {applied, {}};
    engine->displayWorkspaces[2] = {columns("Partner", 1), {}};
    const Pid editor = addApp("com.example.Editor", "Editor");
    // Scaled by 1920/1440 and 1055/805 this would be 200 x about 144, under the minimum in both
    // directions.
    const auto tiny = addWindow(editor, Rect(300, 300, 150, 110));
    desktop().clearEventLog();

    const auto result = move(applied.id, {fx.finderWindow});
    EXPECT_EQ(result.moved, (WindowNumberSet{tiny, fx.terminalWindow}));
    EXPECT_FALSE(result.groupName);
    EXPECT_EQ(frameOf(fx.terminalWindow),
              LayoutResolver::translatedFrame(Rect(100, 100, 800, 500), targetUsable, partnerUsable,
                                              240, 180));
    EXPECT_EQ(frameOf(tiny).size(), (Size{240, 180})) << "never smaller than 240 x 180";
    EXPECT_EQ(frameOf(fx.finderWindow), Rect(200, 150, 700, 450));
    // Raised back to front, so the front-most window stays in front.
    EXPECT_EQ(desktop().eventLog("performAction"),
              (std::vector<std::string>{"performAction w" + std::to_string(fx.terminalWindow) +
                                            " AXRaise",
                                        "performAction w" + std::to_string(tiny) + " AXRaise"}));
    EXPECT_FALSE(engine->displayWorkspaces.contains(2));
    EXPECT_TRUE(engine->displayWorkspaces.contains(1));
}

TEST_F(SwapTest, NothingToMove) {
    // The displaced group's only window was claimed: the loose windows are tried, and there
    // are none left on the target.
    const auto displaced = columns("Displaced", 1);
    engine->displayWorkspaces[1] = {
        displaced, {{displaced.slots[0].id, fx.terminal, fx.terminalWindow, "com.apple.Terminal"}}};
    // This record is dropped by the call even though no window moves.
    engine->displayWorkspaces[2] = {displaced, {}};
    const auto result = move(Uuid::random(), {fx.terminalWindow, fx.finderWindow});
    EXPECT_TRUE(result.moved.empty());
    EXPECT_FALSE(result.groupName);
    EXPECT_FALSE(engine->displayWorkspaces.contains(2));
}
