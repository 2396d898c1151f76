// Applying workspaces on the simulated desktop: the entry, the walk over the slots, plain slots,
// the preparation of chosen windows, placement, hide-others, verification, the records across
// displays, the sticky state, the report, and cancellation at every pause.

#include "tests/app/ApplyTestSupport.h"

#include <algorithm>

using namespace vantory;
using namespace vantory::testing;

namespace {

constexpr const char* kNotes = "com.example.Notes";
constexpr const char* kMissing = "com.example.Missing";

bool contains(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

std::size_t indexOf(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
}

std::string raiseOf(std::uint32_t number) {
    return "performAction w" + std::to_string(number) + " AXRaise";
}

} // namespace

// Finder with a window, TextEdit not running, an application whose only window is on another
// Space, and one that is not installed.
TEST(WorkspaceApply, PlainGroupEndToEnd) {
    ApplyWorld w;
    auto& d = w.desktop();
    const Pid notes = w.addApp(kNotes, "Notes");
    SimWindowSpec elsewhere;
    elsewhere.title = "Shopping";
    elsewhere.frame = Rect(100, 100, 500, 400);
    elsewhere.space = 2;
    const std::uint32_t notesWindow = w.addWindow(notes, elsewhere);

    const auto group = columnsOf("Desk", {{DesktopFixture::finderBundleID, "Finder"},
                                          {DesktopFixture::textEditBundleID, "TextEdit"},
                                          {kNotes, "Notes"},
                                          {kMissing, "Missing"}});
    const auto targets = w.targetFrames(group, d.screens().at(0));
    const auto report = w.applyToEnd(group);

    ASSERT_TRUE(report);
    EXPECT_EQ(report->groupName, "Desk");
    EXPECT_EQ(report->tiledCount, 3);
    EXPECT_EQ(report->totalCount, 4);
    EXPECT_EQ(report->missingApps, std::vector<std::string>{"Missing"});
    EXPECT_EQ(report->launchedTerminalCount + report->reusedTerminalCount +
                  report->launchedBrowserCount + report->reusedBrowserCount,
              0);
    EXPECT_FALSE(report->didSwapDisplays);
    EXPECT_EQ(w.frameOf(w.fx.finderWindow), targets.at(group.slots[0].id));
    EXPECT_EQ(w.frameOf(notesWindow), targets.at(group.slots[2].id));
    EXPECT_EQ(d.window(notesWindow)->space, 1u) << "pulled to the active Space";
    // The launched TextEdit was opened without being activated; its window found and placed.
    EXPECT_TRUE(contains(d.eventLog(), "open com.apple.TextEdit args=[] activate=0"));
    const auto textEdit = runningApplications(d, DesktopFixture::textEditBundleID);
    ASSERT_EQ(textEdit.size(), 1u);
    const auto placed = attributeElements(d, d.applicationElement(textEdit[0].pid), ax::windows);
    ASSERT_TRUE(placed && placed->size() == 1);
    EXPECT_EQ(w.frameOf(d.windowNumber(placed->front())), targets.at(group.slots[1].id));
    EXPECT_EQ(w.reports, 1);
    EXPECT_EQ(w.cutoutsChanged, 1);
}

TEST(WorkspaceApply, NothingToPlaceStartsNoRunAndLeavesTheRunningOneAlone) {
    struct Case {
        const char* name;
        bool emptyGroup;
        Screen screen;
    };
    const Case cases[] = {
        {"no slots", true, {Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805), 1u}},
        {"padded area of 100 points", false, {Rect(0, 0, 1440, 900), Rect(0, 70, 116, 805), 1u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        w.desktop().setForeignBool("com.apple.WindowManager", "GloballyEnabled", true);
        const auto running = columnsOf("Running", {{DesktopFixture::textEditBundleID, "TextEdit"}});
        w.apply(running);
        w.scheduler().advance(Seconds{0.2}); // inside TextEdit's launch
        auto idle = columnsOf("Idle", {{DesktopFixture::finderBundleID, "Finder"}});
        if (c.emptyGroup) idle.slots.clear();
        w.engine->applyGroup(idle, c.screen, false, [](const WorkspaceApplyReport&) { FAIL(); });
        EXPECT_EQ(w.engine->activeDisplayScreen, c.screen);
        EXPECT_TRUE(w.store->isStageManagerEnabled());
        w.scheduler().advanceUntilIdle(Seconds{60});
        ASSERT_TRUE(w.report);
        EXPECT_EQ(w.report->groupName, "Running") << "the earlier run went on";
    }
}

// The group is repaired first: overlapping slots are applied side by side and all counted.
TEST(WorkspaceApply, AppliesTheRepairedGroup) {
    ApplyWorld w;
    auto group = columnsOf("Overlap", {{DesktopFixture::finderBundleID, "Finder"},
                                       {DesktopFixture::terminalBundleID, "Terminal"}});
    group.slots[1].rect = group.slots[0].rect;
    const auto report = w.applyToEnd(group);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->totalCount, 2);
    EXPECT_EQ(report->tiledCount, 2);
    EXPECT_FALSE(w.frameOf(w.fx.finderWindow).intersects(w.frameOf(w.fx.terminalWindow)));
}

TEST(WorkspaceApply, ANewerApplyCancelsTheOlderOne) {
    ApplyWorld w;
    std::vector<std::string> reported;
    auto record = [&](const WorkspaceApplyReport& r) { reported.push_back(r.groupName); };
    const auto first = columnsOf("First", {{DesktopFixture::textEditBundleID, "TextEdit"},
                                           {DesktopFixture::finderBundleID, "Finder"}});
    const auto second = columnsOf("Second", {{DesktopFixture::finderBundleID, "Finder"},
                                             {DesktopFixture::terminalBundleID, "Terminal"}});
    w.engine->applyGroup(first, std::nullopt, false, record);
    w.scheduler().advance(Seconds{0.3});
    w.engine->applyGroup(second, std::nullopt, false, record);
    w.scheduler().advanceUntilIdle(Seconds{60});
    EXPECT_EQ(reported, std::vector<std::string>{"Second"});
    EXPECT_EQ(w.cutoutsChanged, 1);
    // The second layout wins: Finder in the left column.
    const auto targets = w.targetFrames(second, w.desktop().screens().at(0));
    EXPECT_EQ(w.frameOf(w.fx.finderWindow), targets.at(second.slots[0].id));
    EXPECT_EQ(w.frameOf(w.fx.terminalWindow), targets.at(second.slots[1].id));
}

// A group with a pause of every kind; cancelled at any moment, the run moves nothing more,
// reports nothing and raises no cut-out change.
TEST(WorkspaceApply, CancelledAtAnyMomentTheRunDoesNothingMore) {
    auto makeWorld = [](ApplyWorld& w) {
        auto& d = w.desktop();
        d.setForeignBool("com.apple.WindowManager", "GloballyEnabled", true);
        d.window(w.fx.terminalWindow)->minimized = true;
        d.window(w.fx.terminalWindow)->fullScreen = true;
        const Pid notes = w.addApp(kNotes, "Notes");
        SimWindowSpec elsewhere;
        elsewhere.frame = Rect(100, 100, 500, 400);
        elsewhere.space = 2;
        w.addWindow(notes, elsewhere);
        return columnsOf("Everything", {{DesktopFixture::terminalBundleID, "Terminal"},
                                        {DesktopFixture::textEditBundleID, "TextEdit"},
                                        {kNotes, "Notes"},
                                        {DesktopFixture::finderBundleID, "Finder"}});
    };
    double total = 0;
    {
        ApplyWorld w;
        const auto group = makeWorld(w);
        ASSERT_TRUE(w.applyToEnd(group));
        total = w.now();
        ASSERT_GT(total, 1.0);
    }
    for (double t = 0; t <= total + 0.01; t += 0.02) {
        SCOPED_TRACE(t);
        ApplyWorld w;
        const auto group = makeWorld(w);
        w.apply(group);
        w.scheduler().advance(Seconds{t});
        if (w.report) continue; // finished before t
        const int cutouts = w.cutoutsChanged;
        w.engine->stop();
        w.desktop().clearEventLog();
        w.scheduler().advanceUntilIdle(Seconds{60});
        EXPECT_FALSE(w.report);
        EXPECT_EQ(w.cutoutsChanged, cutouts);
        for (const auto& entry : w.desktop().eventLog())
            EXPECT_EQ(entry.find("AXPosition"), std::string::npos) << entry;
    }
}

// What the walk records of each chosen window decides where the display swap sends what stood
// on the target: only visible windows of at least 100 x 80 count as having stood on a display.
// (The terminal's title search takes windows of any size.)
TEST(WorkspaceApply, PreApplyFramesChooseTheSwapPartner) {
    struct Case {
        const char* name;
        Rect frame;
        bool minimized;
        bool swaps;
    };
    const Case cases[] = {
        {"100 x 80 on the other display", Rect(1600, 0, 100, 80), false, true},
        {"99 x 300 on the other display", Rect(1600, 0, 99, 300), false, false},
        {"minimised on the other display", Rect(1600, 0, 800, 600), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        SimWindowSpec spec;
        spec.title = "build";
        spec.frame = c.frame;
        spec.minimized = c.minimized;
        w.addWindow(w.fx.terminal, spec);
        auto group = columnsOf("Build", {{DesktopFixture::terminalBundleID, "Terminal"}});
        group.slots[0].workingDirectory = w.home().string();
        group.slots[0].preferredWindowTitle = "build";
        const auto report = w.applyToEnd(group);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->tiledCount, 1);
        EXPECT_EQ(report->reusedTerminalCount, 1);
        EXPECT_EQ(report->didSwapDisplays, c.swaps);
    }
}

TEST(WorkspaceApply, FullScreenAndMinimisedWindowsCostTheirPauses) {
    struct Case {
        const char* name;
        bool minimized;
        bool fullScreen;
        double elapsed;
    };
    const Case cases[] = {
        {"plain", false, false, 0.0},
        {"minimised", true, false, 0.22},
        {"visible full screen", false, true, 0.45 + 0.22},
        {"minimised full screen", true, true, 0.45 + 0.22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        auto& d = w.desktop();
        w.store->setHideOtherAppsOnApply(false);
        d.window(w.fx.finderWindow)->minimized = c.minimized;
        d.window(w.fx.finderWindow)->fullScreen = c.fullScreen;
        ASSERT_TRUE(w.applyToEnd(columnsOf("One", {{DesktopFixture::finderBundleID, "Finder"}})));
        EXPECT_NEAR(w.now(), c.elapsed, 1e-9);
        EXPECT_FALSE(d.window(w.fx.finderWindow)->minimized);
        EXPECT_FALSE(d.window(w.fx.finderWindow)->fullScreen);
        if (c.minimized && c.fullScreen) {
            const auto log = d.eventLog();
            const auto fs = indexOf(log, "setAttribute w" + std::to_string(w.fx.finderWindow) +
                                             " AXFullScreen false");
            const auto unmin = indexOf(log, "setAttribute w" + std::to_string(w.fx.finderWindow) +
                                                " AXMinimized false");
            EXPECT_LT(fs, unmin);
            EXPECT_LT(unmin, log.size());
        }
    }
}

TEST(WorkspaceApply, PlacementWithStageManagerOffAndOn) {
    for (const bool stageManager : {false, true}) {
        SCOPED_TRACE(stageManager ? "on" : "off");
        ApplyWorld w;
        auto& d = w.desktop();
        d.setForeignBool("com.apple.WindowManager", "GloballyEnabled", stageManager);
        w.store->setHideOtherAppsOnApply(false);
        const auto group = columnsOf("Three", {{DesktopFixture::finderBundleID, "Finder"},
                                               {DesktopFixture::terminalBundleID, "Terminal"},
                                               {DesktopFixture::textEditBundleID, "TextEdit"}});
        ASSERT_TRUE(w.applyToEnd(group));
        const auto log = d.eventLog();
        const auto textEdit = runningApplications(d, DesktopFixture::textEditBundleID).at(0).pid;
        const auto opened = "open com.apple.TextEdit args=[] activate=0";
        EXPECT_TRUE(contains(log, opened)) << "a plain launch never activates";
        const auto finderActivated = indexOf(log, "activate " + std::to_string(w.fx.finder));
        ASSERT_LT(finderActivated, log.size());
        if (!stageManager) {
            // Framed in slot order, raised last to first, the first application activated.
            EXPECT_LT(indexOf(log, raiseOf(w.fx.terminalWindow)),
                      indexOf(log, raiseOf(w.fx.finderWindow)));
            EXPECT_LT(indexOf(log, raiseOf(w.fx.finderWindow)), finderActivated);
            EXPECT_TRUE(d.eventLog("dock activates").empty());
        } else {
            // The first application comes in, then the others through their Dock tiles (the
            // terminal has one, TextEdit none: raised instead), then every window is framed.
            EXPECT_EQ(d.eventLog("dock activates"),
                      std::vector<std::string>{"dock activates " + std::to_string(w.fx.terminal)});
            const auto framed = std::find_if(log.begin(), log.end(), [&](const std::string& e) {
                return e.starts_with("setAttribute w" + std::to_string(w.fx.terminalWindow) +
                                     " AXPosition");
            });
            EXPECT_GT(static_cast<std::size_t>(framed - log.begin()),
                      indexOf(log, "dock activates " + std::to_string(w.fx.terminal)));
            EXPECT_TRUE(contains(
                log,
                raiseOf(d.windowNumber(
                    attributeElements(d, d.applicationElement(textEdit), ax::windows)->front()))));
        }
        // TextEdit's launch (0.5 s) and the verification (0.08 s) either way; with Stage Manager
        // 0.16 s for the first stage, the click's own three 18 ms steps and 0.2 s after it.
        EXPECT_NEAR(w.now(), 0.5 + 0.08 + (stageManager ? 0.16 + 0.054 + 0.2 : 0.0), 1e-9);
    }
}

TEST(WorkspaceApply, HideOthersMinimisesWhatWasNotChosenAndKeepsTheRest) {
    ApplyWorld w;
    auto& d = w.desktop();
    // A second Finder window on the target display, the program's own window, and a window of
    // another application.
    const std::uint32_t extraFinder = w.addWindow(w.fx.finder, Rect(300, 300, 600, 400), "Other");
    const std::uint32_t own = w.addWindow(w.fx.own, Rect(50, 50, 400, 300), "Pivora");
    const auto group = columnsOf("Finder", {{DesktopFixture::finderBundleID, "Finder"}});
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        w.store->setHideOtherAppsOnApply(hide);
        ASSERT_TRUE(w.applyToEnd(group));
        EXPECT_EQ(d.window(w.fx.terminalWindow)->minimized, hide);
        EXPECT_EQ(d.window(extraFinder)->minimized, hide);
        EXPECT_FALSE(d.window(w.fx.finderWindow)->minimized);
        EXPECT_FALSE(d.window(own)->minimized);
        EXPECT_FALSE(d.window(w.fx.browserWindow)->minimized) << "on the other display";
    }
}

// A window whose origin stays where it was: at 28 points from its slot it counts as placed, at
// 28.5 it is set once more (after a 0.1 s pause) and left at that.
TEST(WorkspaceApply, VerificationToleranceAndMinimumSizeReflow) {
    struct Case {
        const char* name;
        double offset;
        bool reset;
    };
    const Case cases[] = {{"28 points off", 28, false}, {"28.5 points off", 28.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        auto& d = w.desktop();
        w.store->setHideOtherAppsOnApply(false);
        const auto group = columnsOf("Two", {{DesktopFixture::finderBundleID, "Finder"},
                                             {DesktopFixture::terminalBundleID, "Terminal"}});
        const auto targets = w.targetFrames(group, d.screens().at(0));
        const Rect slot = targets.at(group.slots[0].id);
        auto* finder = d.window(w.fx.finderWindow);
        finder->frame = Rect(slot.x + c.offset, slot.y, 500, 400);
        finder->ignoresMoves = true;
        ASSERT_TRUE(w.applyToEnd(group));
        const std::string position =
            "setAttribute w" + std::to_string(w.fx.finderWindow) + " AXPosition";
        EXPECT_EQ(d.eventLog(position).size(), c.reset ? 2u : 1u);
        EXPECT_NEAR(w.now(), 0.08 + (c.reset ? 0.1 : 0.0), 1e-9);
    }

    // The terminal in the middle column refuses to be narrower than 700 points: it keeps its
    // frame and the slots are set to the frames the resolver makes around it.
    ApplyWorld w;
    auto& d = w.desktop();
    w.store->setHideOtherAppsOnApply(false);
    d.window(w.fx.terminalWindow)->minimumSize = Size{700, 100};
    auto group = columnsOf("Three", {{DesktopFixture::finderBundleID, "Finder"},
                                     {DesktopFixture::terminalBundleID, "Terminal"},
                                     {DesktopFixture::browserBundleID, "Chrome"}});
    group.outerPadding = 0;
    group.slots[0].rect = {0, 0, 0.3, 1};
    group.slots[1].rect = {0.3, 0, 0.4, 1};
    group.slots[2].rect = {0.7, 0, 0.3, 1};
    const auto targets = w.targetFrames(group, d.screens().at(0));
    // Every window is read back where it was put; the terminal wider.
    FrameMap kept = targets;
    kept[group.slots[1].id].width = 700;
    const auto reflow = LayoutResolver::framesRespectingMinimumSizes(
        group, targets, kept, w.engine->usableFrame(d.screens().at(0), d.screens().at(0)));
    ASSERT_NE(reflow.at(group.slots[0].id), targets.at(group.slots[0].id));
    ASSERT_TRUE(w.applyToEnd(group));
    EXPECT_EQ(w.frameOf(w.fx.finderWindow), reflow.at(group.slots[0].id));
    EXPECT_EQ(w.frameOf(w.fx.terminalWindow).minX(), reflow.at(group.slots[1].id).minX());
    EXPECT_EQ(w.frameOf(w.fx.terminalWindow).w(), 700);
    EXPECT_EQ(w.frameOf(w.fx.browserWindow), reflow.at(group.slots[2].id));
}

// The same window never fills two slots, also when its number cannot be read.
TEST(WorkspaceApply, AWindowIsChosenOnceEvenWithoutANumber) {
    ApplyWorld w;
    auto& d = w.desktop();
    d.failAlways("windowNumber");
    w.store->setHideOtherAppsOnApply(false);
    const auto group = columnsOf("Twice", {{DesktopFixture::finderBundleID, "Finder"},
                                           {DesktopFixture::finderBundleID, "Finder"}});
    const auto report = w.applyToEnd(group);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->tiledCount, 1);
    EXPECT_EQ(report->missingApps, std::vector<std::string>{"Finder"});
    // The second slot asked the Finder for a window (its home folder) and polled 18 times.
    EXPECT_EQ(d.eventLog("openDocuments com.apple.finder").size(), 1u);
}

TEST(WorkspaceApply, StickyStateFollowsTheLastApply) {
    struct Case {
        const char* name;
        bool sticky;
        bool placesAWindow;
        bool active;
    };
    const Case cases[] = {
        {"sticky with windows", true, true, true},
        {"not sticky", false, true, false},
        {"sticky, every slot missing", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        // An earlier sticky group holds the lock.
        auto earlier = columnsOf("Earlier", {{DesktopFixture::terminalBundleID, "Terminal"}});
        earlier.isSticky = true;
        ASSERT_TRUE(w.applyToEnd(earlier));
        ASSERT_EQ(w.store->activeStickyGroupID(), earlier.id);

        auto group = columnsOf(
            "Next", {{c.placesAWindow ? DesktopFixture::finderBundleID : kMissing, "Next"}});
        group.isSticky = c.sticky;
        ASSERT_TRUE(w.applyToEnd(group));
        EXPECT_EQ(w.store->activeStickyGroupID(),
                  c.active ? std::optional(group.id) : std::nullopt);
        EXPECT_EQ(w.engine->stickyState.isActive(), c.active);
        EXPECT_EQ(w.engine->displayWorkspaces.at(1).group.name,
                  c.placesAWindow ? "Next" : "Earlier");
    }
}

// One group applied on the primary, then on the secondary: each slot takes the window that stood
// for it there, and only the secondary records the group afterwards.
TEST(WorkspaceApply, AGroupMovesBetweenDisplaysWithItsWindows) {
    ApplyWorld w;
    auto& d = w.desktop();
    w.store->setHideOtherAppsOnApply(false);
    // Two Finder windows: on the secondary, the best-ranked one would be the other.
    const std::uint32_t second = w.addWindow(w.fx.finder, Rect(1500, 0, 900, 700), "Second");
    const auto group = columnsOf("Docs", {{DesktopFixture::finderBundleID, "Finder"}});
    ASSERT_TRUE(w.applyToEnd(group, d.screens().at(0)));
    ASSERT_EQ(w.engine->displayWorkspaces.at(1).bindings.at(0).windowID, w.fx.finderWindow);
    (void)second;

    const auto report = w.applyToEnd(group, d.screens().at(1));
    ASSERT_TRUE(report);
    EXPECT_EQ(w.frameOf(w.fx.finderWindow),
              w.targetFrames(group, d.screens().at(1)).at(group.slots[0].id));
    EXPECT_FALSE(w.engine->displayWorkspaces.contains(1));
    EXPECT_EQ(w.engine->displayWorkspaces.at(2).group.id, group.id);
}

// Applying a workspace where another one is recorded, with windows that stood on the other
// display: the one recorded is moved over as a whole and recorded there alone. An apply that
// places nothing moves nothing and records nothing new.
TEST(WorkspaceApply, SwapRecordsEachWorkspaceOnOneDisplay) {
    for (const bool placesAWindow : {true, false}) {
        SCOPED_TRACE(placesAWindow);
        ApplyWorld w;
        auto& d = w.desktop();
        w.store->setHideOtherAppsOnApply(false);
        const auto shown = columnsOf("Shown", {{DesktopFixture::finderBundleID, "Finder"}});
        ASSERT_TRUE(w.applyToEnd(shown, d.screens().at(0)));
        const Rect finderBefore = w.frameOf(w.fx.finderWindow);

        // The browser's window stands on the secondary; this group was last applied there.
        const auto incoming = columnsOf(
            "Incoming", {{placesAWindow ? DesktopFixture::browserBundleID : kMissing, "Incoming"}});
        ASSERT_TRUE(w.applyToEnd(incoming, d.screens().at(1)));
        ASSERT_EQ(w.engine->displayWorkspaces.count(2), placesAWindow ? 1u : 0u);
        const auto report = w.applyToEnd(incoming, d.screens().at(0));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->didSwapDisplays, placesAWindow);
        if (placesAWindow) {
            EXPECT_EQ(report->swappedGroupName, "Shown");
            EXPECT_EQ(w.engine->displayWorkspaces.at(1).group.id, incoming.id);
            EXPECT_EQ(w.engine->displayWorkspaces.at(2).group.id, shown.id);
            EXPECT_TRUE(d.screens().at(1).frame.contains(flipPoint(
                {w.frameOf(w.fx.finderWindow).midX(), w.frameOf(w.fx.finderWindow).midY()}, 900)));
        } else {
            EXPECT_EQ(w.frameOf(w.fx.finderWindow), finderBefore);
            EXPECT_EQ(w.engine->displayWorkspaces.size(), 1u);
            EXPECT_EQ(w.engine->displayWorkspaces.at(1).group.id, shown.id);
        }
    }
}

// A group's gap and padding are points: on a screen of two device pixels to the point the
// windows stand twice as many device pixels apart and from the usable area's edges.
TEST(WorkspaceApply, GapsAndPaddingAreInPoints) {
    for (double r : {1.0, 2.0}) {
        SCOPED_TRACE(r);
        ApplyWorld w;
        auto& d = w.desktop();
        const Pid notes = w.addApp(kNotes, "Notes");
        const std::uint32_t notesWindow = w.addWindow(notes, Rect(100, 100, 500, 400));
        const auto group =
            columnsOf("Pair", {{DesktopFixture::finderBundleID, "Finder"}, {kNotes, "Notes"}});
        Screen screen = d.screens().at(0);
        screen.backingScaleFactor = r;
        ASSERT_TRUE(w.applyToEnd(group, screen));
        const Rect usable = w.engine->usableFrame(screen, d.screens().at(0));
        const Rect left = w.frameOf(w.fx.finderWindow);
        const Rect right = w.frameOf(notesWindow);
        EXPECT_EQ(left.minX() - usable.minX(), 8 * r);
        EXPECT_EQ(left.minY() - usable.minY(), 8 * r);
        EXPECT_EQ(right.minX() - left.maxX(), 8 * r);
        EXPECT_EQ(usable.maxX() - right.maxX(), 8 * r);
        EXPECT_EQ(usable.maxY() - right.maxY(), 8 * r);
    }
}
