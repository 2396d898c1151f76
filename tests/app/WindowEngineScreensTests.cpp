/*
 * Checks how the engine chooses screens and windows and how it acts on them: which screen the
 * pointer or the front window is on, how much of a screen a Dock replacement leaves free, which
 * windows may be tiled or minimised, and how a Dock tile is clicked. Pointer and screen positions
 * are given in bottom-left space, while window frames and posted events use top-left space, so
 * several expected values are flipped by the primary's height of 900. Results are read from return
 * values, the simulated windows and the desktop's event log. That log also shows when nothing was
 * attempted, which is why tests clear it just before the call they measure.
 */
#include "tests/app/WindowEngineTestSupport.h"

#include <string>
#include <vector>

using namespace vantory;
using namespace vantory::testing;

namespace {

class ScreensTest : public EngineTest {
protected:
    // Adds a window with a chosen subrole and layer, the two properties by which dialogs, panels
    // and bars are told from ordinary windows.
    std::uint32_t addSpecWindow(Pid owner, Rect frame, std::string subrole, int layer = 0) {
        SimWindowSpec spec;
        spec.title = "Window";
        spec.frame = frame;
        spec.subrole = std::move(subrole);
        spec.layer = layer;
        return desktop().addWindow(owner, spec);
    }
    // Gives no value when the engine finds no screen, so a miss shows up as a failed comparison
    // instead of a dereferenced empty result.
    std::optional<std::uint32_t> displayUnderMouse() {
        auto s = engine->screenUnderMouse();
        if (!s) return std::nullopt;
        return WindowEngine::displayID(*s);
    }
};

} // namespace

TEST_F(ScreensTest, ScreenUnderTheMouseAtTheEdges) {
    struct Case {
        const char* name;
        Point pointer; // bottom-left space
        std::optional<std::size_t> mainIndex;
        std::uint32_t display;
    };
    // A screen owns its left edge but not its right or top one: x 1440 already belongs to the
    // second screen and y 900 is outside the primary. Around the shared edge and at the top, the
    // main screen is deliberately the one a wrong answer would not give, so the fallback cannot
    // hide a mistake.
    const Case cases[] = {
        {"inside the primary", {720, 450}, 0, 1},
        {"just left of the shared edge", {1439.5, 450}, 1, 1},
        {"on the shared edge: the right screen", {1440, 450}, 0, 2},
        {"outside every screen: the main screen", {3360, 450}, 1, 2},
        {"on the primary's top edge: outside, the main screen", {720, 900}, 1, 2},
        {"outside without a main screen: the first", {-50, 450}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        desktop().setPointerLocation(c.pointer);
        desktop().setMainScreenIndex(c.mainIndex);
        EXPECT_EQ(displayUnderMouse(), c.display) << c.name;
    }
    // With no screens at all there is not even a first one to fall back to, so the result is
    // empty.
    desktop().setScreens({});
    EXPECT_FALSE(engine->screenUnderMouse());
}

TEST_F(ScreensTest, UsableFrameAvoidsADockReplacementBar) {
    // The primary's visible frame, flipped: (0, 25, 1440, 805), ending at y 830.
    const Rect visible(0, 25, 1440, 805);
    struct Bar {
        std::string owner;
        int layer;
        Rect frame;
    };
    struct Case {
        const char* name;
        std::vector<Bar> bars; // front to back
        Rect expected;
        bool listUnreadable = false;
    };
    // The usable frame ends 8 above the bar: a bar at y 760 leaves 760 - 25 - 8 = 727, one at y
    // 740 leaves 707. The rejected bars each change one property of the first case, such as
    // height, width, layer, owner or position, so each shows one condition on its own.
    const Case cases[] = {
        {"a 1200 x 70 bar at the bottom",
         {{"uBar", 5, Rect(120, 760, 1200, 70)}},
         Rect(0, 25, 1440, 727)},
        {"a bar 260 high", {{"uBar", 5, Rect(120, 570, 1200, 260)}}, visible},
        {"a bar 280 wide", {{"uBar", 5, Rect(120, 760, 280, 70)}}, visible},
        {"a bar on layer 0", {{"uBar", 0, Rect(120, 760, 1200, 70)}}, visible},
        {"a bar on layer 11", {{"uBar", 11, Rect(120, 760, 1200, 70)}}, visible},
        {"a bar of another application", {{"Bar Helper", 5, Rect(120, 760, 1200, 70)}}, visible},
        {"a bar above the bottom", {{"Dockspace", 5, Rect(120, 600, 1200, 70)}}, visible},
        {"two bars of one width: the first listed",
         {{"CoolDock", 5, Rect(120, 740, 1200, 90)}, {"uBar", 5, Rect(120, 760, 1200, 70)}},
         Rect(0, 25, 1440, 707)},
        {"the wider bar wins",
         {{"CoolDock", 5, Rect(120, 740, 1000, 90)}, {"uBar", 5, Rect(120, 760, 1200, 70)}},
         Rect(0, 25, 1440, 727)},
        {"an unreadable window list", {{"uBar", 5, Rect(120, 760, 1200, 70)}}, visible, true},
    };
    for (const auto& c : cases) {
        std::vector<Pid> apps;
        // Made back to front, so that the first bar listed ends up in front.
        for (auto it = c.bars.rbegin(); it != c.bars.rend(); ++it) {
            apps.push_back(addApp("com.example." + std::to_string(apps.size()), it->owner));
            addSpecWindow(apps.back(), it->frame, "", it->layer);
        }
        // Set up after the bars are in place, so that the failure meets the read made by the call
        // below. The frame then falls back to the plain visible one.
        if (c.listUnreadable) desktop().failNext("copyWindowList");
        EXPECT_EQ(engine->usableFrame(primary(), primary()), c.expected) << c.name;
        // The desktop is shared by the cases, so a bar left behind would shrink the frame of the
        // next one.
        for (Pid app : apps)
            desktop().removeApplication(app);
    }
}

TEST_F(ScreensTest, ScreenOfTheFrontWindow) {
    // The pointer is on the other screen than the terminal's window, so display 1 can only come
    // from the window itself.
    desktop().setPointerLocation({2000, 500}); // on the secondary
    // Dereferences the result directly, so it may be used only while the desktop has a screen to
    // return.
    auto display = [&] { return WindowEngine::displayID(*engine->screenOfFrontWindow()); };

    EXPECT_EQ(display(), 1u) << "the terminal's focused window is on the primary";

    desktop().setFrontmost(fx.own);
    EXPECT_EQ(display(), 2u) << "this program in front: the screen under the pointer";

    // The focused window is minimised: the best window decides.
    desktop().setFrontmost(fx.terminal);
    // Now the pointer is on the primary, so that display 2 can only come from the terminal's other
    // window.
    desktop().setPointerLocation({720, 450});
    const auto other = addWindow(fx.terminal, Rect(1600, 0, 800, 600));
    // The focus is put back on the first window explicitly, since it must be the focused window
    // that turns out to be minimised.
    desktop().setFocusedWindow(fx.terminal, fx.terminalWindow);
    desktop().window(fx.terminalWindow)->minimized = true;
    EXPECT_EQ(display(), 2u);
    desktop().window(other)->minimized = true;
    EXPECT_EQ(display(), 1u) << "nothing usable: the screen under the pointer";
}

TEST_F(ScreensTest, WindowsOnAScreenKeepOnlyOtherApplicationsNormalWindows) {
    // The windows added below are mostly larger than the size limit and lie on this screen, so
    // that each is dropped for one particular reason.
    const Rect primaryRect(0, 0, 1440, 900);
    const Pid editor = addApp("com.example.Editor", "Editor");
    const Pid spotlight = addApp("com.apple.Spotlight", "Spotlight");
    const Pid bar = addApp("com.example.Bar", "uBar");
    const Pid skipped = addApp("com.example.Skipped", "Skipped");

    const auto kept = addWindow(editor, Rect(300, 300, 600, 400));
    const auto minimized = addWindow(editor, Rect(300, 300, 600, 400));
    // Only the accessibility answer says that the window is minimised; the simulated window's own
    // flag is not touched. The engine therefore has to ask for the attribute.
    desktop().setAttributeOverride(element(minimized), "AXMinimized", AXValue(true));
    const auto fullScreen = addWindow(editor, Rect(0, 0, 1440, 900));
    desktop().window(fullScreen)->fullScreen = true;
    // At 139 x 100 this one is too small to be worth tiling.
    addWindow(editor, Rect(0, 0, 139, 100));
    const auto claimed = addWindow(editor, Rect(300, 300, 600, 400));
    addWindow(editor, Rect(1600, 0, 600, 400)); // on the secondary
    addWindow(spotlight, Rect(400, 200, 640, 300));
    addWindow(bar, Rect(120, 700, 1200, 120));
    addWindow(skipped, Rect(300, 300, 600, 400));
    addWindow(fx.own, Rect(300, 300, 600, 400));
    // Appears on the desktop but cannot be reached through accessibility, so the engine could not
    // move it and must leave it out.
    SimWindowSpec unreachable;
    unreachable.frame = Rect(300, 300, 600, 400);
    unreachable.hiddenFromAccessibility = true;
    desktop().addWindow(editor, unreachable);

    // The second argument lists windows already taken by number, the third names one application
    // to leave out entirely.
    const auto found = engine->windows(primaryRect, {claimed}, skipped);
    std::vector<std::uint32_t> numbers;
    for (const auto& w : found)
        numbers.push_back(w.windowID);
    // Front to back: the editor's first window was added after the terminal's and the Finder's.
    // The browser's window is missing because it is on the secondary.
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{kept, fx.terminalWindow, fx.finderWindow}));
    EXPECT_EQ(found.front(),
              (OnScreenWindow{editor, kept, element(kept), Rect(300, 300, 600, 400)}));

    // A failed read gives an empty result, even though the terminal's and the Finder's windows are
    // still there.
    desktop().failNext("copyWindowList");
    EXPECT_TRUE(engine->windows(primaryRect, {}, skipped).empty());
}

TEST_F(ScreensTest, DockClickShiftClicksTheTileAndPutsThePointerBack) {
    // Another application has to be in front first, or the check that the click brought the
    // terminal forward would prove nothing.
    desktop().setFrontmost(fx.browser);
    desktop().setPointerLocation({700, 300});
    desktop().clearEventLog();
    const auto before = fx.scheduler.monotonicNow();

    auto terminal = runningApplication(desktop(), fx.terminal);
    // The key goes down before the mouse button and up after it, so the modifier is held for the
    // whole click. The tiles in these tests start at y 833 and are 64 high, which puts the middle
    // at 833 + 32 = 865. The pointer at (700, 300) is put back by a warp to (700, 600), because
    // 900 - 300 = 600 in top-left space.
    ASSERT_TRUE(engine->clickDockItem(*terminal));
    EXPECT_EQ(
        desktop().eventLog("post"),
        (std::vector<std::string>{"post keyDown 56", "post leftMouseDown (502,865) flags=0x20000",
                                  "post leftMouseUp (502,865) flags=0x20000", "post keyUp 56"}));
    EXPECT_EQ(desktop().eventLog("warp"), (std::vector<std::string>{"warp (700,600)"}));
    EXPECT_EQ(desktop().pointerLocation(), (Point{700, 300}));
    EXPECT_EQ(desktop().frontmostApplication()->pid, fx.terminal);
    // The 0.054 s are the pauses of the whole sequence, measured on the simulated clock, so the
    // test itself does not wait.
    EXPECT_NEAR(Seconds(fx.scheduler.monotonicNow() - before).count(), 0.054, 1e-9);
}

TEST_F(ScreensTest, DockClickPostsNothingUnlessEveryEventExists) {
    auto terminal = runningApplication(desktop(), fx.terminal);
    // The events have to be created before the first is posted. A mouse event that failed after
    // the key went down would leave the key held.
    for (const char* failing : {"makeKeyEvent", "makeMouseEvent"}) {
        desktop().clearEventLog();
        desktop().failNext(failing);
        EXPECT_FALSE(engine->clickDockItem(*terminal)) << failing;
        EXPECT_TRUE(desktop().eventLog("post").empty()) << failing;
        EXPECT_TRUE(desktop().eventLog("warp").empty()) << failing;
    }
}

TEST_F(ScreensTest, DockClickTileChoice) {
    const Pid notes = addApp("com.apple.Notes", "Notes");
    auto app = [&](Pid pid) { return *runningApplication(desktop(), pid); };
    // A copy of the terminal's record with just the path removed. The terminal has a tile that can
    // be clicked, as the test above shows, so the refusal comes from the missing path.
    auto noPath = app(fx.terminal);
    noPath.bundlePath.reset();

    // Found by title alone.
    desktop().addDockTile(std::nullopt, "Notes", Rect(610, 833, 64, 64));
    EXPECT_TRUE(engine->clickDockItem(app(notes)));
    EXPECT_FALSE(engine->clickDockItem(noPath));

    // A matching tile off screen decides, even though a later one would do.
    const Pid editor = addApp("com.example.Editor", "Editor");
    desktop().addDockTile("file:///Applications/Editor.app/", "Editor", Rect(-64, 833, 64, 64));
    desktop().addDockTile("file:///Applications/Editor.app", "Editor", Rect(680, 833, 64, 64));
    desktop().clearEventLog();
    EXPECT_FALSE(engine->clickDockItem(app(editor)));
    EXPECT_TRUE(desktop().eventLog("post").empty());

    // Found by its escaped file URL alone.
    const Pid spaced = addApp("com.example.Spaced", "My Editor");
    desktop().addDockTile("file:///Applications/Tools/../My%20Editor.app/", std::nullopt,
                          Rect(820, 833, 64, 64));
    // The tile's URL matches only after "%20" is decoded and "Tools/.." is resolved, which gives
    // /Applications/My Editor.app.
    EXPECT_TRUE(engine->clickDockItem(app(spaced)));

    // The tile is on the screen and its URL fits, but at 12 wide it is too narrow to be clicked.
    const Pid tiny = addApp("com.example.Tiny", "Tiny");
    desktop().addDockTile("file:///Applications/Tiny.app/", std::nullopt, Rect(750, 833, 12, 64));
    EXPECT_FALSE(engine->clickDockItem(app(tiny)));

    // Without a running Dock there are no tiles to look through, so even the terminal's cannot be
    // clicked.
    desktop().removeApplication(fx.dock);
    EXPECT_FALSE(engine->clickDockItem(app(fx.terminal)));
}

TEST_F(ScreensTest, MovingToTheActiveSpace) {
    EXPECT_FALSE(engine->moveWindowToActiveSpace(0));
    EXPECT_TRUE(desktop().eventLog("moveWindowsToSpace").empty()) << "number 0 asks nothing";
    EXPECT_TRUE(engine->moveWindowToActiveSpace(fx.terminalWindow));
    EXPECT_EQ(desktop().eventLog("moveWindowsToSpace"),
              (std::vector<std::string>{"moveWindowsToSpace [" + std::to_string(fx.terminalWindow) +
                                        "] 1"}));

    desktop().setActiveSpace(0);
    EXPECT_FALSE(engine->moveWindowToActiveSpace(fx.terminalWindow)) << "no active Space";
    desktop().setActiveSpace(1);

    // Spaces missing at first use stay missing for the whole run.
    WindowEngine other(*store, fx.ports());
    desktop().setSpacesAvailable(false);
    EXPECT_FALSE(other.moveWindowToActiveSpace(fx.terminalWindow));
    desktop().setSpacesAvailable(true);
    EXPECT_FALSE(other.moveWindowToActiveSpace(fx.terminalWindow));
    // Still the single move from the start of the test: none of the refused calls got as far as
    // the desktop.
    EXPECT_EQ(desktop().eventLog("moveWindowsToSpace").size(), 1u);
}

TEST_F(ScreensTest, MinimisingOtherApplicationsWindows) {
    const Pid editor = addApp("com.example.Editor", "Editor");
    const Pid spotlight = addApp("com.apple.Spotlight", "Spotlight");
    const auto editorWindow = addWindow(editor, Rect(300, 300, 600, 400));
    const auto small = addWindow(editor, Rect(10, 10, 99, 80));
    const auto elsewhere = addWindow(editor, Rect(1600, 0, 600, 400));
    const auto system = addWindow(spotlight, Rect(400, 200, 640, 300));
    const auto own = addWindow(fx.own, Rect(300, 300, 600, 400));

    // The terminal's window is spared by its number and this program by its process. The others
    // that stay open are too small, on the secondary or owned by a system application.
    engine->minimizeOtherAppsWindows({fx.terminalWindow}, fx.own, Rect(0, 0, 1440, 900));
    for (auto [number, minimized] :
         std::vector<std::pair<std::uint32_t, bool>>{{editorWindow, true},
                                                     {fx.finderWindow, true},
                                                     {fx.terminalWindow, false},
                                                     {small, false},
                                                     {elsewhere, false},
                                                     {system, false},
                                                     {own, false},
                                                     {fx.browserWindow, false}})
        EXPECT_EQ(desktop().window(number)->minimized, minimized) << number;
}

TEST_F(ScreensTest, MinimisingExtraWindowsLeavesDialogsAndTheFindersPanelsAlone) {
    const Rect primaryRect(0, 0, 1440, 900);
    const Rect onPrimary(300, 300, 600, 400);
    // The same subrole is treated differently by owner: an "AXUnknown" window of the Finder is
    // left alone, while the editor's further down is minimised.
    const auto finderPanel = addSpecWindow(fx.finder, onPrimary, "AXUnknown");
    const auto finderDialog = addSpecWindow(fx.finder, onPrimary, "AXDialog");
    engine->minimizeExtraWindows(fx.finder, DesktopFixture::finderBundleID, {}, primaryRect);
    EXPECT_TRUE(desktop().window(fx.finderWindow)->minimized);
    EXPECT_FALSE(desktop().window(finderPanel)->minimized);
    EXPECT_FALSE(desktop().window(finderDialog)->minimized);

    const Pid editor = addApp("com.example.Editor", "Editor");
    const auto other = addSpecWindow(editor, onPrimary, "AXUnknown");
    const auto dialog = addSpecWindow(editor, onPrimary, "AXDialog");
    const auto systemDialog = addSpecWindow(editor, onPrimary, "AXSystemDialog");
    const auto floating = addSpecWindow(editor, onPrimary, "AXFloatingWindow");
    const auto keptWindow = addSpecWindow(editor, onPrimary, "AXStandardWindow");
    const auto elsewhere = addSpecWindow(editor, Rect(1600, 0, 600, 400), "AXStandardWindow");
    // Drops the write made for the Finder's window, so that the count at the end covers the second
    // call only.
    desktop().clearEventLog();
    engine->minimizeExtraWindows(editor, "com.example.Editor", {keptWindow}, primaryRect);
    EXPECT_TRUE(desktop().window(other)->minimized);
    for (auto n : {dialog, systemDialog, floating, keptWindow, elsewhere})
        EXPECT_FALSE(desktop().window(n)->minimized) << n;
    // A single write shows that the other windows were not touched at all, rather than minimised
    // and restored.
    EXPECT_EQ(desktop().eventLog("setAttribute").size(), 1u);
}
