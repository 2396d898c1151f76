// Terminal and browser sessions in an apply, the waits for their new windows, the fallbacks of
// plain slots whose application shows no window, and the application services they stand on.

#include "tests/app/ApplyTestSupport.h"

#include "core/TerminalLaunchPlanner.h"

using namespace vantory;
using namespace vantory::testing;

namespace {

constexpr const char* kTerminal = DesktopFixture::terminalBundleID;
constexpr const char* kBrowser = DesktopFixture::browserBundleID;

SimWindowSpec titled(std::string title, Rect frame = Rect(150, 150, 700, 450)) {
    SimWindowSpec spec;
    spec.title = std::move(title);
    spec.frame = frame;
    return spec;
}

// Each open that reaches the terminal shows a window with the title of the slot's session after
// a delay, as a terminal running the generated script does.
void terminalOpensWindows(ApplyWorld& w, double delay, const std::string& title) {
    // Replaces the hook set before it. The lambda copies title, so a test that edits the slot has
    // to call this again; w is held by reference and must outlive the hook. The window is added
    // later by the scheduler, not during the open itself, so the engine has to wait for it.
    w.desktop().installedApplication(kTerminal)->onOpen =
        [&w, delay, title](SimulatedDesktop&, Pid pid, const SimOpenRequest&) {
            w.addWindowLater(delay, pid, titled(title));
        };
}

} // namespace

// Poll n runs 0.1 s after poll n - 1 (the first 0.1 s after the call).
TEST(SessionWaits, TerminalWindowTimelines) {
    // Polls count from 0, so poll n runs at 0.1 * (n + 1). shownBeforePoll = 3 adds the window at
    // 0.35 s, and poll 3 at 0.4 s is the first to see it. foundAt without a value means the wait
    // ends empty.
    struct Case {
        const char* name;
        bool preferTitleMatch;
        std::optional<int> shownBeforePoll;
        bool titledWindow;
        std::optional<double> foundAt;
    };
    // With a title wanted, an untitled window is kept as a candidate for six more polls: seen at
    // 0.4 s, returned at 1.0 s. Seen at poll 38 (3.9 s) it would be due at 4.5 s, but the last of
    // 42 polls, at 4.2 s, returns it. With no title wanted the first new window is returned at
    // once, and the limit is 30 polls, 3.0 s.
    const Case cases[] = {
        {"titled at the first poll", true, 0, true, 0.1},
        {"untitled at poll 3, held for six polls", true, 3, false, 1.0},
        {"untitled at poll 38, returned at the last poll", true, 38, false, 4.2},
        {"untitled, no title wanted", false, 3, false, 0.4},
        {"titled at poll 5, no title wanted", false, 5, true, 0.6},
        {"nothing, 30 polls", false, std::nullopt, false, std::nullopt},
        {"nothing, 42 polls", true, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        if (c.shownBeforePoll)
            w.addWindowLater(0.1 * *c.shownBeforePoll + 0.05, w.fx.terminal,
                             titled(c.titledWindow ? "web · npm run" : "zsh"));
        // The window already open is passed as known, so it must not be returned. found has two
        // layers: the outer says that the wait finished, the inner whether there is a window.
        const auto found = runToEnd(
            w.scheduler(), w.engine->waitForNewWindow(kTerminal, "web · npm", {w.fx.terminalWindow},
                                                      c.preferTitleMatch));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->has_value(), c.foundAt.has_value());
        const double end = c.foundAt.value_or(c.preferTitleMatch ? 4.2 : 3.0);
        EXPECT_NEAR(w.now(), end, 1e-9);
        if (*found) {
            EXPECT_NE((*found)->windowID, w.fx.terminalWindow);
        }
    }
}

TEST(SessionWaits, BrowserWindowTimelines) {
    // end is the clock when the wait finishes, with or without a window. isNewWindow without a
    // value means none was found; false means the focused window was taken instead of a new one.
    struct Case {
        const char* name;
        bool requestedNewWindow;
        bool coldStart;
        bool focusExcluded;
        std::optional<int> newWindowBeforePoll;
        double end;
        std::optional<bool> isNewWindow;
    };
    // The focused window becomes acceptable at the sixth poll, 0.6 s, unless a new window was
    // requested or that window is claimed. A new window added at 0.15 s is returned at 0.2 s,
    // before that matters. The limit is 28 polls, 2.8 s, or 42 polls, 4.2 s, on a cold start.
    const Case cases[] = {
        {"a new window at poll 2", true, false, false, 2, 0.3, true},
        {"the focused window from the sixth poll", false, false, false, std::nullopt, 0.6, false},
        {"a new window before the fallback", false, false, false, 1, 0.2, true},
        {"a new window wanted: no fallback", true, false, false, std::nullopt, 2.8, std::nullopt},
        {"cold start", true, true, false, std::nullopt, 4.2, std::nullopt},
        {"focused window claimed", false, false, true, std::nullopt, 2.8, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        w.desktop().setFocusedWindow(w.fx.browser, w.fx.browserWindow);
        if (c.newWindowBeforePoll)
            w.addWindowLater(0.1 * *c.newWindowBeforePoll + 0.05, w.fx.browser,
                             titled("New Tab", Rect(100, 100, 1000, 700)));
        // Two separate sets: the browser window is passed as known, so it does not count as new,
        // yet it can still be returned as the focused one. Putting it in this set rules that out
        // too.
        WindowNumberSet focusExclusion;
        if (c.focusExcluded) focusExclusion.insert(w.fx.browserWindow);
        const auto found = runToEnd(
            w.scheduler(),
            w.engine->waitForNewBrowserWindow(kBrowser, {w.fx.browserWindow}, focusExclusion,
                                              c.requestedNewWindow, c.coldStart));
        ASSERT_TRUE(found);
        EXPECT_NEAR(w.now(), c.end, 1e-9);
        ASSERT_EQ(found->has_value(), c.isNewWindow.has_value());
        if (*found) {
            EXPECT_EQ((*found)->isNewWindow, *c.isNewWindow);
        }
    }
}

// The cancellation at 0.25 s falls into the first wait. The second then starts in a task already
// cancelled and has to return at once; with its cold start limit it could otherwise run 4.2 s
// more, and the clock would show it.
TEST(SessionWaits, CancelledWaitsEndWithoutAnotherSearch) {
    ApplyWorld w;
    std::optional<std::optional<TerminalSessionWindow>> terminal;
    std::optional<std::optional<BrowserSessionWindow>> browser;
    // The coroutine reaches its captures through this lambda object, which must therefore stay
    // alive until the task has finished; a temporary lambda would not do.
    auto task = [&]() -> Task<void> {
        terminal = co_await w.engine->waitForNewWindow(kTerminal, "x", {}, true);
        browser = co_await w.engine->waitForNewBrowserWindow(kBrowser, {}, {}, false, true);
    };
    auto handle = spawn(w.scheduler(), task());
    w.scheduler().advance(Seconds{0.25});
    handle.cancel();
    w.scheduler().runUntilIdle();
    ASSERT_TRUE(terminal && browser);
    EXPECT_FALSE(*terminal);
    EXPECT_FALSE(*browser);
    EXPECT_NEAR(w.now(), 0.25, 1e-9);
}

TEST(SessionSignatures, SignaturesAndTitleHints) {
    LayoutSlot a = slotFor(kTerminal, "Terminal", {0, 0, 1, 1});
    a.workingDirectory = "  ~/code/web \n";
    // Whitespace at both ends is dropped, while the line break and the indent inside the command
    // stay.
    a.startupCommand = "npm run dev\n  claude  ";
    LayoutSlot b = a;
    // The slot id must not matter: the signature is built from application, folder and command, so
    // slots that agree in these have equal signatures.
    b.id = Uuid::random();
    b.workingDirectory = "~/code/web";
    EXPECT_EQ(WindowEngine::terminalSessionSignature(a), "term|com.apple.Terminal|~/code/web|"
                                                         "npm run dev\n  claude");
    EXPECT_EQ(WindowEngine::terminalSessionSignature(a), WindowEngine::terminalSessionSignature(b));
    // The tilde is compared as text, not expanded to a home folder.
    b.workingDirectory = "/Users/ann/code/web";
    EXPECT_NE(WindowEngine::terminalSessionSignature(a), WindowEngine::terminalSessionSignature(b));

    LayoutSlot web = slotFor(kBrowser, "Chrome", {0, 0, 1, 1});
    web.startupURL = "example.com";
    // The bar is also the separator and goes into the signature unescaped; the spaces around the
    // value are trimmed.
    web.browserProfileDirectory = " Profile|1 ";
    LayoutSlot full = web;
    // An address without a scheme is completed with https first, so both spellings give one
    // signature.
    full.startupURL = "https://example.com";
    EXPECT_EQ(WindowEngine::browserSessionSignature(web),
              "browser|com.google.Chrome|Profile|1|https://example.com");
    EXPECT_EQ(WindowEngine::browserSessionSignature(web),
              WindowEngine::browserSessionSignature(full));
    web.startupURL = "   ";
    full.startupURL.reset();
    EXPECT_EQ(WindowEngine::browserSessionSignature(web),
              WindowEngine::browserSessionSignature(full));

    struct Case {
        const char* name;
        std::optional<std::string> preferred;
        std::optional<std::string> folder;
        std::string appName;
        std::optional<std::string> hint;
    };
    // The preferred title is trimmed and comes first. A blank one falls through to the session
    // title, which for /srv/web is the folder's name, web. With neither title nor folder, what
    // remains is the application's own name, and no hint is given.
    const Case cases[] = {
        {"preferred title", "  Build  ", "/srv/web", "Terminal", "Build"},
        {"blank preferred title: the session title", "   ", "/srv/web", "Terminal", "web"},
        {"title equal to the name", std::nullopt, std::nullopt, "TERMINAL", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutSlot s = slotFor(kTerminal, c.appName, {0, 0, 1, 1});
        s.preferredWindowTitle = c.preferred;
        s.workingDirectory = c.folder;
        EXPECT_EQ(WindowEngine::titleHint(s), c.hint);
    }
}

// A terminal workspace applied twice reuses its session; an edited command or "Relaunch
// sessions" opens a new one.
TEST(TerminalSessions, ReuseBySignatureAndRelaunch) {
    ApplyWorld w;
    auto& d = w.desktop();
    w.store->setHideOtherAppsOnApply(false);
    std::filesystem::create_directories(w.home() / "web");
    auto group = columnsOf("Code", {{kTerminal, "Terminal"}});
    group.slots[0].workingDirectory = (w.home() / "web").string();
    group.slots[0].startupCommand = "npm run dev";
    terminalOpensWindows(w, 0.3, TerminalLaunchPlanner::windowTitle(group.slots[0]));

    struct Step {
        const char* name;
        std::optional<std::string> command;
        bool relaunch;
        int launched;
        int reused;
    };
    // The steps share one world and depend on their order, since an apply meets the sessions left
    // by earlier ones. Relaunching opens a window although a matching one exists; the new command
    // changes the signature, so the remembered window no longer fits.
    const Step steps[] = {
        {"first apply launches", std::nullopt, false, 1, 0},
        {"second apply reuses", std::nullopt, false, 0, 1},
        {"the same again", std::nullopt, false, 0, 1},
        {"relaunch launches although open", std::nullopt, true, 1, 0},
        {"edited command: new session", "claude", false, 1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.command) {
            // The hook still holds the title made from the slot before this edit, so it is set
            // again.
            group.slots[0].startupCommand = step.command;
            terminalOpensWindows(w, 0.3, TerminalLaunchPlanner::windowTitle(group.slots[0]));
        }
        const auto opensBefore = d.eventLog("openDocuments").size();
        const auto report = w.applyToEnd(group, std::nullopt, step.relaunch);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->tiledCount, 1);
        EXPECT_EQ(report->launchedTerminalCount, step.launched);
        EXPECT_EQ(report->reusedTerminalCount, step.reused);
        EXPECT_EQ(d.eventLog("openDocuments").size() - opensBefore,
                  static_cast<std::size_t>(step.launched));
        // at() throws if the slot has no remembered session; the frame check shows that the
        // remembered window is the one that was tiled.
        const auto remembered = w.engine->slotSessionWindowIDs.at(group.slots[0].id);
        EXPECT_EQ(w.frameOf(remembered),
                  w.targetFrames(group, d.screens().at(0)).at(group.slots[0].id));
    }
}

// The remembered window sits on another Space: it is pulled over after 0.12 s. Cancelled during
// that pause, the run launches nothing.
TEST(TerminalSessions, RecoveryFromAnotherSpaceAndCancellationDuringIt) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        ApplyWorld w;
        auto& d = w.desktop();
        w.store->setHideOtherAppsOnApply(false);
        auto group = columnsOf("Code", {{kTerminal, "Terminal"}});
        group.slots[0].workingDirectory = w.home().string();
        terminalOpensWindows(w, 0.3, TerminalLaunchPlanner::windowTitle(group.slots[0]));
        ASSERT_TRUE(w.applyToEnd(group));
        const auto session = w.engine->slotSessionWindowIDs.at(group.slots[0].id);
        d.window(session)->space = 2;
        // The title can no longer identify the session; the remembered window number still does.
        d.window(session)->title = "renamed";

        const auto opensBefore = d.eventLog("openDocuments").size();
        const double start = w.now();
        // Left over from the first apply; cleared so that its presence tells whether the second
        // run finished.
        w.report.reset();
        w.apply(group);
        if (cancel) {
            // 0.05 s lies inside the 0.12 s pause, so the stop comes before the window has been
            // recovered.
            w.scheduler().advance(Seconds{0.05});
            w.engine->stop();
        }
        w.scheduler().advanceUntilIdle(Seconds{60});
        EXPECT_EQ(d.eventLog("openDocuments").size(), opensBefore) << "no second session";
        EXPECT_EQ(w.report.has_value(), !cancel);
        if (!cancel) {
            EXPECT_EQ(w.report->reusedTerminalCount, 1);
            EXPECT_EQ(d.window(session)->space, 1u);
            EXPECT_NEAR(w.now() - start, 0.12, 1e-9);
        }
    }
}

// Two slots of one browser profile without addresses: the first takes the focused window on the
// sixth poll (reused), the second asks for a new window (launched).
TEST(BrowserSessions, SameProfileSlotsAndTheSecondLaunch) {
    ApplyWorld w;
    auto& d = w.desktop();
    w.store->setHideOtherAppsOnApply(false);
    // Gives the first slot a window to fall back on, as its launch requests no new one.
    d.setFocusedWindow(w.fx.browser, w.fx.browserWindow);
    auto group = columnsOf("Web", {{kBrowser, "Chrome"}, {kBrowser, "Chrome"}});
    for (auto& s : group.slots)
        s.browserProfileDirectory = "Default";
    // The executable is watched 1.5 s per launch; the first slot ends at 1.5 + 0.6 s, and the
    // second launch's window shows after its snapshot.
    w.addWindowLater(2.5, w.fx.browser, titled("Docs", Rect(200, 100, 900, 700)));
    // The first slot ends at 2.1 s and the second launch follows. Its window comes at 2.5 s, so it
    // is already there when the second watch ends at 2.1 + 1.5 = 3.6 s.
    const auto report = w.applyToEnd(group);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->tiledCount, 2);
    EXPECT_EQ(report->reusedBrowserCount, 1);
    EXPECT_EQ(report->launchedBrowserCount, 1);
    const auto spawns = d.spawnRecords();
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(std::count(spawns[0].arguments.begin(), spawns[0].arguments.end(), "--new-window"),
              0);
    EXPECT_EQ(std::count(spawns[1].arguments.begin(), spawns[1].arguments.end(), "--new-window"),
              1);

    // Again: both remembered windows are recovered and nothing is launched.
    const auto again = w.applyToEnd(group);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->reusedBrowserCount, 2);
    EXPECT_EQ(d.spawnRecords().size(), 2u);
}

// A browser that shows no window for a launch without a new window is launched once more with
// one; nothing at all leaves the slot missing after the two waits.
TEST(BrowserSessions, ColdStartWithoutAWindowLaunchesTwice) {
    ApplyWorld w;
    auto& d = w.desktop();
    // The fixture's browser is running, so it is removed to force a cold start, and its launch
    // windows are cleared so that none comes up with it.
    d.removeApplication(w.fx.browser);
    d.installedApplication(kBrowser)->windowsAtLaunch.clear();
    auto group = columnsOf("Web", {{kBrowser, "Chrome"}});
    group.slots[0].browserProfileDirectory = "Default";
    const auto report = w.applyToEnd(group);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->missingApps, std::vector<std::string>{"Chrome"});
    // Opened cold (0.8 s) and waited 4.2 s; the running browser's executable watched 1.5 s and
    // waited 2.8 s.
    EXPECT_EQ(d.eventLog("open com.google.Chrome").size(), 1u);
    EXPECT_EQ(d.spawnRecords().size(), 1u);
    // 9.3 s in total. The second wait is the shorter one because the browser is running by then.
    EXPECT_NEAR(w.now(), 0.8 + 4.2 + 1.5 + 2.8, 1e-9);
}

// Plain slots whose application runs without a window: a terminal opens one through its
// launcher, a browser through its own, anything else is asked to reopen and polled 18 times.
// None of it counts as a session.
TEST(PlainSlotFallbacks, ByKind) {
    struct Case {
        const char* name;
        std::string bundleID;
        bool windowComes;
        // A prefix of the expected log entry; for the browser just the word spawn, whatever the
        // arguments.
        std::string request;
    };
    const Case cases[] = {
        {"terminal", kTerminal, true, "openDocuments com.apple.Terminal"},
        {"browser", kBrowser, true, "spawn "},
        {"other application", DesktopFixture::textEditBundleID, true,
         "open com.apple.TextEdit args=[] activate=1 newInstance=0"},
        {"other application, no window in 1.8 s", DesktopFixture::textEditBundleID, false,
         "open com.apple.TextEdit args=[] activate=1 newInstance=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        auto& d = w.desktop();
        w.store->setHideOtherAppsOnApply(false);
        Pid pid = 0;
        // The terminal and the browser already run in the fixture and lose their window; the other
        // application is started here from its installed description.
        if (c.bundleID == kTerminal) {
            d.removeWindow(w.fx.terminalWindow);
            pid = w.fx.terminal;
        } else if (c.bundleID == kBrowser) {
            d.removeWindow(w.fx.browserWindow);
            pid = w.fx.browser;
        } else {
            pid = d.addApplication(d.installedApplication(c.bundleID)->app);
        }
        // 18 polls 0.1 s apart end at 1.8 s, so a window after 0.5 s is found and one after 1.9 s
        // comes too late.
        const double delay = c.windowComes ? 0.5 : 1.9;
        d.installedApplication(c.bundleID)->onOpen = [&w, delay](SimulatedDesktop&, Pid p,
                                                                 const SimOpenRequest&) {
            w.addWindowLater(delay, p, titled("Fresh"));
        };
        // The browser's request is a spawn, so its window is scheduled by time: 1.7 s lies after
        // the 1.5 s for which the executable is watched, within the wait that follows.
        if (c.bundleID == kBrowser) w.addWindowLater(1.7, pid, titled("Fresh"));
        const auto report = w.applyToEnd(columnsOf("One", {{c.bundleID, "App"}}));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->tiledCount, c.windowComes ? 1 : 0);
        EXPECT_EQ(report->launchedTerminalCount + report->reusedTerminalCount +
                      report->launchedBrowserCount + report->reusedBrowserCount,
                  0);
        bool requested = false;
        for (const auto& e : d.eventLog())
            requested = requested || e.starts_with(c.request);
        EXPECT_TRUE(requested);
        EXPECT_TRUE(w.engine->slotSessionWindowIDs.empty());
    }
}

// Rows sit on or just beside a limit: 200 x 160 and alpha 0.05 pass, 199.5 wide and alpha 0.049 do
// not. The last two share a size 2 short of the screen both ways; at y = 0 such a window is
// skipped, at y = 2 it counts.
TEST(ApplyServices, OffSpaceWindowThresholds) {
    struct Case {
        const char* name;
        Rect bounds;
        std::optional<double> alpha;
        bool found;
    };
    // The primary screen is 1440 x 900.
    const Case cases[] = {
        {"200 x 160", Rect(10, 10, 200, 160), 1.0, true},
        {"199.5 wide", Rect(10, 10, 199.5, 300), 1.0, false},
        {"alpha 0.05", Rect(10, 10, 400, 300), 0.05, true},
        {"alpha 0.049", Rect(10, 10, 400, 300), 0.049, false},
        {"screen-sized at the top", Rect(0, 0, 1438, 898), 1.0, false},
        {"screen-sized lower down", Rect(0, 2, 1438, 898), 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld w;
        const Pid app = w.addApp("com.example.App", "App");
        SimWindowSpec spec = titled("x", c.bounds);
        spec.alpha = c.alpha;
        spec.space = 2;
        const auto number = w.addWindow(app, spec);
        EXPECT_EQ(w.engine->offSpaceWindowID(app, {}, Rect(0, 0, 1440, 900)),
                  c.found ? std::optional(number) : std::nullopt);
    }
    // Equal areas: the one in front wins; a skipped one is passed over.
    ApplyWorld w;
    const Pid app = w.addApp("com.example.App", "App");
    // 400 x 300 and 300 x 400 are both 120000, so area cannot decide between the two. The window
    // added later is in front.
    const auto back = w.addWindow(app, titled("back", Rect(0, 100, 400, 300)));
    const auto front = w.addWindow(app, titled("front", Rect(50, 100, 300, 400)));
    EXPECT_EQ(w.engine->offSpaceWindowID(app, {}, Rect(0, 0, 1440, 900)), front);
    EXPECT_EQ(w.engine->offSpaceWindowID(app, {front}, Rect(0, 0, 1440, 900)), back);
}

TEST(ApplyServices, InstancesAndLaunches) {
    ApplyWorld w;
    auto& d = w.desktop();
    const char* id = "com.example.Multi";
    // The accessory instance comes first in start order. pids puts the given instance in front and
    // follows it with the regular ones, so the accessory appears there when it is the one given;
    // sessionPids lists it as well, after the regular ones.
    const Pid accessory = w.addApp(id, "Multi", ActivationPolicy::accessory);
    const Pid first = w.addApp(id, "Multi");
    const Pid second = w.addApp(id, "Multi");
    EXPECT_EQ(w.engine->pids(id, accessory), (std::vector<Pid>{accessory, first, second}));
    EXPECT_EQ(w.engine->pids(id, second), (std::vector<Pid>{second, first}));
    EXPECT_EQ(w.engine->sessionPids(id), (std::vector<Pid>{first, second, accessory}));

    // EXPECT is needed here: ASSERT returns without a value and would not compile in a lambda that
    // returns one.
    auto lookup = [&](const std::string& bundleID) {
        auto found = runToEnd(w.scheduler(), w.engine->runningOrLaunchedApp(bundleID, false));
        EXPECT_TRUE(found);
        return found ? *found : std::nullopt;
    };
    EXPECT_EQ(lookup(id)->pid, first) << "no instance has a window: the first regular one";
    w.addWindow(second, Rect(10, 10, 600, 400));
    EXPECT_EQ(lookup(id)->pid, second) << "the instance with a window";
    // An accessory instance is accepted when there is no regular one.
    const Pid lone = w.addApp("com.example.Agent", "Agent", ActivationPolicy::accessory);
    EXPECT_EQ(lookup("com.example.Agent")->pid, lone);
    EXPECT_FALSE(lookup("com.example.NotInstalled"));
    EXPECT_TRUE(d.eventLog("open ").empty()) << "nothing was launched";
}
