/*
 * Checks how the engine turns the desktop's windows into results for the rest of the program: the
 * live list in the store, a sticky group captured from one screen, the centred frame of a rescued
 * window and the cutouts used for dimming. The tests arrange a simulated desktop, call the engine
 * and read the outcome from the store, the return value or the simulated windows. A newly added
 * window goes in front, so the order of the add calls fixes the order the tests expect. Capture
 * refreshes the live list on its way but is not bound by that list's limit of twelve.
 */
#include "tests/app/WindowEngineTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using namespace vantory;
using namespace vantory::testing;

namespace {

class LiveWindowsTest : public EngineTest {
protected:
    std::vector<std::uint32_t> liveNumbers() {
        std::vector<std::uint32_t> out;
        for (const auto& item : store->liveWindows())
            out.push_back(item.windowID);
        return out;
    }
    // The title is optional so that a test can add a window that has no title at all.
    std::uint32_t addNamed(Pid owner, Rect frame, std::optional<std::string> title) {
        SimWindowSpec spec;
        spec.title = std::move(title);
        spec.frame = frame;
        return desktop().addWindow(owner, spec);
    }
};

} // namespace

TEST_F(LiveWindowsTest, TheListHoldsTheTwelveFrontmostWindows) {
    const Pid editor = addApp("com.example.Editor", "Editor");
    std::vector<std::uint32_t> made;
    // Fourteen windows are two over the limit, so the two made first drop out, together with the
    // windows that were already on the desktop behind them.
    for (int i = 0; i < 14; ++i)
        made.push_back(addWindow(editor, Rect(20.0 * i, 40, 400, 300)));
    engine->refreshLiveWindows();
    // Each new window went in front: the last made is listed first.
    EXPECT_EQ(liveNumbers(), std::vector<std::uint32_t>(made.rbegin(), made.rbegin() + 12));
}

TEST_F(LiveWindowsTest, TheListKeepsOtherApplicationsOrdinaryWindows) {
    // The spec sets a bundle identifier but no name, and the entries expected below then carry
    // "App" as the application name.
    SimAppSpec nameless;
    nameless.bundleID = "com.example.Nameless";
    const Pid anonymous = desktop().addApplication(nameless);
    const Pid spotlight = addApp("com.apple.Spotlight", "Spotlight");
    const Pid bar = addApp("com.example.Bar", "uBar");

    // These four are as large as an ordinary window, so it is their owner, not their size, that
    // keeps them out of the list.
    addWindow(fx.own, Rect(0, 0, 800, 600));
    addWindow(fx.dock, Rect(0, 0, 800, 600));
    addWindow(spotlight, Rect(0, 0, 800, 600));
    addWindow(bar, Rect(0, 0, 800, 600));
    // One unit of height decides: 160 x 119 stays out while 160 x 120 gets in, so the lower limit
    // itself still counts as large enough.
    const auto narrow = addWindow(anonymous, Rect(0, 0, 160, 119));
    const auto smallest = addNamed(anonymous, Rect(0, 0, 160, 120), std::nullopt);
    // The blanks and the line break around the title are trimmed away in the list, and a missing
    // title is listed as an empty string.
    const auto padded = addNamed(anonymous, Rect(10, 20, 300, 200), "  Report.txt \n");
    (void)narrow;

    engine->refreshLiveWindows();
    // Front to back and across both screens: the browser's window at x 1540 is on the secondary
    // and is still listed, which a capture from the primary would not do.
    const std::vector<LiveWindowItem> expected = {
        {padded, anonymous, "com.example.Nameless", "App", "Report.txt", Rect(10, 20, 300, 200)},
        {smallest, anonymous, "com.example.Nameless", "App", "", Rect(0, 0, 160, 120)},
        {fx.terminalWindow, fx.terminal, "com.apple.Terminal", "Terminal", "zsh — 80×24",
         Rect(100, 100, 800, 500)},
        {fx.finderWindow, fx.finder, "com.apple.finder", "Finder", "Documents",
         Rect(200, 150, 700, 450)},
        {fx.browserWindow, fx.browser, "com.google.Chrome", "Google Chrome",
         "New Tab - Google Chrome", Rect(1540, -100, 1200, 800)},
    };
    EXPECT_EQ(store->liveWindows(), expected);

    // A failed read must empty the list. Keeping the five entries of the refresh above would show
    // windows that may no longer exist.
    desktop().failNext("copyWindowList");
    engine->refreshLiveWindows();
    EXPECT_TRUE(store->liveWindows().empty());
}

TEST_F(LiveWindowsTest, CaptureMakesAStickyGroupOfThePointersScreen) {
    const Pid editor = addApp("com.example.Editor", "Editor");
    // Four editor windows, the terminal's and the Finder's make the six on the pointer's screen.
    // The browser's window on the secondary brings the live list to seven.
    for (int i = 0; i < 4; ++i)
        addWindow(editor, Rect(300.0 + 20 * i, 200, 500, 400));
    desktop().window(fx.finderWindow)->title.reset();
    // The default name is numbered from this count: with two groups stored, the captured one would
    // be "Workspace 3".
    const auto groupsBefore = store->groups().size();

    const auto group = engine->captureCurrentLayout();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "Workspace " + std::to_string(groupsBefore + 1));
    EXPECT_TRUE(group->isSticky);
    EXPECT_EQ(group->slots.size(), 4u) << "six windows on the screen, four slots";
    EXPECT_EQ(store->groups().size(), groupsBefore + 1);
    EXPECT_TRUE(storedGroup(group->id));
    EXPECT_EQ(store->liveWindows().size(), 7u) << "the live list is refreshed on the way";

    // The untitled Finder window becomes a slot without a preferred title.
    while (desktop().zOrder().front() != fx.finderWindow)
        desktop().removeWindow(desktop().zOrder().front());
    // The windows in front of the Finder's are gone, and the browser's window behind it is on the
    // other screen, so one slot is left to capture.
    const auto finderOnly = engine->captureCurrentLayout();
    ASSERT_TRUE(finderOnly);
    ASSERT_EQ(finderOnly->slots.size(), 1u);
    EXPECT_EQ(finderOnly->slots[0].bundleID, "com.apple.finder");
    EXPECT_FALSE(finderOnly->slots[0].preferredWindowTitle);
}

TEST_F(LiveWindowsTest, CaptureIsNotCrowdedOutByWindowsOnAnotherScreen) {
    const Pid editor = addApp("com.example.Editor", "Editor");
    // Twelve windows fill the live list by themselves. A capture that chose from that list would
    // find nothing on the pointer's screen, so the choice by screen has to come before any limit.
    for (int i = 0; i < 12; ++i)
        addWindow(editor, Rect(1600.0 + 10 * i, 0, 800, 600)); // on the secondary, in front
    const auto group = engine->captureCurrentLayout();
    ASSERT_TRUE(group);
    ASSERT_EQ(group->slots.size(), 2u);
    std::vector<std::string> bundles{group->slots[0].bundleID, group->slots[1].bundleID};
    // The order of the slots is not checked here. After sorting, "com.apple.Terminal" comes first
    // because capital letters compare lower than small ones.
    std::ranges::sort(bundles);
    EXPECT_EQ(bundles, (std::vector<std::string>{"com.apple.Terminal", "com.apple.finder"}));
    EXPECT_EQ(store->liveWindows().size(), 12u) << "the live list keeps its limit";
}

TEST_F(LiveWindowsTest, CaptureWithNothingOnThePointersScreen) {
    // The browser's window stays open on the secondary, so the empty result also shows that a
    // capture does not fall back to another screen.
    desktop().window(fx.terminalWindow)->minimized = true;
    desktop().window(fx.finderWindow)->minimized = true;
    const auto groups = store->groups();
    EXPECT_FALSE(engine->captureCurrentLayout());
    EXPECT_EQ(store->groups(), groups);
}

TEST_F(LiveWindowsTest, RescueCentresTheFrontWindowAndDropsTheStickyLock) {
    // The rectangles are in bottom-left space: the visible part is 875 high from the bottom of a
    // screen 900 high, so its top edge lies at y 25 once flipped.
    desktop().setScreens({{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1u}});
    desktop().setPointerLocation({720, 450});
    const auto stickyID = Uuid::random();

    for (bool ownInFront : {true, false}) {
        // With this program in front there is no window to move, yet the sticky lock has to go all
        // the same. Each round sets the lock again because the rescue clears it.
        desktop().setFrontmost(ownInFront ? fx.own : fx.terminal);
        WorkspaceGroup sticky;
        sticky.isSticky = true;
        engine->stickyState.activate(sticky, {{Uuid::random(), fx.terminal, 1, "x"}},
                                     fx.scheduler.wallNow());
        // The lock is held twice, in the engine's sticky state and as an identifier in the store.
        // Clearing just one would leave the two in disagreement.
        store->setActiveStickyGroupID(stickyID);
        desktop().clearEventLog();

        engine->rescueFrontWindow();
        EXPECT_FALSE(engine->stickyState.activeGroup) << ownInFront;
        EXPECT_FALSE(store->activeStickyGroupID()) << ownInFront;
        // The expected size is 0.76 of the usable width and 0.84 of its height. Centring gives x =
        // (1440 - 1094) / 2 = 173 and y = 25 + (875 - 735) / 2 = 95.
        if (ownInFront) {
            EXPECT_TRUE(desktop().eventLog("setAttribute").empty());
        } else {
            // Usable 1440 x 875 at (0, 25): 1094.4 -> 1094 wide, 735 high, centred.
            EXPECT_EQ(frameOf(fx.terminalWindow), Rect(173, 95, 1094, 735));
        }
    }
}

TEST_F(LiveWindowsTest, FocusDimCutouts) {
    const Rect usable(0, 25, 1440, 805);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool onSecondary;
        std::optional<Rect> area;
        std::vector<Rect> expected;
    };
    // The group has no slots here: the bindings alone tell the engine which windows belong to it.
    auto stick = [this](std::vector<StickySlotBinding> bindings) {
        WorkspaceGroup g;
        g.isSticky = true;
        engine->stickyState.activate(g, std::move(bindings), fx.scheduler.wallNow());
    };
    auto terminalAndFinder = [&] {
        stick({{Uuid::random(), fx.terminal, fx.terminalWindow, "com.apple.Terminal"},
               {Uuid::random(), fx.finder, fx.finderWindow, "com.apple.finder"}});
    };
    // A cutout is a window's frame shifted by the corner of the area: the terminal at (100, 100)
    // less (0, 25) gives (100, 75). Without an area the screen's corner counts: the browser at
    // (1540, -100) becomes (100, 80), since the secondary's corner is at (1440, -180).
    const Case cases[] = {
        {"the front window, relative to the area", [] {}, false, usable, {Rect(100, 75, 800, 500)}},
        {"the front window, relative to the screen",
         [] {},
         false,
         std::nullopt,
         {Rect(100, 100, 800, 500)}},
        {"the sticky group's windows when the front application is in it",
         terminalAndFinder,
         false,
         usable,
         {Rect(100, 75, 800, 500), Rect(200, 125, 700, 450)}},
        {"the front window alone when its application is outside the group",
         [&] {
             terminalAndFinder();
             // The group stays active and its windows stay visible; only the front application
             // changes, and that alone must take the group's windows out of the result.
             desktop().setFrontmost(fx.browser);
         },
         true,
         std::nullopt,
         {Rect(100, 80, 1200, 800)}},
        {"the group's windows minimised, the front window too",
         [&] {
             terminalAndFinder();
             desktop().window(fx.finderWindow)->minimized = true;
             desktop().window(fx.terminalWindow)->minimized = true;
         },
         false,
         usable,
         {}},
        {"the group's windows minimised: the front window when it is on the screen",
         [&] {
             terminalAndFinder();
             desktop().window(fx.finderWindow)->minimized = true;
             desktop().window(fx.terminalWindow)->minimized = true;
             // The new window belongs to a bound application but is not itself bound, so it can
             // only be found as the front window, after the bound ones are ruled out.
             addWindow(fx.terminal, Rect(40, 60, 600, 400));
         },
         false,
         usable,
         {Rect(40, 35, 600, 400)}},
        {"the front window on another screen", [] {}, true, std::nullopt, {}},
        {"this program in front", [&] { desktop().setFrontmost(fx.own); }, false, usable, {}},
    };
    // The desktop carries over from case to case: a window a case adds stays for the next.
    for (const auto& c : cases) {
        SetUp();
        // Earlier cases leave windows minimised and other applications in front, so both are put
        // back by hand before the next case is arranged.
        desktop().window(fx.terminalWindow)->minimized = false;
        desktop().window(fx.finderWindow)->minimized = false;
        desktop().setFrontmost(fx.terminal);
        c.arrange();
        EXPECT_EQ(engine->focusCutouts(c.onSecondary ? secondary() : primary(), c.area), c.expected)
            << c.name;
    }
    // Taken before the screens are removed, so that the engine is handed a real screen while the
    // desktop reports none.
    const Screen screen = primary();
    desktop().setScreens({});
    EXPECT_TRUE(engine->focusCutouts(screen, usable).empty());
}
