/*
 * Drives TriggerEngine with scripted keyboard, mouse and lock events and checks three things:
 * whether each event is swallowed or reaches the application, which callbacks fire, and what state
 * the wheel ends in. The engine only asks for the wheel to open, switch or close; the fixture's
 * callbacks carry that out in the store, and the engine reads it back at the next event. The first
 * half covers the hold and latch rules by tables of steps. The rest covers the tap itself: how
 * trust, polling and keys held by other programs decide between the event tap and the fallback hot
 * keys.
 */
#include "app/TriggerEngine.h"

#include "sim/DesktopFixture.h"
#include "sim/SimulatedTriggerInput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

using Outcome = SimulatedTriggerInput::Outcome;
using Hold = TriggerEngine::HoldSource;
using T = InputEventType;

constexpr std::uint64_t O = modifier::option;
constexpr std::uint64_t C = modifier::control;
constexpr std::uint64_t S = modifier::shift;
constexpr std::uint64_t Cmd = modifier::command;
constexpr std::uint64_t L = modifier::capsLock;
constexpr std::uint16_t tab = keycode::tab;
// A key that is neither a trigger nor one the open wheel uses, so it has to pass even while the
// wheel shows.
constexpr std::uint16_t letterA = 0;

// Builds a bare event: pointer position and pressed buttons stay at their defaults, so an open has
// to ask the desktop for them.
TapEvent key(T type, std::uint16_t code, std::uint64_t flags, bool repeat = false) {
    TapEvent e;
    e.event.type = type;
    e.event.keyCode = code;
    e.event.flags = flags;
    e.event.isRepeat = repeat;
    return e;
}
TapEvent down(std::uint16_t code, std::uint64_t flags = 0) {
    return key(T::keyDown, code, flags);
}
TapEvent repeat(std::uint16_t code, std::uint64_t flags) {
    return key(T::keyDown, code, flags, true);
}
TapEvent up(std::uint16_t code, std::uint64_t flags = 0) {
    return key(T::keyUp, code, flags);
}
// A modifier or lock change made by the key code, with the flags after it.
TapEvent flags(std::uint16_t code, std::uint64_t after) {
    // The flags describe the state after the change, so flags(keycode::option, O) is Option going
    // down and flags(keycode::option, 0) is its release.
    return key(T::flagsChanged, code, after);
}
// Buttons other than left and right share one type, so the number decides: 2 is the one the
// middle-mouse mode reacts to, and 3 must pass.
TapEvent button(T type, int number) {
    TapEvent e;
    e.event.type = type;
    e.event.button = MouseButton::other;
    e.buttonNumber = number;
    return e;
}

class TriggerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantory-trigger-XXXXXX";
        root = mkdtemp(tmpl);
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{f.scheduler, f.desktop, f.desktop, root, nullptr});
        // The one simulated desktop fills four of the engine's roles, so a change made through
        // f.desktop is seen by each of them.
        engine = std::make_unique<TriggerEngine>(TriggerEngineEnvironment{
            *store, f.scheduler, f.desktop, f.desktop, f.desktop, f.desktop, input});
        // The wheel as the delegate and the panel controller make it behave.
        engine->onOpenWheel = [this](Point p, std::vector<fs::path> urls, WheelRing ring) {
            log << "open " << (ring == WheelRing::workspaces ? "workspaces" : "tactical");
            opened.push_back({p, urls});
            // Ring and visibility have to be written before the callback returns, because the
            // engine decides the next event from the store: without them a second press would open
            // the wheel again instead of switching or closing it.
            store->setActiveRing(ring);
            store->setIsWheelVisible(true);
        };
        engine->onSelectRing = [this](WheelRing ring) {
            log << "select " << (ring == WheelRing::workspaces ? "workspaces" : "tactical");
            store->setActiveRing(ring);
        };
        engine->onCommitWheel = [this] {
            log << "commit";
            close();
        };
        engine->onCancelWheel = [this] {
            log << "cancel";
            close();
        };
        engine->onQuickFireIndex = [this](int index) {
            log << "quick " << index;
            // With three slices, indexes 0 to 2 close the wheel. Index 5 is logged but leaves it
            // showing, which is how a script reaches the state "open": visible, with neither latch
            // nor hold.
            if (index < sliceCount) close();
        };
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(root);
    }

    // Resets the four things one showing of the wheel leaves behind. A leftover hover would turn
    // the next release into a commit, and a leftover latch or hold would make the next press look
    // like part of the old showing.
    void close() {
        store->setIsWheelVisible(false);
        store->setHoveredSliceIndex(std::nullopt);
        engine->setLatchedOpen(false);
        engine->setActiveHoldSource(std::nullopt);
    }

    // Reading also empties the log, so each check sees only the calls since the last one. Entries
    // have no separator: an open followed by a cancel reads "open workspacescancel".
    std::string takeLog() {
        auto s = log.str();
        log.str("");
        return s;
    }

    // The order of the tests matters: visibility comes before the latch, and the latch before a
    // hold. "open" is what remains when the wheel shows with neither.
    std::string state() const {
        if (!store->isWheelVisible()) return "closed";
        if (engine->isLatchedOpen()) return "latched";
        // Indexed by the enumerator's value, so the names must stay in the order in which
        // HoldSource declares its values.
        static const char* holds[] = {"option", "control", "command", "capsLock", "middleMouse"};
        if (auto h = engine->activeHoldSource())
            return std::string("held by ") + holds[static_cast<int>(*h)];
        return "open";
    }

    // Declared first because the input is built on its desktop, and the store and the engine use
    // its scheduler until they are destroyed.
    DesktopFixture f;
    fs::path root;
    SimulatedTriggerInput input{f.desktop};
    std::unique_ptr<VantoryStore> store;
    std::unique_ptr<TriggerEngine> engine;
    std::ostringstream log;
    std::vector<std::pair<Point, std::vector<fs::path>>> opened;
    int sliceCount = 3;
};

// ---- The hold machine, by event script

struct Step {
    // Seconds to let pass before this step's event, not after it.
    double wait = 0;
    // Set: the pointer hovers that slice (no event).
    std::optional<int> hover;
    TapEvent event;
    Outcome outcome = Outcome::delivered;
    // Checked on each event step, so the empty default means that no callback may fire.
    const char* calls = "";
    // Null leaves the state unchecked at this step.
    const char* state = nullptr;
};
Step ev(TapEvent e, Outcome o, const char* calls = "", const char* state = nullptr,
        double wait = 0) {
    return {wait, std::nullopt, e, o, calls, state};
}
// The same step as ev makes, with the wait in front for scripts in which the timing is the point.
Step after(double wait, TapEvent e, Outcome o, const char* calls = "",
           const char* state = nullptr) {
    return {wait, std::nullopt, e, o, calls, state};
}
// Changes the hovered slice in the store; the runner skips the event and its checks for such a
// step.
Step hover(int index) {
    return {0, index, {}, Outcome::delivered, "", nullptr};
}

constexpr auto sw = Outcome::swallowed;
constexpr auto pass = Outcome::delivered;

struct Script {
    const char* name;
    TriggerMode mode;
    std::vector<Step> steps;
};

// A release is judged in this order: a hovered slice commits whatever the time; otherwise a hold
// shorter than 0.34 s latches the wheel and a longer one cancels it. In the first script Tab opens
// the wheel, 0.1 s pass until its key-up, and Option is released at once after that. That is 0.1 s
// after the open, so the wheel latches, and the next Option-Tab finds it latched on the same ring
// and closes it.
const std::vector<Script>& scripts() {
    // Two rules recur in the scripts. Modifier changes are never swallowed, so applications keep a
    // true picture of which keys are held, while the key or button that triggers is. A release
    // ends only the hold its own press began: with the wheel latched, a middle press is swallowed
    // but begins no hold, so its release passes.
    static const std::vector<Script> all = {
        {"option-tab tapped latches; the Tab key-up passes; option-tab again closes",
         TriggerMode::optionTab,
         {ev(flags(keycode::option, O), pass),
          ev(down(tab, O), sw, "open workspaces", "held by option"), after(0.1, up(tab, O), pass),
          ev(flags(keycode::option, 0), pass, "", "latched"), ev(flags(keycode::option, O), pass),
          ev(down(tab, O), sw, "cancel", "closed")}},
        {"release 0.339 s after the open latches",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"),
          after(0.339, flags(keycode::option, 0), pass, "", "latched")}},
        {"release 0.34 s after the open cancels",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"),
          after(0.34, flags(keycode::option, 0), pass, "cancel", "closed")}},
        {"a hovered slice is carried out however short the hold",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"), hover(1),
          after(0.05, flags(keycode::option, 0), pass, "commit", "closed")}},
        {"repeats of the trigger are swallowed and change nothing",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"), ev(repeat(tab, O), sw, "", "held by option"),
          after(0.5, repeat(tab, O), sw, "", "held by option")}},
        {"latched: control-tab switches and stays latched, again closes",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"),
          ev(flags(keycode::option, 0), pass, "", "latched"),
          ev(down(tab, C), sw, "select tactical", "latched"),
          ev(down(tab, C), sw, "cancel", "closed")}},
        {"latched: control-tab then option-tab switches back",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"), ev(flags(keycode::option, 0), pass),
          ev(down(tab, C), sw, "select tactical", "latched"),
          ev(down(tab, O), sw, "select workspaces", "latched")}},
        {"control-tab while option is held passes; the option hold goes on",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"), ev(flags(keycode::control, O | C), pass),
          ev(down(tab, O | C), pass, "", "held by option"),
          ev(flags(keycode::control, O), pass, "", "held by option"),
          after(0.5, flags(keycode::option, 0), pass, "cancel", "closed")}},
        {"shift variants pass; caps lock is not a modifier",
         TriggerMode::optionTab,
         {ev(down(tab, O | S), pass), ev(down(tab, C | S), pass), ev(down(tab, Cmd), pass),
          ev(down(tab, O | L), sw, "open workspaces", "held by option")}},
        {"control-tab held opens the tactical ring; its release after 0.5 s cancels",
         TriggerMode::optionTab,
         {ev(down(tab, C), sw, "open tactical", "held by control"), ev(repeat(tab, C), sw),
          after(0.5, flags(keycode::control, 0), pass, "cancel", "closed")}},
        {"digits fire on the main row and the keypad; closed they pass",
         TriggerMode::optionTab,
         {ev(down(keycode::digits[2]), pass), ev(down(tab, O), sw, "open workspaces"),
          ev(down(keycode::digits[2]), sw, "quick 2", "closed"),
          ev(down(tab, O), sw, "open workspaces"),
          ev(down(keycode::keypadDigits[2], Cmd), sw, "quick 2", "closed"),
          ev(down(keycode::keypadDigits[0]), pass)}},
        {"a digit beyond the ring leaves it open without a hold; the trigger no longer closes it",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"),
          ev(flags(keycode::option, 0), pass, "", "latched"),
          ev(down(keycode::digits[5]), sw, "quick 5", "open"), ev(down(tab, O), sw, "", "open"),
          ev(down(keycode::escape), sw, "cancel", "closed")}},
        {"the open wheel's keys act even as repeats or with modifiers; others pass",
         TriggerMode::optionTab,
         {ev(down(tab, O), sw, "open workspaces"), ev(down(letterA, O), pass, "", "held by option"),
          ev(down(keycode::returnKey, Cmd), sw, "commit", "closed"),
          ev(down(tab, O), sw, "open workspaces"),
          ev(repeat(keycode::space, O), sw, "commit", "closed"),
          ev(down(keycode::returnKey), pass)}},
        {"command-tab replaces the switcher; option-tab passes",
         TriggerMode::commandTabReplace,
         {ev(down(tab, O), pass), ev(down(tab, Cmd), sw, "open workspaces", "held by command"),
          ev(flags(keycode::command, 0), pass, "", "latched"),
          ev(down(tab, Cmd), sw, "cancel", "closed")}},
        {"caps lock on opens, off ends the hold; never swallowed",
         TriggerMode::capsLock,
         {ev(flags(keycode::capsLock, L), pass, "open workspaces", "held by capsLock"), hover(0),
          after(0.5, flags(keycode::capsLock, 0), pass, "commit", "closed"),
          ev(down(tab, O), pass)}},
        {"caps lock toggled quickly latches; closed elsewhere, the lock turning off does nothing",
         TriggerMode::capsLock,
         {ev(flags(keycode::capsLock, L), pass, "open workspaces"),
          after(0.1, flags(keycode::capsLock, 0), pass, "", "latched"),
          ev(flags(keycode::capsLock, L), pass, "", "latched"),
          ev(down(keycode::escape, L), sw, "cancel", "closed"),
          ev(flags(keycode::capsLock, 0), pass, "", "closed")}},
        {"middle press opens, its release after 0.5 s cancels; other buttons pass",
         TriggerMode::middleMouse,
         {ev(button(T::otherMouseDown, 3), pass),
          ev(button(T::otherMouseDown, 2), sw, "open workspaces", "held by middleMouse"),
          after(0.5, button(T::otherMouseUp, 2), sw, "cancel", "closed"), ev(down(tab, O), pass)}},
        {"middle while latched: the press is swallowed without effect, its release passes",
         TriggerMode::middleMouse,
         {ev(button(T::otherMouseDown, 2), sw, "open workspaces"),
          ev(button(T::otherMouseUp, 2), sw, "", "latched"),
          ev(button(T::otherMouseDown, 2), sw, "", "latched"),
          ev(button(T::otherMouseUp, 2), pass, "", "latched")}},
    };
    return all;
}

TEST_F(TriggerEngineTest, EventScripts) {
    for (const auto& script : scripts()) {
        SCOPED_TRACE(script.name);
        // The mode is set while the engine is stopped, so each script starts with a tap made for
        // its own mode.
        store->setTriggerMode(script.mode);
        engine->start();
        ASSERT_TRUE(input.tapInstalled());
        int n = 0;
        for (const auto& step : script.steps) {
            SCOPED_TRACE("step " + std::to_string(n++));
            // Time moves first, so that a step with a wait of 0.34 arrives exactly 0.34 s after
            // the one before.
            f.scheduler.advance(Seconds(step.wait));
            if (step.hover) {
                // A hover is no input event, so neither outcome nor calls are checked for it.
                store->setHoveredSliceIndex(step.hover);
                continue;
            }
            EXPECT_EQ(input.simulate(step.event), step.outcome);
            EXPECT_EQ(takeLog(), step.calls);
            if (step.state) {
                EXPECT_EQ(state(), step.state);
            }
        }
        engine->stop();
        // One engine and one store serve the whole table, and some scripts end with the wheel
        // latched. Without closing it, the next script's first press would be taken as a second
        // one.
        if (store->isWheelVisible()) close();
    }
}

// The tap should claim as little as it can. Control-Tab is claimed in each mode, Option-Tab or
// Command-Tab only where it opens the wheel, and button 2 only in the middle-mouse mode.
TEST_F(TriggerEngineTest, TheTapTakesTheOpenWheelsKeysOnlyWhileItShows) {
    struct Case {
        TriggerMode mode;
        std::vector<KeyCombination> combinations;
        std::vector<int> buttons;
    } cases[] = {
        {TriggerMode::optionTab, {{tab, C}, {tab, O}}, {}},
        {TriggerMode::commandTabReplace, {{tab, C}, {tab, Cmd}}, {}},
        {TriggerMode::capsLock, {{tab, C}}, {}},
        {TriggerMode::middleMouse, {{tab, C}}, {2}},
    };
    engine->start();
    for (const auto& c : cases) {
        // The mode changes while the engine runs, and the interest is read straight after, so it
        // has to follow the mode without a restart.
        store->setTriggerMode(c.mode);
        auto interest = input.tapInterest();
        EXPECT_EQ(interest.combinations, c.combinations);
        EXPECT_EQ(interest.buttons, c.buttons);
        EXPECT_TRUE(interest.keysWithAnyModifiers.empty());
    }
    // The loop ended in the middle-mouse mode, and Control-Tab opens the wheel there too. From
    // then on the wheel's own keys are claimed whatever the modifiers, until Escape closes it.
    input.simulate(down(tab, C));
    // The vector is compared element by element, so a change in the order of the claimed keys
    // fails here as well as a missing one.
    EXPECT_EQ(
        input.tapInterest().keysWithAnyModifiers,
        (std::vector<std::uint16_t>{36, 49, 53, 18, 19, 20, 21, 23, 22, 83, 84, 85, 86, 87, 88}));
    input.simulate(down(keycode::escape));
    EXPECT_TRUE(input.tapInterest().keysWithAnyModifiers.empty());
}

TEST_F(TriggerEngineTest, ATurnedOffTapIsTurnedOnAgainAndTheNoticePasses) {
    engine->start();
    for (auto reason : {TapEvent::Kind::disabledByTimeout, TapEvent::Kind::disabledByUserInput}) {
        // The system can switch a tap off, and tells so through the tap itself. The engine has to
        // answer that notice at once, as no later key would reach a tap that is off.
        input.disableTap(reason);
        EXPECT_TRUE(input.tapEnabled());
        // The enabled flag alone would not show that events arrive again, so a whole open and
        // cancel is run after each notice.
        EXPECT_EQ(input.simulate(down(tab, O)), sw);
        EXPECT_EQ(input.simulate(down(keycode::escape)), sw);
        EXPECT_EQ(takeLog(), "open workspacescancel");
    }
}

TEST_F(TriggerEngineTest, TheOpenCarriesThePointerAndTheFilesOfALeftButtonDrag) {
    // The files are present from the start but the left button is not pressed, so the first open
    // has to ignore them: what was dragged earlier does not belong to this open.
    input.setDraggedFileURLs({"/tmp/a.png", "/tmp/b.txt"});
    engine->start();
    input.simulate(down(tab, O));
    input.simulate(down(keycode::escape));
    f.desktop.setPressedMouseButtons(leftMouseButtonMask);
    input.simulate(down(tab, C));
    input.simulate(down(keycode::escape));
    // An event that carries the pointer is believed over a second look.
    auto carrying = down(tab, O);
    // The desktop still reports the left button as pressed and the pointer elsewhere. The event
    // says otherwise on both counts, so the third open gets the point (10, 20) and no files.
    carrying.pointerLocation = Point{10, 20};
    carrying.pressedMouseButtons = 0;
    input.simulate(carrying);
    // Stops the test before the indexing below would run past the end of the list.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].first, (Point{720, 450}));
    EXPECT_TRUE(opened[0].second.empty());
    EXPECT_EQ(opened[1].second, (std::vector<fs::path>{"/tmp/a.png", "/tmp/b.txt"}));
    EXPECT_EQ(opened[2].first, (Point{10, 20}));
    EXPECT_TRUE(opened[2].second.empty());
}

// ---- Lifecycle, permission poll and fallback hot keys

TEST_F(TriggerEngineTest, GrantingAndRevokingTrustFollowsThePoll) {
    // Trust is withdrawn before the start, so the engine begins without a tap and registers the
    // two triggers as hot keys instead.
    f.desktop.setTrusted(false);
    engine->start();
    EXPECT_FALSE(store->accessibilityGranted());
    EXPECT_FALSE(store->eventTapActive());
    EXPECT_FALSE(input.tapInstalled());
    EXPECT_EQ(input.hotKeys(), (std::vector<KeyCombination>{{tab, O}, {tab, C}}));
    EXPECT_EQ(engine->permissionPollInterval(), 0.5);

    // The poll runs at 0.5 s from the start. Trust is granted at 0.2 s, 0.29 s more make 0.49 s
    // and nothing has changed yet, and the last 0.01 s brings the poll that installs the tap and
    // drops the hot keys.
    f.scheduler.advance(Seconds(0.2));
    f.desktop.setTrusted(true);
    f.scheduler.advance(Seconds(0.29));
    EXPECT_FALSE(input.tapInstalled());
    f.scheduler.advance(Seconds(0.01));
    EXPECT_TRUE(input.tapInstalled());
    EXPECT_TRUE(store->accessibilityGranted());
    EXPECT_TRUE(store->eventTapActive());
    EXPECT_TRUE(input.hotKeys().empty());
    EXPECT_EQ(engine->permissionPollInterval(), 3.0);

    // Revoked at 0.6 s: the 3.0 s poll started at 0.5 s notices at 3.5 s.
    f.scheduler.advance(Seconds(0.1));
    f.desktop.setTrusted(false);
    // 0.6 s and 2.89 s make 3.49 s, just short of the poll. Until then the tap stays in place
    // although trust is already gone.
    f.scheduler.advance(Seconds(2.89));
    EXPECT_TRUE(input.tapInstalled());
    f.scheduler.advance(Seconds(0.01));
    EXPECT_FALSE(input.tapInstalled());
    EXPECT_FALSE(store->accessibilityGranted());
    EXPECT_FALSE(store->eventTapActive());
    EXPECT_EQ(input.hotKeys().size(), 2u);
    // Back without trust, the engine returns to the short interval, so that a new grant is noticed
    // soon.
    EXPECT_EQ(engine->permissionPollInterval(), 0.5);
}

TEST_F(TriggerEngineTest, TheProgramBecomingActiveRefreshesAtOnce) {
    f.desktop.setTrusted(false);
    engine->start();
    f.desktop.setTrusted(true);
    // Another application coming to the front must not refresh. The tap still missing afterwards
    // also shows that no poll has run in the meantime, so the next switch alone accounts for it.
    f.desktop.setFrontmost(f.terminal);
    f.scheduler.runUntilIdle();
    EXPECT_FALSE(input.tapInstalled());
    f.desktop.setFrontmost(f.own);
    f.scheduler.runUntilIdle();
    EXPECT_TRUE(input.tapInstalled());
}

TEST_F(TriggerEngineTest, ARefreshThatFindsNoChangeWritesNoFlagAndKeepsTheTimer) {
    engine->start();
    std::vector<int> announced;
    // Connected after the start, so that the flags the start itself writes are not counted.
    QObject::connect(store.get(), &VantoryStore::changed, [&](int p) { announced.push_back(p); });
    f.scheduler.advance(Seconds(2.9));
    // Nothing has changed, so this must announce nothing; a write of the same value would show up
    // as an extra entry in the list.
    engine->refreshPermissionState();
    // A mode change removes the tap and refreshes: a new tap, the same timer.
    engine->removeEventTap();
    engine->refreshPermissionState();
    EXPECT_EQ(input.tapsCreated(), 2);
    // One entry for the tap going and one for its return. Trust did not change, so its flag is
    // absent.
    EXPECT_EQ(announced,
              (std::vector<int>{static_cast<int>(VantoryStore::Property::eventTapActive),
                                static_cast<int>(VantoryStore::Property::eventTapActive)}));
    f.desktop.setTrusted(false);
    // The timer started at 0 still fires at 3.0 s: had a refresh restarted it, the tap would
    // stay until 5.9 s.
    f.scheduler.advance(Seconds(0.1));
    EXPECT_FALSE(input.tapInstalled());
}

// A hot key reports the press but no release, so a hold could never end; the wheel opens latched
// instead, and pressing the combination again closes it.
TEST_F(TriggerEngineTest, FallbackHotKeysOpenLatchedAndExistOnlyWithoutATap) {
    f.desktop.setTrusted(false);
    engine->start();
    EXPECT_EQ(input.simulate(down(tab, O)), Outcome::hotKey);
    EXPECT_EQ(state(), "latched");
    EXPECT_EQ(input.simulate(down(tab, C)), Outcome::hotKey);
    EXPECT_EQ(input.simulate(down(tab, C)), Outcome::hotKey);
    EXPECT_EQ(input.simulate(down(tab, O)), Outcome::hotKey);
    // Without a tap nothing takes Escape, so the application gets it and the wheel stays open.
    EXPECT_EQ(input.simulate(down(keycode::escape)), pass);
    // Traced: Option-Tab opens, Control-Tab switches the ring, Control-Tab again cancels, and
    // Option-Tab opens anew.
    EXPECT_EQ(takeLog(), "open workspacesselect tacticalcancelopen workspaces");
    EXPECT_EQ(state(), "latched");
    close();

    // With the tap installed, in a mode whose tap passes Option-Tab, the application gets it.
    store->setTriggerMode(TriggerMode::capsLock);
    f.desktop.setTrusted(true);
    engine->refreshPermissionState();
    EXPECT_TRUE(input.hotKeys().empty());
    EXPECT_EQ(input.simulate(down(tab, O)), pass);
    // A hot key press may still be under way when the tap takes over. Handling it then would open
    // a wheel the tap's mode does not ask for, so it has no effect.
    engine->handleFallbackHotKey(WheelRing::workspaces);
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(state(), "closed");
}

TEST_F(TriggerEngineTest, ACombinationHeldElsewhereLeavesTheTapNotInstalled) {
    // One combination the tap needs is taken by another program, so the tap fails as a whole.
    // Trust is there all the same, which is why the two flags differ below.
    input.holdElsewhere({tab, O});
    engine->start();
    EXPECT_TRUE(store->accessibilityGranted());
    EXPECT_FALSE(store->eventTapActive());
    EXPECT_EQ(engine->permissionPollInterval(), 0.5);
    // The fallback registers what it can get: Option-Tab is taken, so Control-Tab alone remains.
    EXPECT_EQ(input.hotKeys(), (std::vector<KeyCombination>{{tab, C}}));
    // Another mode needs no Option-Tab: the next refresh installs the tap.
    store->setTriggerMode(TriggerMode::middleMouse);
    // The engine polls at the short interval while it has no tap, so the new mode is picked up
    // within 0.5 s.
    f.scheduler.advance(Seconds(0.5));
    EXPECT_TRUE(store->eventTapActive());
    EXPECT_TRUE(input.hotKeys().empty());
}

// As on X11: trust holds for the whole run and the desktop tells when a key another program
// held may be free. The poll then runs only for what the desktop does not tell.
TEST_F(TriggerEngineTest, WhereTrustIsFixedOnlyWhatTheDesktopDoesNotTellIsPolled) {
    f.desktop.setTrustFixed(true);
    struct Case {
        const char* name;
        bool tells;
        bool held;
        double interval; // 0: no timer
    };
    const Case cases[] = {
        {"tap installed: nothing left to notice", true, false, 0},
        {"held elsewhere, told when it may be free", true, true,
         TriggerEngine::heldElsewherePollInterval},
        {"held elsewhere, never told", false, true, TriggerEngine::untrustedPollInterval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input.tellWhenHeldMayBeFree(c.tells);
        if (c.held) input.holdElsewhere({tab, O});
        engine->start();
        EXPECT_EQ(engine->permissionPollInterval(), c.interval);
        // Interval 0 has to mean that there is no timer at all, not one that fires without pause.
        EXPECT_EQ(engine->hasPermissionTimer(), c.interval != 0);
        EXPECT_EQ(store->eventTapActive(), !c.held);
        if (c.held) {
            // Let go: told at once, or found at the next poll.
            input.releaseElsewhere({tab, O});
            // When the desktop tells, the release alone has to install the tap, so no time passes
            // in that case.
            if (!c.tells) f.scheduler.advance(Seconds(c.interval));
            EXPECT_TRUE(store->eventTapActive());
            EXPECT_TRUE(input.hotKeys().empty());
            EXPECT_FALSE(engine->hasPermissionTimer());
        }
        // Idle: nothing wakes.
        const int taps = input.tapsCreated();
        f.scheduler.advance(Seconds(60));
        // A minute passes without a pending timer or a new tap, so an idle engine costs no
        // wake-ups.
        EXPECT_EQ(f.scheduler.pendingTimers(), 0u);
        EXPECT_EQ(input.tapsCreated(), taps);
        // Stopped so that the next case starts afresh and picks its interval from its own
        // conditions.
        engine->stop();
    }
}

TEST_F(TriggerEngineTest, StoppingTwiceOrUnstartedLeavesNothingBehind) {
    // Stopping before any start has to be harmless, as must the second stop in a row below.
    engine->stop();
    engine->start();
    engine->stop();
    engine->stop();
    EXPECT_FALSE(input.tapInstalled());
    EXPECT_TRUE(input.hotKeys().empty());
    EXPECT_FALSE(engine->hasPermissionTimer());
    EXPECT_FALSE(store->eventTapActive());
    f.scheduler.advance(Seconds(10));
    // Ten seconds cover several polls at either interval, and trust is still given, so a timer
    // left running would have made a second tap.
    EXPECT_EQ(input.tapsCreated(), 1);

    f.desktop.setTrusted(false);
    engine->start();
    // Destroyed without a stop while the hot keys are registered, so the destructor has to take
    // them back.
    engine.reset();
    EXPECT_TRUE(input.hotKeys().empty());
    // Lets time run past several polls: a timer that outlived the engine would call into the
    // destroyed object here.
    f.scheduler.advance(Seconds(10));
}

} // namespace
