/*
 * Drives the TacticalActionsEngine through its two jobs: scanning for coding agent sessions, which
 * it publishes to the store, and jumping to the application that hosts the first of them. Time
 * moves when a test advances the ManualScheduler, and a scan finds whatever scanResult holds when
 * its work runs. Where the order of events matters, a DeferredBackgroundScheduler holds back the
 * background work until finish() is called, so a test can end scans late, out of order or after
 * the engine has gone. The jump tests set the sessions in the store directly and read the outcome
 * from the desktop's event log and the toasts.
 */
#include "tests/app/TacticalTestSupport.h"

#include <fstream>
#include <optional>

using namespace vantory;
using namespace vantory::testing;

namespace {

AgentSessionInfo session(std::string id, CodingAgentKind kind, CodingAgentStatus status,
                         std::string detail = "Active turn") {
    // The time is the clock's epoch on each call, so two sessions made from the same arguments
    // compare equal. The test that depends on age sets updatedAt itself.
    return {std::move(id), kind, "pivora", std::move(detail), status, WallTime{}};
}

} // namespace

TEST_F(TacticalTest, ScansAtOnceThenEveryFourSecondsAndNeverAfterStop) {
    scanResult = {session("claude-a", CodingAgentKind::claudeCode, CodingAgentStatus::working)};
    engine->start();
    scheduler.runUntilIdle();
    EXPECT_EQ(scansRun, 1);
    EXPECT_EQ(store->agentSessions(), scanResult);
    // 3.9 s and then 0.1 s close in on the interval from both sides: nothing just before 4 s, one
    // scan at 4 s.
    scheduler.advance(Seconds{3.9});
    EXPECT_EQ(scansRun, 1);
    scheduler.advance(Seconds{0.1});
    EXPECT_EQ(scansRun, 2);
    // Eight seconds hold two more intervals, at 8 s and 12 s, which takes the count from 2 to 4.
    scheduler.advance(Seconds{8});
    EXPECT_EQ(scansRun, 4);
    engine->stop();
    EXPECT_FALSE(engine->isScanning());
    scheduler.advance(Seconds{60});
    EXPECT_EQ(scansRun, 4);
}

// As with inotify: the watch tells of changes, so scans follow them, the moments a session's age
// crosses a limit and the wall clock being set, and nothing runs in between.
TEST_F(TacticalTest, WhereTheWatchTellsOfChangesScansFollowThemAndTheAgeLimits) {
    folderWatch.tells = true;
    auto sessionAged = [&](double seconds) {
        // The age is fixed when the lambda is called; from then on the session grows older as the
        // scheduler advances.
        auto s = session("claude-a", CodingAgentKind::claudeCode, CodingAgentStatus::working);
        s.updatedAt =
            scheduler.wallNow() - std::chrono::duration_cast<WallTime::duration>(Seconds(seconds));
        return s;
    };
    // Aged 10 s at the start, the session reaches 19.99 s after the first step below and 20.01 s
    // after the second, so the scan falls between them.
    scanResult = {sessionAged(10)};
    engine->start();
    scheduler.runUntilIdle();
    EXPECT_EQ(scansRun, 1);
    // The session turns from active to recent 20 s after its last write.
    scheduler.advance(Seconds{9.99});
    EXPECT_EQ(scansRun, 1);
    scheduler.advance(Seconds{0.02});
    EXPECT_EQ(scansRun, 2);

    // A transcript written on and on: a scan at once, then at most one an interval.
    scheduler.advance(Seconds{30});
    // The wait before this is longer than an interval, so the next change need not be held back
    // and is scanned at once.
    const int before = scansRun;
    folderWatch.change({true, false, false});
    scheduler.runUntilIdle();
    EXPECT_EQ(scansRun, before + 1);
    // Eight changes half a second apart fill 4 s, one interval. They share a single scan, which
    // makes two with the immediate one.
    for (int i = 0; i < 8; ++i) {
        folderWatch.change({true, false, false});
        scheduler.advance(Seconds{0.5});
    }
    EXPECT_EQ(scansRun, before + 2);

    // Nothing left to cross, nothing changing: nothing runs.
    scanResult.clear();
    scheduler.advance(Seconds{4});
    // The count is taken an interval after the list was emptied, so a scan still owed to the last
    // changes is not mistaken for a break in the silence.
    const int quiet = scansRun;
    scheduler.advance(Seconds{600});
    EXPECT_EQ(scansRun, quiet);
    // A timer that kept waking without scanning would pass the count above, so the absence of
    // timers is checked separately.
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    // Until the clock is set: a transcript an hour old may be a minute old now.
    scheduler.setWallClock(Seconds{-3600});
    scheduler.runUntilIdle();
    EXPECT_EQ(scansRun, quiet + 1);

    // After stop, each thing that brought a scan above is tried again: a change, a set clock and
    // time passing.
    engine->stop();
    folderWatch.change({true, false, false});
    scheduler.setWallClock(Seconds{3600});
    scheduler.advance(Seconds{120});
    EXPECT_EQ(scansRun, quiet + 1);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// A clock set while a scan runs: that scan took its ages on the clock before, so another follows.
TEST_F(TacticalTest, AClockSetDuringAScanBringsAnotherAfterIt) {
    folderWatch.tells = true;
    // The second argument makes this scheduler give notice of a set clock; the next test leaves it
    // out.
    DeferredBackgroundScheduler deferred(scheduler, true);
    makeEngine(deferred);
    engine->start();
    deferred.finish(0);
    scheduler.runUntilIdle();
    // With the first scan finished, this change is what puts a second one in flight after an
    // interval. The clock is then set while that scan is still held back.
    folderWatch.change({true, false, false});
    scheduler.advance(TacticalActionsEngine::agentScanInterval);
    ASSERT_EQ(deferred.pendingWork(), 1u);
    scheduler.setWallClock(Seconds{-3600});
    scheduler.runUntilIdle();
    // The scan in flight ends only now, after the notice. If its end were taken to settle the
    // matter, no scan would be pending an interval later.
    deferred.finish(0);
    scheduler.runUntilIdle();
    scheduler.advance(TacticalActionsEngine::agentScanInterval);
    EXPECT_EQ(deferred.pendingWork(), 1u);
    // Once that one is in, nothing more.
    deferred.finish(0);
    scheduler.advance(Seconds{600});
    EXPECT_EQ(deferred.pendingWork(), 0u);
    engine->stop();
}

// Where the scheduler cannot tell of a set clock, a quiet watch is looked past once a minute.
TEST_F(TacticalTest, WithoutNoticeOfASetClockAQuietWatchIsLookedPastOnceAMinute) {
    folderWatch.tells = true;
    DeferredBackgroundScheduler deferred(scheduler);
    makeEngine(deferred);
    engine->start();
    ASSERT_EQ(deferred.pendingWork(), 1u);
    deferred.finish(0);
    scheduler.runUntilIdle();
    // No time passes between the start and the end of the first scan, so the wait counts from the
    // same moment either way. One second short of it nothing may be pending.
    scheduler.advance(TacticalActionsEngine::agentScanLongestWait - Seconds{1});
    EXPECT_EQ(deferred.pendingWork(), 0u);
    scheduler.advance(Seconds{1});
    EXPECT_EQ(deferred.pendingWork(), 1u);
    engine->stop();
}

TEST_F(TacticalTest, OnlyAChangedListIsPublished) {
    scanResult = {session("claude-a", CodingAgentKind::claudeCode, CodingAgentStatus::working)};
    engine->start();
    scheduler.runUntilIdle();
    EXPECT_EQ(sessionNotifications, 1);
    scheduler.advance(Seconds{4});
    EXPECT_EQ(sessionNotifications, 1) << "an equal list is not announced";
    // Only the detail text differs, so comparing identifiers would not be enough to notice this
    // change.
    scanResult[0].detail = "Recent session";
    scheduler.advance(Seconds{4});
    EXPECT_EQ(sessionNotifications, 2);
    scanResult.clear();
    scheduler.advance(Seconds{4});
    EXPECT_EQ(sessionNotifications, 3) << "an empty list is published like any other";
    EXPECT_TRUE(store->agentSessions().empty());
}

TEST_F(TacticalTest, OverlappingScansNeverPublishAnOlderResultOverANewerOne) {
    DeferredBackgroundScheduler deferred(scheduler);
    // Replaces the engine with one whose scans wait in the deferred scheduler, so it has to come
    // before start().
    makeEngine(deferred);
    const auto older =
        std::vector{session("claude-old", CodingAgentKind::claudeCode, CodingAgentStatus::working)};
    const auto newer =
        std::vector{session("codex-new", CodingAgentKind::codex, CodingAgentStatus::needsInput)};
    const auto newest =
        std::vector{session("codex-newest", CodingAgentKind::codex, CodingAgentStatus::idle)};
    engine->start();
    // The first scan is still held back when the interval ends, and the second starts regardless,
    // which leaves two pending: index 0 is the older, index 1 the newer.
    scheduler.advance(Seconds{4});
    ASSERT_EQ(deferred.pendingWork(), 2u);
    // The scan reads scanResult when finish() runs it, not when it is queued, so setting it just
    // before decides what that scan finds.
    scanResult = newer;
    deferred.finish(1); // the second scan ends first
    scheduler.runUntilIdle();
    EXPECT_EQ(store->agentSessions(), newer);
    scanResult = older;
    // The older scan is the one left, so it is at index 0. Its result is dropped because a scan
    // begun after it has already published.
    deferred.finish(0);
    scheduler.runUntilIdle();
    EXPECT_EQ(store->agentSessions(), newer);
    // Dropping a late result must not block those that follow, so a third scan has to get through.
    scheduler.advance(Seconds{4});
    scanResult = newest;
    deferred.finish(0);
    scheduler.runUntilIdle();
    EXPECT_EQ(store->agentSessions(), newest);
}

TEST_F(TacticalTest, AScanThatEndsAfterTheEngineIsGoneIsDropped) {
    DeferredBackgroundScheduler deferred(scheduler);
    makeEngine(deferred);
    engine->start();
    // The engine is destroyed while its scan is queued, so what runs afterwards must not touch it.
    engine.reset();
    scanResult = {session("claude-a", CodingAgentKind::claudeCode, CodingAgentStatus::working)};
    // The work itself still runs, which is the one scan counted below; its result is what gets
    // dropped.
    deferred.finish(0);
    scheduler.advance(Seconds{10});
    EXPECT_TRUE(store->agentSessions().empty());
    EXPECT_EQ(scansRun, 1) << "no timer outlives the engine";
}

TEST_F(TacticalTest, AScanRunningAtStopStillPublishesOnce) {
    DeferredBackgroundScheduler deferred(scheduler);
    makeEngine(deferred);
    engine->start();
    // Unlike destroying the engine, stopping it ends the schedule but leaves the scan under way
    // its right to publish.
    engine->stop();
    scanResult = {session("claude-a", CodingAgentKind::claudeCode, CodingAgentStatus::working)};
    deferred.finish(0);
    // Ten seconds cover two intervals, enough to show that the late result does not start the
    // scans again.
    scheduler.advance(Seconds{10});
    EXPECT_EQ(store->agentSessions(), scanResult);
    EXPECT_EQ(deferred.pendingWork(), 0u);
}

// The jump, by what runs and what the scan found.
struct JumpApp {
    const char* bundleID;
    // An empty name leaves the application without a name, as the specification's name is then not
    // set.
    const char* name;
};
struct JumpCase {
    const char* what;
    // Put first in the store's list, with an idle Codex session after it. Without a value the list
    // is left alone and the jump takes its fallback path.
    std::optional<AgentSessionInfo> first;
    std::vector<JumpApp> running;
    // Installed but not running, so the jump can reach them only by opening them.
    std::vector<const char*> installed;
    bool haptics;
    // The application activated, by bundle identifier; empty when none.
    std::string activated;
    std::vector<std::string> toast; // empty: no toast
    // In these cases a tick needs haptics switched on and a session's host brought forward;
    // fallbacks and launches go without one.
    bool ticks;
    std::string opened; // the start of the one "open" log line; empty when nothing opens
};

std::vector<JumpCase> jumpCases() {
    // A session that needs input appears in the toast as WAITING, after the project name and a
    // middle dot written as its UTF-8 bytes.
    const auto claude = session("claude-a", CodingAgentKind::claudeCode,
                                CodingAgentStatus::needsInput, "Awaiting confirmation");
    // Terminal runs in both cases that use this session but does not host its kind, so it must not
    // be activated.
    const auto cursor = session("cursor-a", CodingAgentKind::cursor, CodingAgentStatus::idle);
    // In the first case Terminal is added before Claude, yet Claude is activated: the engine's
    // order of hosts decides, not the order in which the applications run.
    return {

        {"the first host of the kind wins",
         claude,
         {{"com.apple.Terminal", "Terminal"}, {"com.anthropic.claudefordesktop", "Claude"}},
         {},
         true,
         "com.anthropic.claudefordesktop",
         {"Claude Code", "pivora \xC2\xB7 WAITING", "cpu.fill", "#FB923C"},
         true,
         ""},
        {"a later host when the first is not running",
         claude,
         {{"com.apple.Terminal", "Terminal"}},
         {},
         false,
         "com.apple.Terminal",
         {"Claude Code", "pivora \xC2\xB7 WAITING", "cpu.fill", "#FB923C"},
         false,
         ""},
        {"an idle first session is taken too; its host is launched quietly",
         cursor,
         {{"com.apple.Terminal", "Terminal"}},
         {"com.todesktop.230313mzl4w4u92"},
         true,
         "",
         {},
         false,
         "open com.todesktop.230313mzl4w4u92"},
        {"a host neither running nor installed: nothing at all, no fallback",
         cursor,
         {{"com.apple.Terminal", "Terminal"}},
         {},
         true,
         "",
         {},
         false,
         ""},
        {"no session: the first fallback that runs, without a tick",
         std::nullopt,
         {{"com.apple.Terminal", "Terminal"}, {"com.todesktop.230313mzl4w4u92", ""}},
         {},
         true,
         "com.todesktop.230313mzl4w4u92",
         {"Jumped to Agent", "Focused active coding tool", "cpu.fill", "#A78BFA"},
         false,
         ""},
        {"no session: Terminal alone",
         std::nullopt,
         {{"org.gnome.Nautilus", "Files"}, {"com.apple.Terminal", "Terminal"}},
         {},
         true,
         "com.apple.Terminal",
         {"Jumped to Terminal", "Focused active coding tool", "cpu.fill", "#A78BFA"},
         false,
         ""},
        {"a Linux terminal, by its desktop id, hosts the session",
         claude,
         {{"debian-xterm", "XTerm"}},
         {},
         true,
         "debian-xterm",
         {"Claude Code", "pivora \xC2\xB7 WAITING", "cpu.fill", "#FB923C"},
         true,
         ""},
        {"no session: a Linux terminal stands for Terminal",
         std::nullopt,
         {{"org.gnome.Nautilus", "Files"}, {"org.kde.konsole", "Konsole"}},
         {},
         true,
         "org.kde.konsole",
         {"Jumped to Konsole", "Focused active coding tool", "cpu.fill", "#A78BFA"},
         false,
         ""},
        {"no session and no fallback",
         std::nullopt,
         {{"org.gnome.Nautilus", "Files"}},
         {},
         true,
         "",
         {"No Active Agents", "Start Claude Code, Codex or Cursor", "cpu", "#94A3B8"},
         false,
         ""}};
}

// Joins the engine fixture to a table of cases, so each case runs as its own test on a fresh
// store, desktop and event log.
class JumpTest : public TacticalTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, BringsForwardTheRightApplication) {
    const auto& c = GetParam();
    for (const auto& app : c.running) {
        SimAppSpec spec{app.bundleID, std::nullopt};
        if (*app.name) spec.name = app.name;
        // Every running application starts hidden, so the one brought forward has to be unhidden
        // too. The check for exactly one unhide then shows that the others were left alone.
        desktop.hide(desktop.addApplication(spec));
    }
    for (const auto* bundleID : c.installed) {
        SimInstalledApp installed;
        installed.app = {bundleID, "App", ActivationPolicy::regular, "/opt/agent"};
        desktop.installApplication(installed);
    }
    store->setHapticsEnabled(c.haptics);
    if (c.first)
        store->setAgentSessions(
            {*c.first, session("codex-b", CodingAgentKind::codex, CodingAgentStatus::idle)});
    // Cleared after the set-up, so the lines read below come from the jump.
    desktop.clearEventLog();
    engine->jumpToAgent();
    scheduler.runUntilIdle();

    std::string activated;
    // The log names a process by its pid, which is turned back into a bundle identifier here. The
    // space after the word keeps out activateWindow lines, and with no match the string stays
    // empty, as cases without an activation expect.
    for (const auto& line : desktop.eventLog("activate "))
        for (const auto& app : desktop.runningApplications())
            if (line == "activate " + std::to_string(app.pid)) activated = *app.bundleID;
    EXPECT_EQ(activated, c.activated);
    if (!c.activated.empty()) {
        EXPECT_EQ(desktop.eventLog("unhide").size(), 1u);
    }
    if (c.toast.empty()) {
        EXPECT_TRUE(toasts.empty());
    } else {
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(texts(toasts[0]), c.toast);
    }
    EXPECT_EQ(haptics(), c.ticks ? 1u : 0u);
    // The trailing space keeps openDocuments lines out of the count.
    auto opens = desktop.eventLog("open ");
    if (c.opened.empty()) {
        EXPECT_TRUE(opens.empty());
    } else {
        EXPECT_TRUE(opens.size() == 1 && opens[0].starts_with(c.opened)) << opens.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Jump, JumpTest, ::testing::ValuesIn(jumpCases()));

TEST_F(TacticalTest, JumpRaisesTheTerminalWindowThatRunsTheSessionsAgent) {
    // Two terminals of one kind; the agent runs in the second, under a shell.
    const Pid first = desktop.addApplication({"debian-xterm", "XTerm"});
    const Pid second = desktop.addApplication({"debian-xterm", "XTerm"});
    desktop.addWindow(first, {"one", Rect{0, 0, 400, 300}});
    desktop.addWindow(second, {"two, behind", Rect{400, 300, 400, 300}});
    // Made last, so the front window of its terminal.
    const auto secondWindow = desktop.addWindow(second, {"two", Rect{400, 0, 400, 300}});
    // The first terminal is in front and would be the plain choice by kind, so reaching the second
    // one takes a look at the processes.
    desktop.setFrontmost(first);
    // The agent is found by its folder and followed up through its parents: 9002 works in
    // /home/dev/pivora, its parent is the shell 9001, and the shell's parent is the second
    // terminal, which owns the windows.
    processTable.setProcesses({{first, 1, "xterm", {"xterm"}, "/home/dev"},
                               {second, 1, "xterm", {"xterm"}, "/home/dev"},
                               {9001, second, "bash", {"bash"}, "/home/dev"},
                               {9002, 9001, "claude", {"claude"}, "/home/dev/pivora"}});
    store->setHapticsEnabled(true);
    struct Case {
        std::string folder;
        std::vector<std::string> log;
        Pid front;
    };
    // The second case names the same folder with its slashes turned into dashes, the form used for
    // the transcript folder in the last test. Both forms must lead to the same window.
    const Case cases[] = {
        {"/home/dev/pivora", {"activateWindow " + std::to_string(secondWindow)}, second},
        {"-home-dev-pivora", {"activateWindow " + std::to_string(secondWindow)}, second},
        // No agent works there: the first terminal application is brought forward instead.
        {"/home/dev/other",
         {"unhide " + std::to_string(first), "activate " + std::to_string(first)},
         first},
    };
    // The cases share one desktop, so each starts from the front window the last one left. The
    // second must raise a window that is already in front, and the third must bring the first
    // terminal back.
    for (const auto& c : cases) {
        auto s = session("claude-a", CodingAgentKind::claudeCode, CodingAgentStatus::needsInput);
        s.folder = c.folder;
        store->setAgentSessions({s});
        desktop.clearEventLog();
        toasts.clear();
        engine->jumpToAgent();
        scheduler.runUntilIdle();
        std::vector<std::string> log;
        // Without a trailing space the prefix matches both activate and activateWindow, so
        // activating the whole application besides raising the window would fail the comparison.
        for (const auto& line : desktop.eventLog())
            if (line.starts_with("activate") || line.starts_with("unhide")) log.push_back(line);
        EXPECT_EQ(log, c.log) << c.folder;
        ASSERT_EQ(toasts.size(), 1u) << c.folder;
        EXPECT_EQ(texts(toasts[0]),
                  (std::vector<std::string>{"Claude Code", "pivora \xC2\xB7 WAITING", "cpu.fill",
                                            "#FB923C"}));
        EXPECT_EQ(haptics(), 1u);
        EXPECT_EQ(desktop.frontmostApplication()->pid, c.front);
    }
}

TEST_F(TacticalTest, EveryToastHasItsOwnID) {
    // With no session set between them, both jumps take the same path and show the same text, so
    // the identifier is what tells the toasts apart.
    engine->jumpToAgent();
    engine->jumpToAgent();
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_NE(toasts[0].id, toasts[1].id);
}

TEST_F(TacticalTest, TheDefaultScanReadsTheHomeFolder) {
    // This engine is given no scan of its own, so it reads transcripts from the home folder passed
    // as the last of its services.
    engine = std::make_unique<TacticalActionsEngine>(
        *store, *windowEngine,
        TacticalActionsServices{scheduler, desktop, desktop, desktop, audio, startTimes, codec,
                                archiver, reveal, openPanel, folderWatch, agentFiles,
                                root / "home"},
        overlays());
    // The expected session comes from this path alone: s1.jsonl gives the identifier claude-s1,
    // and the folder -home-dev-pivora gives the project name pivora.
    const auto transcript = root / "home/.claude/projects/-home-dev-pivora/s1.jsonl";
    std::filesystem::create_directories(transcript.parent_path());
    { std::ofstream(transcript) << R"({"stop_reason":"end_turn"})"; }
    // The stream is already closed here, so no later flush can move the time that is set.
    std::filesystem::last_write_time(transcript, std::filesystem::file_time_type::clock::now());
    engine->start();
    scheduler.runUntilIdle();
    ASSERT_EQ(store->agentSessions().size(), 1u);
    EXPECT_EQ(store->agentSessions()[0].id, "claude-s1");
    EXPECT_EQ(store->agentSessions()[0].projectName, "pivora");
}
