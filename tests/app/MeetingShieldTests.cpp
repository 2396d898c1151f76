/*
 * Tests the meeting shield, whose first toggle hides the applications outside the meeting
 * workspace and mutes the microphone, and whose second undoes both. An engine works on a simulated
 * desktop, audio input and process start times, and the tests read the outcome from the event log,
 * the audio writes, the toasts and the store's flag. Work alternates between background jobs and
 * the main thread, so a test must run the scheduler before it looks, or hold the jobs back to stop
 * between two steps. The later tests add the undo record on disk: claimed per display, written
 * before anything is hidden, completed with the microphone, removed on release, and adopted by the
 * next run if it is still there.
 */
#include "tests/app/TacticalTestSupport.h"

#include "app/MenuBarPanelModel.h"
#include "app/ShieldRecordLock.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vantory;
using namespace vantory::testing;

namespace {

// Builds a workspace with one slot per identifier. The shield compares applications by these
// identifiers, so an empty list makes a group that spares nothing.
WorkspaceGroup groupOf(std::string name, std::vector<std::string> bundleIDs) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = std::move(name);
    // The loop variable is a plain reference because each identifier is moved out of the list,
    // which this function owns by value.
    for (auto& id : bundleIDs) {
        LayoutSlot slot;
        slot.id = Uuid::random();
        slot.bundleID = std::move(id);
        slot.rect = {0, 0, 1, 1};
        g.slots.push_back(slot);
    }
    return g;
}

class MeetingShieldTest : public TacticalTest {
protected:
    void SetUp() override {
        TacticalTest::SetUp();
        // Starts without workspaces, so no meeting group is found and nothing is applied unless a
        // test sets its own groups.
        store->setGroups({});
    }
    // A press and all that follows from it, the background work included, so the shield is settled
    // on return. This holds for an engine on the fixture's scheduler; tests that hold jobs back
    // step through them by hand.
    void toggle() {
        engine->toggleMeetingShield();
        scheduler.runUntilIdle();
    }
    std::vector<std::string> hides() const { return desktop.eventLog("hide "); }
    std::vector<std::string> unhides() const { return desktop.eventLog("unhide "); }
    // The text brings its own trailing space: line("hide ", 7) gives "hide 7", the form of the
    // entries in the event log.
    static std::string line(const char* what, Pid pid) { return what + std::to_string(pid); }
};

} // namespace

// Three rules in order: the group with the chosen id, else the first whose name contains "meeting"
// in any case, else the first group. In the second case both "Team MEETING" and "Meeting Deck"
// match, and the earlier one in the list wins.
TEST(MeetingGroupChoice, ByIdThenByNameThenTheFirst) {
    auto deep = groupOf("Deep Work", {});
    auto team = groupOf("Team MEETING", {});
    auto deck = groupOf("Meeting Deck", {});
    auto plain = groupOf("Calls", {});
    struct Case {
        const char* what;
        std::vector<WorkspaceGroup> groups;
        std::optional<Uuid> chosenID;
        std::optional<Uuid> expected;
    };
    const std::vector<Case> cases{
        {"the chosen id wins over a name", {deck, plain}, plain.id, plain.id},
        {"first name match, any case", {deep, team, deck}, std::nullopt, team.id},
        {"an id of a deleted group falls to the name", {deep, deck}, Uuid::random(), deck.id},
        {"no match: the first group", {deep, plain}, Uuid::random(), deep.id},
        {"no groups", {}, plain.id, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto chosen = chooseMeetingGroup(c.groups, c.chosenID);
        // A missing group becomes an empty optional, so the case without groups is compared in the
        // same way as the others.
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.expected);
    }
}

// The state holds what has to be undone, so a second engage must not replace it: the first
// applications would then stay hidden with nobody knowing about them.
TEST(MeetingShieldStateTest, EngageOnceAndDisengageToTheStart) {
    MeetingShieldState state;
    EXPECT_FALSE(state.disengage());
    state.engage({{7, "a", 1}}, {"mic", MicrophoneState::muted});
    state.engage({{8, "b", 2}}, {}); // already engaged: kept as it was
    EXPECT_TRUE(state.isEnabled());
    // Hands over the applications and the microphone record as a pair and switches the state off
    // in the same call, so one engage can be undone once.
    auto undo = state.disengage();
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->first, (std::vector<ShieldedApplication>{{7, "a", 1}}));
    EXPECT_EQ(undo->second, (MicrophoneRecord{"mic", MicrophoneState::muted}));
    // Equal to a newly made state, so nothing of the first shield can leak into the next.
    EXPECT_EQ(state, MeetingShieldState{});
}

// One application for each reason to be hidden or spared. Three qualify (browser, refuses,
// terminal); the others belong to the meeting, are hidden already, are not regular applications or
// have no identifier.
TEST_F(MeetingShieldTest, HidesOnlyVisibleRegularAppsOutsideTheMeetingWorkspace) {
    auto meeting = groupOf("Meeting", {"us.zoom.xos", "com.apple.Notes"});
    store->setGroups({groupOf("Code", {"com.apple.Terminal"}), meeting});
    audio.addDevice("mic");
    audio.setDefaultDevice("mic");
    const Pid zoom = desktop.addApplication({"us.zoom.xos", "Zoom"});
    // A second process of the same application. Both are spared, because the workspace names an
    // identifier and not a process.
    const Pid zoom2 = desktop.addApplication({"us.zoom.xos", "Zoom"});
    const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    // Already hidden by the user. It must not enter the record, or the release would show an
    // application that the shield did not hide.
    const Pid alreadyHidden = desktop.addApplication(
        {"org.gnome.Calendar", "Calendar", ActivationPolicy::regular, std::nullopt, true});
    const Pid accessory =
        desktop.addApplication({"org.helper", "Helper", ActivationPolicy::accessory});
    const Pid background =
        desktop.addApplication({"org.daemon", "Daemon", ActivationPolicy::prohibited});
    const Pid anonymous = desktop.addApplication({std::nullopt, "xeyes"});
    const Pid refuses = desktop.addApplication({"org.stubborn", "Stubborn"});
    // Its identifier is in a workspace, but in "Code" and not in the meeting one, so it is hidden
    // like any other.
    const Pid terminal = desktop.addApplication({"com.apple.Terminal", "Terminal"});
    desktop.clearEventLog();
    // The next hide request fails. Requests go out in the order in which the applications were
    // added, so this hits the browser: three are asked, two are hidden.
    desktop.failNext("hide", 1);
    // The refusing application is asked first among those that qualify.
    engine->toggleMeetingShield();
    scheduler.runUntilIdle();
    (void)zoom, (void)zoom2, (void)alreadyHidden, (void)accessory, (void)background,
        (void)anonymous;

    EXPECT_EQ(hides(), (std::vector<std::string>{line("hide ", browser), line("hide ", refuses),
                                                 line("hide ", terminal)}));
    ASSERT_EQ(toasts.size(), 1u);
    // The count is of the hides that succeeded, 2 out of 3 requests. The two escaped bytes are the
    // middle dot in UTF-8; the space after them also ends the hex escape, which would otherwise
    // swallow any hex digits that followed.
    EXPECT_EQ(texts(toasts[0]),
              (std::vector<std::string>{"Meeting Shield Engaged",
                                        "Hidden 2 clutter apps \xC2\xB7 Mic muted",
                                        "shield.lefthalf.filled.badge.checkmark", "#34D399"}));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].id, meeting.id);
    EXPECT_TRUE(store->meetingShieldEnabled());
    EXPECT_EQ(haptics(), 1u);
    // The browser is missing from the record because its hide failed, so a release will not try to
    // show it.
    std::vector<Pid> recorded;
    for (const auto& app : engine->meetingShield().hiddenApps())
        recorded.push_back(app.pid);
    EXPECT_EQ(recorded, (std::vector<Pid>{refuses, terminal}));
}

// Without a meeting group no application is spared. There is no microphone either, and the toast
// says so in another accent colour, while the shield still engages.
TEST_F(MeetingShieldTest, WithoutGroupsEverythingQualifyingIsHiddenAndNothingApplied) {
    const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    toggle();
    EXPECT_EQ(hides(), (std::vector<std::string>{line("hide ", browser)}));
    EXPECT_TRUE(applied.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].subtitle, "Hidden 1 clutter apps \xC2\xB7 Mic could not be muted");
    EXPECT_EQ(toasts[0].accentHex, "#FB923C");
}

// Three hidden applications meet three fates: one keeps running, one quits, and one number passes
// to a new process. The release shows just the first, but the toast counts the 3 that were
// recorded.
TEST_F(MeetingShieldTest, ReleaseUnhidesOnlyTheSameProcessesAndCountsThemAll) {
    const Pid stays = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    const Pid quits = desktop.addApplication({"org.gnome.Calendar", "Calendar"});
    const Pid restarted = desktop.addApplication({"org.gnome.Maps", "Maps"});
    toggle();
    desktop.removeApplication(quits);
    // A new process under the old number: same application, another start.
    startTimes.setStartTime(restarted, 999'999);
    // Clears the hides of the engage, so that the log holds the release alone.
    desktop.clearEventLog();
    store->setHapticsEnabled(false);
    toggle();
    EXPECT_EQ(unhides(), (std::vector<std::string>{line("unhide ", stays)}));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(texts(toasts[1]), (std::vector<std::string>{"Meeting Shield Off", "Restored 3 apps",
                                                          "shield.slash.fill", "#94A3B8"}))
        << "no microphone was touched, so none is named";
    EXPECT_FALSE(store->meetingShieldEnabled());
    EXPECT_FALSE(engine->meetingShield().isEnabled());
    EXPECT_EQ(applied.size(), 0u) << "no workspace: nothing applied either way";
    EXPECT_EQ(haptics(), 0u);

    // Engaged again, the record starts fresh.
    toggle();
    EXPECT_TRUE(store->meetingShieldEnabled());
}

TEST_F(MeetingShieldTest, AnApplicationWhoseStartCouldNotBeReadIsKnownByItsIdentifier) {
    const Pid app = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    // With no start time on record there is nothing to compare, and the identifier has to do. A
    // stricter check would leave the application hidden after the release.
    startTimes.setStartTime(app, std::nullopt);
    toggle();
    toggle();
    EXPECT_EQ(unhides(), (std::vector<std::string>{line("unhide ", app)}));
}

// The microphone through a shield's engage and release, by what the sound server offers.
TEST_F(MeetingShieldTest, MicrophoneRoundTrips) {
    struct Case {
        const char* what;
        std::optional<SimAudioDevice> mic; // the default device "mic"; none: no device
        // Whether the toast may say that the microphone is muted; true only where the mute could
        // be confirmed.
        bool claimsMuted;
        // The writes of the release alone, without those of the engage.
        std::vector<std::string> releaseWrites;
        bool mutedAfterRelease;
        const char* releaseSubtitle;
    };
    const char* restored = "Restored 0 apps & microphone state";
    const char* untouched = "Restored 0 apps";
    // As the cases show, the device's fields are in order: has a mute control, is muted, reading
    // fails, writes are ignored. For a microphone muted before, the release writes 1 again,
    // because it restores the earlier state and does not simply unmute. Where writes are ignored
    // the mute is not claimed, yet the earlier state was read, so it is written back all the same.
    const std::vector<Case> cases{
        {"unmuted before", SimAudioDevice{}, true, {"setMuted mic 0"}, false, restored},
        {"muted before stays muted",
         SimAudioDevice{true, true},
         true,
         {"setMuted mic 1"},
         true,
         restored},
        {"no device", std::nullopt, false, {}, false, untouched},
        {"no mute control", SimAudioDevice{false}, false, {}, false, untouched},
        // Unknown before: release leaves it muted rather than guess.
        {"read failing", SimAudioDevice{true, false, true}, false, {}, true, untouched},
        {"server ignoring the write",
         SimAudioDevice{true, false, false, true},
         false,
         {"setMuted mic 0"},
         false,
         restored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned into the same object, so the engine keeps working with it while the devices and
        // the list of writes start empty for this case.
        audio = SimulatedAudioInput{};
        toasts.clear();
        if (c.mic) {
            audio.addDevice("mic", *c.mic);
            audio.setDefaultDevice("mic");
        }
        toggle();
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].subtitle,
                  c.claimsMuted ? "Hidden 0 clutter apps \xC2\xB7 Mic muted"
                                : "Hidden 0 clutter apps \xC2\xB7 Mic could not be muted");
        // writes() goes on growing, so its size after the engage marks where the writes of the
        // release begin.
        const auto engageWrites = audio.writes().size();
        toggle();
        std::vector<std::string> releaseWrites(audio.writes().begin() +
                                                   static_cast<std::ptrdiff_t>(engageWrites),
                                               audio.writes().end());
        EXPECT_EQ(releaseWrites, c.releaseWrites);
        // The case without a device has no mute state to look up.
        if (c.mic) {
            EXPECT_EQ(audio.device("mic")->muted, c.mutedAfterRelease);
        }
        ASSERT_EQ(toasts.size(), 2u);
        EXPECT_EQ(toasts[1].subtitle, c.releaseSubtitle);
    }
}

// A press while the engage waits for the sound server, with the applications already hidden,
// releases the shield once the server answered; it is not lost.
TEST_F(MeetingShieldTest, ASecondPressDuringTheMicrophoneRoundTripReleases) {
    // Background jobs wait here until finish() is called for them, while steps for the main thread
    // go on through the fixture's scheduler.
    DeferredBackgroundScheduler deferred(scheduler);
    makeEngine(deferred);
    audio.addDevice("mic");
    audio.setDefaultDevice("mic");
    const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    engine->toggleMeetingShield();
    deferred.finish(0); // what it will hide is recorded first
    scheduler.runUntilIdle();
    EXPECT_EQ(hides(), (std::vector<std::string>{line("hide ", browser)}));
    // The microphone job is still pending at this point, so the press cannot be carried out yet
    // and has to be remembered.
    engine->toggleMeetingShield();
    // Finishing a job can lead to a new one by way of the main thread, so the scheduler is run
    // after each and the count is read again.
    while (deferred.pendingWork() > 0) {
        deferred.finish(0);
        scheduler.runUntilIdle();
    }
    EXPECT_EQ(unhides(), (std::vector<std::string>{line("unhide ", browser)}));
    EXPECT_FALSE(audio.device("mic")->muted);
    EXPECT_FALSE(engine->meetingShield().isEnabled());
    EXPECT_FALSE(store->meetingShieldEnabled());
    // Two toasts, in this order, show that the engage was completed and announced before the
    // release began, not cut short.
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].title, "Meeting Shield Engaged");
    EXPECT_EQ(toasts[1].title, "Meeting Shield Off");
    // The scheduler is a local of this test while the engine belongs to the fixture. The engine
    // has to go first, or it would outlive the scheduler it works with.
    engine.reset();
}

namespace {

namespace fs = std::filesystem;

// Engines over the same data folder find each other's records, so a test can end one run and see
// what the next one makes of its leavings. Each test starts with a microphone that is the default
// device.
class ShieldRecordTest : public MeetingShieldTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the engine used below is ready only after it.
        MeetingShieldTest::SetUp();
        audio.addDevice("mic");
        audio.setDefaultDevice("mic");
        engine->setRecordFolder(dataFolder());
    }
    fs::path dataFolder() const { return root / "data"; }
    // One file per display. A run for which no display is named keeps its record under "default".
    fs::path recordPath(const std::string& display = "default") const {
        return dataFolder() / "MeetingShield" / (ShieldRecordLock::fileKey(display) + ".json");
    }
    // Empty when the file is not there. Where a test wants to know whether the file itself is
    // gone, it asks fs::exists instead.
    std::optional<ShieldUndoRecord> record(const std::string& display = "default") const {
        std::ifstream in(recordPath(display));
        if (!in) return std::nullopt;
        return decodeShieldUndoRecord(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    // The undecoded content, to show that a file was not rewritten. A missing file gives an empty
    // string, so a test has to rule that out before it compares two results.
    std::string recordBytes(const std::string& display) const {
        std::ifstream in(recordPath(display), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A run on the display that has started, its claim on the display's record settled.
    std::unique_ptr<TacticalActionsEngine> startedRun(const std::string& display = {}) {
        auto run = newEngine(scheduler, display);
        run->setRecordFolder(dataFolder());
        run->start();
        scheduler.runUntilIdle();
        // Called once the claim is settled. The returned engine still takes toggles afterwards,
        // which the tests rely on.
        run->stop();
        return run;
    }
    // The next start after the program ended (in order or not: the record is what it finds);
    // the store starts with the shield off, as a new program's does.
    void startAgain() {
        // The old run has to be gone before the new one starts: while it exists it holds the claim
        // on the display's record, and the new run could not adopt it.
        engine.reset();
        store->setMeetingShieldEnabled(false);
        toasts.clear();
        desktop.clearEventLog();
        engine = startedRun();
    }
    // Toggles the run it is given, for tests where two runs exist at once and the fixture's own
    // engine is not the one meant.
    void toggleOn(TacticalActionsEngine& run) {
        run.toggleMeetingShield();
        scheduler.runUntilIdle();
    }
};

} // namespace

// What the shield must undo is on disk (private to the user) before it hides or mutes anything,
// and gone once it is released.
TEST_F(ShieldRecordTest, KeptFromBeforeTheShieldActsUntilItIsReleased) {
    DeferredBackgroundScheduler deferred(scheduler);
    makeEngine(deferred);
    engine->setRecordFolder(dataFolder());
    const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    engine->toggleMeetingShield();
    // First the display's record is claimed for this run.
    ASSERT_EQ(deferred.pendingWork(), 1u);
    deferred.finish(0);
    scheduler.runUntilIdle();
    // Then the record is written, in the background, before anything is hidden.
    EXPECT_TRUE(hides().empty());
    // The job that writes the record is queued but has not run, so there is no file yet.
    EXPECT_FALSE(record());
    ASSERT_EQ(deferred.pendingWork(), 1u);
    deferred.finish(0);
    // The job is finished but the scheduler has not run, so this is the moment between the two
    // steps: the record is on disk and the application is still visible. If the program ended the
    // other way round, hidden applications would be left with no trace.
    ASSERT_TRUE(record());
    EXPECT_TRUE(hides().empty());
    scheduler.runUntilIdle();
    EXPECT_EQ(hides(), (std::vector<std::string>{line("hide ", browser)}));
    // Hidden, the microphone not yet touched: the record names the application only.
    EXPECT_EQ(record()->apps.size(), 1u);
    EXPECT_EQ(record()->apps[0].pid, browser);
    EXPECT_FALSE(record()->mutedMicrophone);
    EXPECT_FALSE(audio.device("mic")->muted);
    struct stat st;
    ASSERT_EQ(::stat(recordPath().c_str(), &st), 0);
    // The mask leaves the permission bits: 0600 lets the owner alone read and write the file, and
    // 0700 below lets the owner alone enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(recordPath().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The third job is the microphone's. It mutes the device and adds to the record which device
    // it was and how it was found.
    deferred.finish(0);
    scheduler.runUntilIdle();
    EXPECT_TRUE(audio.device("mic")->muted);
    ASSERT_TRUE(record());
    EXPECT_TRUE(record()->mutedMicrophone);
    // The recorded state is the one from before the mute, as that is what the release has to write
    // back.
    EXPECT_EQ(record()->microphone,
              (MicrophoneRecord{std::string("mic"), MicrophoneState::unmuted}));

    engine->toggleMeetingShield();
    // The press alone does not remove the record. Were the program to end here, the next start
    // would still learn what is left to undo.
    EXPECT_TRUE(record()) << "until the microphone is back";
    deferred.finish(0);
    scheduler.runUntilIdle();
    EXPECT_FALSE(fs::exists(recordPath()));
    engine.reset();
}

// However the program ended (in order, or killed), the shield it left on is on after the next
// start, which changes nothing on the desktop; the user's next toggle releases it as a release
// in one run would: the same processes shown, the earlier mute state written back, all counted.
TEST_F(ShieldRecordTest, TheNextStartAdoptsAShieldLeftOnAndTheNextToggleReleasesIt) {
    struct Case {
        const char* what;
        // True lets the engine stop and finish its steps; false drops it as it is, which stands
        // for a killed program. The record must serve both.
        bool orderlyEnd;
        bool mutedBefore;
        bool browserRestarted;
        std::string releaseSubtitle;
    };
    const std::vector<Case> cases{
        {"an orderly end, unmuted before", true, false, false,
         "Restored 2 apps & microphone state"},
        {"killed, unmuted before", false, false, false, "Restored 2 apps & microphone state"},
        {"killed, muted before, a pid taken by another start", false, true, true,
         "Restored 2 apps & microphone state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier run is dropped before the new one is made, so that its claim on the record
        // is free.
        engine.reset();
        engine = startedRun();
        const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
        const Pid maps = desktop.addApplication({"org.gnome.Maps", "Maps"});
        // Set on the device directly, so it does not appear among the writes of the shield.
        audio.device("mic")->muted = c.mutedBefore;
        toggleOn(*engine);
        ASSERT_TRUE(engine->meetingShield().isEnabled());
        // Counted after the engage, so the check after the restart would notice a single write
        // made by the start itself.
        const auto writesBefore = audio.writes().size();
        desktop.clearEventLog();
        if (c.orderlyEnd) {
            engine->stop();
            engine->finishShieldSteps();
        }
        startAgain();
        EXPECT_TRUE(store->meetingShieldEnabled()) << "the shield reads as on";
        EXPECT_TRUE(engine->meetingShield().isEnabled());
        // On the tactical ring and on the tray panel's tile.
        store->setActiveRing(WheelRing::tactical);
        // The slices are those of the active ring, so the tactical ring has to be set before the
        // shield's slice can be read.
        EXPECT_EQ(store->currentSlices().at(0).badgeText, std::optional<std::string>("ON"));
        EXPECT_TRUE(menupanel::state(*store, MenuBarPanelPlatform::forLinux()).tiles[0].isOn);
        EXPECT_TRUE(unhides().empty()) << "nothing shown at the start";
        EXPECT_EQ(audio.writes().size(), writesBefore) << "nothing written at the start";
        EXPECT_TRUE(audio.device("mic")->muted);
        EXPECT_TRUE(toasts.empty());
        ASSERT_TRUE(record());

        // The start time changes after the record was adopted and before the release, so the
        // comparison has to be made at the release. The browser is then not shown, yet the toast
        // still counts 2 applications.
        if (c.browserRestarted) startTimes.setStartTime(browser, 424'242);
        toggleOn(*engine);
        std::vector<std::string> expected;
        if (!c.browserRestarted) expected.push_back(line("unhide ", browser));
        expected.push_back(line("unhide ", maps));
        EXPECT_EQ(unhides(), expected);
        // In the case muted before, the device stays muted: the adopted record brings back the
        // earlier state, not simply an open microphone.
        EXPECT_EQ(audio.device("mic")->muted, c.mutedBefore);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(texts(toasts[0]),
                  (std::vector<std::string>{"Meeting Shield Off", c.releaseSubtitle,
                                            "shield.slash.fill", "#94A3B8"}));
        EXPECT_FALSE(store->meetingShieldEnabled());
        EXPECT_FALSE(fs::exists(recordPath()));
        // Both applications are removed so that the next case hides and counts just its own two.
        desktop.removeApplication(browser);
        desktop.removeApplication(maps);
        toasts.clear();
    }
}

TEST_F(ShieldRecordTest, AMicrophoneTheUserUnmutedMeanwhileIsLeftAlone) {
    engine.reset();
    engine = startedRun();
    toggle();
    // Muted by the shield, which then ended without a release; the user unmuted it by hand.
    audio.device("mic")->muted = false;
    startAgain();
    EXPECT_FALSE(audio.device("mic")->muted);
    // The one write is the mute of the first run. A start that wrote either state would override
    // what the user chose in between.
    EXPECT_EQ(audio.writes(), (std::vector<std::string>{"setMuted mic 1"}))
        << "nothing written at the start";
    EXPECT_TRUE(toasts.empty()) << "nothing was undone, so nothing is said";
}

// The text breaks off inside the list, so it cannot be decoded. The start removes the file and
// stays off, and the toggle after it shows that the damaged record does not block a new shield.
TEST_F(ShieldRecordTest, ADamagedRecordIsDroppedAndTheShieldStartsOff) {
    fs::create_directories(recordPath().parent_path());
    std::ofstream(recordPath()) << "{\"apps\": [";
    startAgain();
    EXPECT_FALSE(store->meetingShieldEnabled());
    EXPECT_FALSE(fs::exists(recordPath()));
    toggle();
    EXPECT_TRUE(store->meetingShieldEnabled());
}

// Quit, a signal or a lost display, at every point of a toggle: the shield is left as the user
// last asked for it, and the record on disk says what it did. Nothing is shown, nothing unmuted
// and nothing said.
TEST_F(ShieldRecordTest, TheProgramsEndLeavesTheShieldAsItIs) {
    // The points at which the program ends, named by what the toggle is waiting for.
    enum class At {
        engaged,
        recordWaiting,
        recordWrittenNothingHidden,
        microphoneWaiting,
        releaseWaiting
    };
    struct Case {
        const char* what;
        At at;
        bool hiddenAfter;
        bool mutedAfter;
        bool recordAfter;
    };
    // If nothing is hidden yet, the ending drops the plan and removes a record already written. If
    // the applications are hidden, the ending also mutes the microphone, so the record and the
    // desktop agree. For a release under way it restores the microphone and removes the record.
    // Each toggle thus ends fully done or fully undone.
    const std::vector<Case> cases{
        {"engaged", At::engaged, true, true, true},
        {"its record waiting to be written", At::recordWaiting, false, false, false},
        {"its record written, nothing hidden yet", At::recordWrittenNothingHidden, false, false,
         false},
        {"hidden, the microphone waiting", At::microphoneWaiting, true, true, true},
        {"a release waiting for the microphone", At::releaseWaiting, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left the microphone muted, and that would be recorded as its
        // earlier state.
        audio.device("mic")->muted = false;
        DeferredBackgroundScheduler deferred(scheduler);
        engine = newEngine(deferred);
        engine->setRecordFolder(dataFolder());
        const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
        // The press waits for the display's record to be claimed; then the record is written.
        engine->toggleMeetingShield();
        deferred.finish(0);
        scheduler.runUntilIdle();
        // One background job and the main-thread work that follows from it. The case "record
        // written, nothing hidden" needs just the first half, so it does not use this.
        auto step = [&] {
            deferred.finish(0);
            scheduler.runUntilIdle();
        };
        switch (c.at) {
        case At::recordWaiting:
            break;
        case At::recordWrittenNothingHidden:
            deferred.finish(0); // written; the hiding waits for its turn on the main thread
            break;
        case At::microphoneWaiting:
            step();
            break;
        case At::engaged:
            step();
            step();
            break;
        case At::releaseWaiting:
            step();
            step();
            // The applications are shown again at the press itself; the microphone is left waiting
            // for its job.
            engine->toggleMeetingShield();
            break;
        }
        const bool flagBefore = store->meetingShieldEnabled();
        const auto toastsBefore = toasts.size();
        // The release case has shown its application by now. Clearing the log leaves only what the
        // ending does, which must show nothing.
        desktop.clearEventLog();
        engine->stop();
        // Carries out the steps still waiting, without the pool, so the results below do not
        // depend on the held jobs ever running.
        engine->finishShieldSteps();
        // Jobs that come to the pool afterwards find nothing left to do.
        while (deferred.pendingWork() > 0)
            deferred.finish(0);
        scheduler.runUntilIdle();
        EXPECT_TRUE(unhides().empty());
        EXPECT_EQ(desktop.application(browser)->hidden, c.hiddenAfter);
        EXPECT_EQ(audio.device("mic")->muted, c.mutedAfter);
        EXPECT_EQ(fs::exists(recordPath()), c.recordAfter);
        if (c.recordAfter) {
            ASSERT_TRUE(record());
            EXPECT_EQ(record()->microphone,
                      (MicrophoneRecord{std::string("mic"), MicrophoneState::unmuted}));
        }
        EXPECT_EQ(toasts.size(), toastsBefore) << "nothing said at the end";
        EXPECT_EQ(store->meetingShieldEnabled(), flagBefore) << "the views are left alone";
        // The engine goes before the scheduler, which ends with this pass of the loop, and before
        // the record is removed for the next case.
        engine.reset();
        desktop.removeApplication(browser);
        // Does nothing where the file is already gone, as it is in three of the five cases.
        fs::remove(recordPath());
        store->setMeetingShieldEnabled(false);
    }
}

// Ownership is per run: a record whose run still works is never touched, from another display
// or from this one; a start on this display while its run is still ending (a relaunch) adopts it
// once that run is over, and a toggle meanwhile waits for that.
TEST_F(ShieldRecordTest, ARecordOfARunStillAtWorkIsLeftAloneUntilThatRunEnds) {
    engine = startedRun(":1");
    const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    toggleOn(*engine);
    ASSERT_TRUE(desktop.application(browser)->hidden);
    ASSERT_TRUE(audio.device("mic")->muted);
    // Kept as bytes, because a record rewritten with the same meaning would also count as touched.
    const std::string firstsRecord = recordBytes(":1");
    ASSERT_FALSE(firstsRecord.empty());
    desktop.clearEventLog();

    // Another display's run: its start adopts nothing, and its own shield keeps its own record.
    auto other = startedRun(":2");
    EXPECT_FALSE(other->meetingShield().isEnabled());
    // The browser is already hidden and the microphone already muted, so this shield has no
    // application to record and notes the microphone as muted. Its release therefore writes muted
    // back, and what the first run did stays in force.
    toggleOn(*other);
    EXPECT_TRUE(other->meetingShield().isEnabled());
    EXPECT_TRUE(record(":2"));
    toggleOn(*other);
    EXPECT_FALSE(fs::exists(recordPath(":2")));
    other.reset();

    // A relaunch on the first display: the new run starts before the old one is gone.
    auto next = startedRun(":1");
    EXPECT_FALSE(next->meetingShield().isEnabled());
    // The claim is still held by the old run, so this press can neither engage nor release yet; it
    // has to be kept until the claim is settled.
    next->toggleMeetingShield();
    // Time for three more attempts at the claim, all of which must fail while the old run exists.
    scheduler.advance(TacticalActionsEngine::shieldClaimInterval * 3);
    EXPECT_FALSE(next->meetingShield().isEnabled());
    EXPECT_EQ(recordBytes(":1"), firstsRecord) << "the running run's record was touched";
    EXPECT_TRUE(unhides().empty());
    EXPECT_TRUE(desktop.application(browser)->hidden);
    EXPECT_TRUE(audio.device("mic")->muted);

    // The old run is over: the new one adopts its shield, and the toggle made meanwhile
    // releases it.
    engine.reset();
    // One interval is enough for the next attempt, which now gets the claim. The record is adopted
    // first and the kept press is applied after it, so it releases the shield instead of engaging
    // a second one.
    scheduler.advance(TacticalActionsEngine::shieldClaimInterval);
    EXPECT_EQ(unhides(), (std::vector<std::string>{line("unhide ", browser)}));
    EXPECT_FALSE(audio.device("mic")->muted);
    EXPECT_FALSE(fs::exists(recordPath(":1")));
    EXPECT_FALSE(next->meetingShield().isEnabled());
}

// Characters that do not belong in a file name become a percent sign and their hex code, so
// "host/:1" gives "host%2F%3A1". The percent sign is encoded too, which keeps "host/%3A1" apart
// from it as "host%2F%253A1". A dot is encoded only at the start, so no key is a hidden file or
// leads to a parent folder.
TEST(ShieldRecordLockTest, EachDisplayHasAFileNameOfItsOwn) {
    struct Case {
        std::string display;
        std::string key;
    };
    const std::vector<Case> cases{
        {"host/:1", "host%2F%3A1"}, {"host/:1_", "host%2F%3A1_"}, {"host/%3A1", "host%2F%253A1"},
        {"../..", "%2E.%2F.."},     {".hidden", "%2Ehidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShieldRecordLock::fileKey(c.display), c.key) << c.display;
}

// The default device changes while the shield is on. The release goes by the device named in the
// record; asking for the default again would leave "mic" muted.
TEST_F(MeetingShieldTest, ReleaseRestoresTheDeviceItMutedNotTheNewDefault) {
    audio.addDevice("mic");
    audio.addDevice("headset", {true, false});
    audio.setDefaultDevice("mic");
    toggle();
    EXPECT_TRUE(audio.device("mic")->muted);
    audio.setDefaultDevice("headset");
    toggle();
    EXPECT_FALSE(audio.device("mic")->muted);
    EXPECT_FALSE(audio.device("headset")->muted);
    EXPECT_EQ(audio.writes(), (std::vector<std::string>{"setMuted mic 1", "setMuted mic 0"}));
}

TEST_F(MeetingShieldTest, TheMeetingWorkspaceIsAppliedByTheWindowEngine) {
    // Replaces the fixture's engine by one that hands the workspace to the real window engine. The
    // services are given by position, and the simulated desktop fills three of the places, so
    // their order must not change.
    engine = std::make_unique<TacticalActionsEngine>(
        *store, *windowEngine,
        TacticalActionsServices{scheduler, desktop, desktop, desktop, audio, startTimes, codec,
                                archiver, reveal, openPanel, folderWatch, agentFiles,
                                root / "home"},
        overlays());
    desktop.addScreen({{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1});
    const Pid notes = desktop.addApplication({"com.apple.Notes", "Notes"});
    const auto window = desktop.addWindow(notes, {"Notes", {300, 300, 400, 300}});
    // The one running application belongs to the meeting workspace, so there is nothing to hide
    // and the window's move is the only effect on the desktop.
    store->setGroups({groupOf("Meeting", {"com.apple.Notes"})});
    desktop.setPointerLocation({700, 450});
    engine->toggleMeetingShield();
    // Ten simulated seconds leave room for steps that the window engine takes on a timer.
    scheduler.advance(Seconds{10});
    // Compared with the starting frame and not with an exact target, so the test does not depend
    // on gaps or padding.
    EXPECT_NE(desktop.window(window)->frame, (Rect{300, 300, 400, 300}))
        << "the window was tiled into the workspace's one slot";
    EXPECT_TRUE(desktop.eventLog("hide").empty());
}
