/*
 * Covers what the engine does while a sticky group is active: it brings the whole group forward
 * when one of its applications comes to the front, and it re-tiles the other windows when the user
 * drags one of them to a new size. SetUp stores a group, places its windows where the layout puts
 * them and binds them. The tests then start the engine, send it desktop events and move the
 * simulated clock, because the engine answers through scheduled work. A re-tile reads the group
 * from the store again and writes the new proportions back.
 */
#include "tests/app/WindowEngineTestSupport.h"

#include "core/LayoutResolver.h"

#include <string>
#include <vector>

using namespace vantory;
using namespace vantory::testing;

namespace {

// A sticky two-column group on the primary: the terminal left, the browser right, both placed
// and bound as an apply would leave them.
class StickyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        WorkspaceGroup g;
        g.id = Uuid::random();
        g.name = "Pair";
        g.symbolName = "square";
        g.accentHex = "#38BDF8";
        g.isSticky = true;
        g.gap = 8;
        g.outerPadding = 8;
        for (auto [bundle, x] : {std::pair{DesktopFixture::terminalBundleID, 0.0},
                                 std::pair{DesktopFixture::browserBundleID, 0.5}}) {
            LayoutSlot s;
            s.id = Uuid::random();
            s.bundleID = bundle;
            s.appName = bundle;
            s.rect = {x, 0, 0.5, 1};
            g.slots.push_back(s);
        }
        store->addGroup(g);
        // Read back from the store, because later checks compare the stored group with this copy
        // as a whole.
        group = *storedGroup(g.id);

        // The windows start exactly where the layout wants them, so any later change of a frame
        // comes from the test's drag or from the engine.
        const auto frames = LayoutResolver::frames(group, usable);
        desktop().window(fx.terminalWindow)->frame = frames.at(group.slots[0].id);
        desktop().window(fx.browserWindow)->frame = frames.at(group.slots[1].id);
        bindings = {{group.slots[0].id, fx.terminal, fx.terminalWindow, "com.apple.Terminal"},
                    {group.slots[1].id, fx.browser, fx.browserWindow, "com.google.Chrome"}};
        bind(bindings);
    }

    // Sets the three pieces of state that an active group consists of: the engine's bindings, the
    // identifier in the store and the screen it is shown on. Tests that change the group or the
    // bindings call it again.
    void bind(std::vector<StickySlotBinding> b) {
        engine->stickyState.activate(group, std::move(b), fx.scheduler.wallNow());
        store->setActiveStickyGroupID(group.id);
        engine->activeDisplayScreen = primary();
        fx.scheduler.advance(Seconds{1}); // past the cooldown activation starts
    }

    // A drag with the left button held, released at once.
    void userResize(std::uint32_t window, Rect frame, bool withButton = true) {
        if (withButton) desktop().simulateInput({.type = InputEventType::leftMouseDown});
        // The frame changes while the button is still down, which is how the engine tells a user's
        // drag from a resize by a script. Running until idle delivers the events but does not
        // reach the delayed re-tile, so callers advance the clock themselves.
        desktop().userSetFrame(window, frame);
        fx.scheduler.runUntilIdle();
        desktop().simulateInput({.type = InputEventType::leftMouseUp});
        fx.scheduler.runUntilIdle();
    }

    // Keeps the log's order but only the entries for unhiding, actions and the minimised state, so
    // frame changes and other writes do not disturb the comparison.
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const auto& e : desktop().eventLog())
            if (e.starts_with("unhide") || e.starts_with("performAction") ||
                e.find("AXMinimized") != std::string::npos)
                out.push_back(e);
        return out;
    }

    // The primary's usable frame; the left window's right edge dragged to x 800.
    const Rect usable{0, 25, 1440, 805};
    // The layout area is the usable frame less the padding of 8: x 8 to 1432, 1424 wide. This
    // frame ends at 8 + 792 = 800.
    const Rect draggedLeft{8, 33, 792, 789};
    // The shared edge is now at 800 and half the gap of 8 goes to each side, so the right window
    // starts at 804 and is 1432 - 804 = 628 wide.
    const Rect movedRight{804, 33, 628, 789};

    WorkspaceGroup group;
    std::vector<StickySlotBinding> bindings;
};

} // namespace

TEST_F(StickyTest, ActivationBringsTheGroupForwardWithTheFocusedWindowLast) {
    engine->start();
    desktop().window(fx.terminalWindow)->minimized = true;
    desktop().clearEventLog();

    // The browser is already in front and visible, so it gets no unhide and no write of its
    // minimised state, only the final raise that leaves it on top.
    desktop().setFrontmost(fx.browser);
    fx.scheduler.runUntilIdle();
    const auto t = std::to_string(fx.terminal);
    const auto tw = "w" + std::to_string(fx.terminalWindow);
    const auto bw = "w" + std::to_string(fx.browserWindow);
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"unhide " + t, "setAttribute " + tw + " AXMinimized false",
                                        "performAction " + tw + " AXRaise",
                                        "performAction " + bw + " AXRaise"}));
    EXPECT_FALSE(desktop().window(fx.terminalWindow)->minimized);
    EXPECT_EQ(desktop().zOrder().front(), fx.browserWindow);
    // Un-minimising and raising activate nothing: the focus stays where the user clicked.
    ASSERT_TRUE(desktop().frontmostApplication());
    EXPECT_EQ(desktop().frontmostApplication()->pid, fx.browser);
    EXPECT_EQ(cutoutsChanged, 1);
}

TEST_F(StickyTest, AnApplicationBoundTwiceRaisesItsOtherWindowBeforeTheFocusedOne) {
    auto third = group;
    LayoutSlot extra = third.slots[0];
    extra.id = Uuid::random();
    // The left column is split in two, so the terminal now owns both an upper and a lower slot.
    third.slots[0].rect = {0, 0, 0.5, 0.5};
    extra.rect = {0, 0.5, 0.5, 0.5};
    third.slots.push_back(extra);
    store->upsertGroup(third);
    group = *storedGroup(group.id);
    const auto second = addWindow(fx.terminal, Rect(8, 420, 708, 400));
    desktop().window(second)->minimized = true;
    bindings.push_back({extra.id, fx.terminal, second, "com.apple.Terminal"});
    bind(bindings);
    engine->start();
    desktop().setFrontmost(fx.browser);
    // Lets the first activation finish and its cooldown pass; otherwise its actions would mix with
    // those of the switch being tested.
    fx.scheduler.advance(Seconds{1});
    desktop().clearEventLog();

    // Names the window that has to be raised last, since the application has two in the group.
    desktop().setFocusedWindow(fx.terminal, fx.terminalWindow);
    desktop().setFrontmost(fx.terminal);
    fx.scheduler.runUntilIdle();
    const auto bw = "w" + std::to_string(fx.browserWindow);
    const auto sw = "w" + std::to_string(second);
    const auto tw = "w" + std::to_string(fx.terminalWindow);
    // The terminal is in front, so it is not unhidden, but its second window is still restored and
    // raised. The browser's window gets the write although the test never minimised it, so the
    // engine does not depend on knowing its state.
    EXPECT_EQ(actions(), (std::vector<std::string>{"unhide " + std::to_string(fx.browser),
                                                   "setAttribute " + bw + " AXMinimized false",
                                                   "performAction " + bw + " AXRaise",
                                                   "setAttribute " + sw + " AXMinimized false",
                                                   "performAction " + sw + " AXRaise",
                                                   "performAction " + tw + " AXRaise"}));
}

TEST_F(StickyTest, AUserResizeRetilesTheGroupAndSavesTheProportions) {
    engine->start();
    userResize(fx.terminalWindow, draggedLeft);
    // Counted after the drag, so that the difference below belongs to the re-tile alone.
    const int before = cutoutsChanged;

    fx.scheduler.advance(Seconds{0.069});
    EXPECT_NE(frameOf(fx.browserWindow), movedRight) << "the re-tile waits 0.07 s";

    // Together 0.071 s have now passed, just over the delay.
    fx.scheduler.advance(Seconds{0.002});
    EXPECT_EQ(frameOf(fx.browserWindow), movedRight);
    EXPECT_EQ(frameOf(fx.terminalWindow), draggedLeft) << "the resized window is left alone";
    const auto saved = storedGroup(group.id);
    ASSERT_TRUE(saved);
    // The dragged window takes 792 of the 1424 in the layout area, about 0.556, and the browser's
    // slot starts at that same fraction. Keeping the old 0.5 would undo the drag at the next
    // apply.
    EXPECT_NEAR(saved->slots[0].rect.width, 792.0 / 1424.0, 1e-9);
    EXPECT_NEAR(saved->slots[1].rect.x, 792.0 / 1424.0, 1e-9);
    EXPECT_EQ(cutoutsChanged, before + 1);

    // What the next launch reads back.
    VantoryStore reread(VantoryStoreEnvironment{fx.scheduler, fx.desktop, fx.desktop, root, {}});
    auto it = std::ranges::find(reread.groups(), group.id, &WorkspaceGroup::id);
    ASSERT_NE(it, reread.groups().end());
    EXPECT_EQ(it->slots, saved->slots);
}

TEST_F(StickyTest, ASiblingWithoutANumberIsFoundThroughItsApplication) {
    // Number 0 stands for a window whose number is not known, so the engine has only the process
    // to find it by.
    bindings[1].windowID = 0;
    bind(bindings);
    engine->start();
    userResize(fx.terminalWindow, draggedLeft);
    fx.scheduler.advance(Seconds{1});
    EXPECT_EQ(frameOf(fx.browserWindow), movedRight);
}

TEST_F(StickyTest, ResizesThatDoNotRetile) {
    struct Case {
        const char* name;
        bool withButton;
        bool sticky;
    };
    for (auto c : {Case{"resized by a script, no button down", false, true},
                   Case{"no sticky group active", true, false}}) {
        // Taken anew in each round, since the same windows serve both cases.
        const Rect right = frameOf(fx.browserWindow);
        if (!c.sticky) engine->stickyState.reset();
        engine->start();
        userResize(fx.terminalWindow, draggedLeft, c.withButton);
        fx.scheduler.advance(Seconds{1});
        EXPECT_EQ(frameOf(fx.browserWindow), right) << c.name;
        EXPECT_EQ(storedGroup(group.id), group) << c.name;
        engine->stop();
    }
}

// The group kept since the apply may be stale: the Studio edited or deleted it meanwhile.
TEST_F(StickyTest, TheRetileWorksOnTheStoredGroupNotTheCopyFromTheApply) {
    // The edits go through the store alone. The engine keeps the copy it was activated with, which
    // is what makes that copy stale.
    struct Case {
        const char* name;
        std::function<void(VantoryStore&, WorkspaceGroup&)> edit;
        bool retiles;
    };
    const Case cases[] = {
        {"renamed, with a new gap",
         [](VantoryStore& s, WorkspaceGroup& g) {
             g.name = "Renamed";
             g.gap = 12;
             s.upsertGroup(g);
         },
         true},
        {"deleted", [](VantoryStore& s, WorkspaceGroup& g) { s.deleteGroup(g.id); }, false},
        {"no longer sticky",
         [](VantoryStore& s, WorkspaceGroup& g) {
             g.isSticky = false;
             s.upsertGroup(g);
         },
         false},
        {"the browser's slot removed",
         [](VantoryStore& s, WorkspaceGroup& g) {
             g.slots.pop_back();
             g.slots[0].rect = {0, 0, 1, 1};
             s.upsertGroup(g);
         },
         false},
    };
    for (const auto& c : cases) {
        SetUp();
        engine->start();
        auto edited = group;
        c.edit(*store, edited);
        // Taken after the edit, so a re-tile that wrote back the old copy would show as a
        // difference. For the deleted group both sides are empty, which also proves it was not
        // stored again.
        const auto storedBefore = storedGroup(group.id);
        const Rect right = frameOf(fx.browserWindow);

        userResize(fx.terminalWindow, draggedLeft);
        fx.scheduler.advance(Seconds{1});

        const auto stored = storedGroup(group.id);
        if (c.retiles) {
            ASSERT_TRUE(stored) << c.name;
            EXPECT_EQ(stored->name, "Renamed") << c.name;
            EXPECT_EQ(stored->gap, 12) << c.name;
            // The gap does not change the width of the layout area, so the fraction is the same as
            // with the old gap.
            EXPECT_NEAR(stored->slots[0].rect.width, 792.0 / 1424.0, 1e-9) << c.name;
            EXPECT_NE(frameOf(fx.browserWindow), right) << c.name;
        } else {
            EXPECT_EQ(stored, storedBefore) << c.name << ": the store keeps the edit";
            EXPECT_EQ(frameOf(fx.browserWindow), right) << c.name;
            // When the stored group no longer fits the bindings, the sticky lock ends in the
            // engine and in the store, so that later drags do not try again.
            EXPECT_FALSE(engine->stickyState.isActive()) << c.name;
            EXPECT_FALSE(store->activeStickyGroupID()) << c.name;
        }
    }
}

TEST_F(StickyTest, APendingRetileEndsWithTheEngine) {
    for (bool destroy : {false, true}) {
        SetUp();
        engine->start();
        // Returns with the re-tile scheduled but not yet run, which is the moment at which the
        // engine has to end.
        userResize(fx.terminalWindow, draggedLeft);
        const Rect right = frameOf(fx.browserWindow);
        if (destroy)
            engine.reset();
        else
            engine->stop();
        desktop().clearEventLog();
        // Goes well past the 0.07 s delay. A task that outlived the engine would run here and, in
        // the second round, reach an object that no longer exists.
        fx.scheduler.advance(Seconds{1});
        EXPECT_EQ(frameOf(fx.browserWindow), right) << destroy;
        EXPECT_EQ(storedGroup(group.id), group) << destroy;
        EXPECT_TRUE(desktop().eventLog("setAttribute").empty()) << destroy;
    }
}
