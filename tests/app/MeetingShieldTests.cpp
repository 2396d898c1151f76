#include "tests/app/TacticalTestSupport.h"

#include <string>
#include <vector>

using namespace vantory;
using namespace vantory::testing;

namespace {

WorkspaceGroup groupOf(std::string name, std::vector<std::string> bundleIDs) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = std::move(name);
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
        store->setGroups({});
    }
    void toggle() {
        engine->toggleMeetingShield();
        scheduler.runUntilIdle();
    }
    std::vector<std::string> hides() const { return desktop.eventLog("hide "); }
    std::vector<std::string> unhides() const { return desktop.eventLog("unhide "); }
    static std::string line(const char* what, Pid pid) { return what + std::to_string(pid); }
};

} // namespace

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
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.expected);
    }
}

TEST(MeetingShieldStateTest, EngageOnceAndDisengageToTheStart) {
    MeetingShieldState state;
    EXPECT_FALSE(state.disengage());
    state.engage({{7, "a", 1}}, {"mic", MicrophoneState::muted});
    state.engage({{8, "b", 2}}, {}); // already engaged: kept as it was
    EXPECT_TRUE(state.isEnabled());
    auto undo = state.disengage();
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->first, (std::vector<ShieldedApplication>{{7, "a", 1}}));
    EXPECT_EQ(undo->second, (MicrophoneRecord{"mic", MicrophoneState::muted}));
    EXPECT_EQ(state, MeetingShieldState{});
}

TEST_F(MeetingShieldTest, HidesOnlyVisibleRegularAppsOutsideTheMeetingWorkspace) {
    auto meeting = groupOf("Meeting", {"us.zoom.xos", "com.apple.Notes"});
    store->setGroups({groupOf("Code", {"com.apple.Terminal"}), meeting});
    audio.addDevice("mic");
    audio.setDefaultDevice("mic");
    const Pid zoom = desktop.addApplication({"us.zoom.xos", "Zoom"});
    const Pid zoom2 = desktop.addApplication({"us.zoom.xos", "Zoom"});
    const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    const Pid alreadyHidden = desktop.addApplication(
        {"org.gnome.Calendar", "Calendar", ActivationPolicy::regular, std::nullopt, true});
    const Pid accessory =
        desktop.addApplication({"org.helper", "Helper", ActivationPolicy::accessory});
    const Pid background =
        desktop.addApplication({"org.daemon", "Daemon", ActivationPolicy::prohibited});
    const Pid anonymous = desktop.addApplication({std::nullopt, "xeyes"});
    const Pid refuses = desktop.addApplication({"org.stubborn", "Stubborn"});
    const Pid terminal = desktop.addApplication({"com.apple.Terminal", "Terminal"});
    desktop.clearEventLog();
    desktop.failNext("hide", 1);
    // The refusing application is asked first among those that qualify.
    engine->toggleMeetingShield();
    scheduler.runUntilIdle();
    (void)zoom, (void)zoom2, (void)alreadyHidden, (void)accessory, (void)background,
        (void)anonymous;

    EXPECT_EQ(hides(), (std::vector<std::string>{line("hide ", browser), line("hide ", refuses),
                                                 line("hide ", terminal)}));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(texts(toasts[0]),
              (std::vector<std::string>{"Meeting Shield Engaged",
                                        "Hidden 2 clutter apps \xC2\xB7 Mic muted",
                                        "shield.lefthalf.filled.badge.checkmark", "#34D399"}));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].id, meeting.id);
    EXPECT_TRUE(store->meetingShieldEnabled());
    EXPECT_EQ(haptics(), 1u);
    std::vector<Pid> recorded;
    for (const auto& app : engine->meetingShield().hiddenApps())
        recorded.push_back(app.pid);
    EXPECT_EQ(recorded, (std::vector<Pid>{refuses, terminal}));
}

TEST_F(MeetingShieldTest, WithoutGroupsEverythingQualifyingIsHiddenAndNothingApplied) {
    const Pid browser = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    toggle();
    EXPECT_EQ(hides(), (std::vector<std::string>{line("hide ", browser)}));
    EXPECT_TRUE(applied.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].subtitle, "Hidden 1 clutter apps \xC2\xB7 Mic could not be muted");
    EXPECT_EQ(toasts[0].accentHex, "#FB923C");
}

TEST_F(MeetingShieldTest, ReleaseUnhidesOnlyTheSameProcessesAndCountsThemAll) {
    const Pid stays = desktop.addApplication({"org.mozilla.firefox", "Firefox"});
    const Pid quits = desktop.addApplication({"org.gnome.Calendar", "Calendar"});
    const Pid restarted = desktop.addApplication({"org.gnome.Maps", "Maps"});
    toggle();
    desktop.removeApplication(quits);
    // A new process under the old number: same application, another start.
    startTimes.setStartTime(restarted, 999'999);
    desktop.clearEventLog();
    store->setHapticsEnabled(false);
    toggle();
    EXPECT_EQ(unhides(), (std::vector<std::string>{line("unhide ", stays)}));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(texts(toasts[1]),
              (std::vector<std::string>{"Meeting Shield Off", "Restored 3 apps & microphone state",
                                        "shield.slash.fill", "#94A3B8"}));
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
        bool claimsMuted;
        std::vector<std::string> releaseWrites;
        bool mutedAfterRelease;
    };
    const std::vector<Case> cases{
        {"unmuted before", SimAudioDevice{}, true, {"setMuted mic 0"}, false},
        {"muted before stays muted", SimAudioDevice{true, true}, true, {"setMuted mic 1"}, true},
        {"no device", std::nullopt, false, {}, false},
        {"no mute control", SimAudioDevice{false}, false, {}, false},
        // Unknown before: release leaves it muted rather than guess.
        {"read failing", SimAudioDevice{true, false, true}, false, {}, true},
        {"server ignoring the write",
         SimAudioDevice{true, false, false, true},
         false,
         {"setMuted mic 0"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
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
        const auto engageWrites = audio.writes().size();
        toggle();
        std::vector<std::string> releaseWrites(audio.writes().begin() +
                                                   static_cast<std::ptrdiff_t>(engageWrites),
                                               audio.writes().end());
        EXPECT_EQ(releaseWrites, c.releaseWrites);
        if (c.mic) {
            EXPECT_EQ(audio.device("mic")->muted, c.mutedAfterRelease);
        }
        EXPECT_EQ(toasts.size(), 2u);
    }
}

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
    engine = std::make_unique<TacticalActionsEngine>(
        *store, *windowEngine,
        TacticalActionsServices{scheduler, desktop, desktop, desktop, audio, startTimes, codec,
                                archiver, reveal, openPanel, folderWatch, agentFiles,
                                root / "home"},
        overlays());
    desktop.addScreen({{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1});
    const Pid notes = desktop.addApplication({"com.apple.Notes", "Notes"});
    const auto window = desktop.addWindow(notes, {"Notes", {300, 300, 400, 300}});
    store->setGroups({groupOf("Meeting", {"com.apple.Notes"})});
    desktop.setPointerLocation({700, 450});
    engine->toggleMeetingShield();
    scheduler.advance(Seconds{10});
    EXPECT_NE(desktop.window(window)->frame, (Rect{300, 300, 400, 300}))
        << "the window was tiled into the workspace's one slot";
    EXPECT_TRUE(desktop.eventLog("hide").empty());
}
