/*
 * Runs the trigger engine against a real X server, with xdotool, a second X connection or the
 * input port itself supplying the keys, pointer moves and competing grabs. The fixture builds
 * connection, services, input, store and engine on a private display, and its engine callbacks
 * append a word to log_ that tests compare with the expected sequence. Two clocks are at work:
 * waits for X use real time, while the engine's delays run on a ManualScheduler that tests advance
 * by hand. Events are taken in by pumping the context, so a test acts, then pumps or settles, and
 * checks only after that.
 */
#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "app/TriggerEngine.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/X11Input.h"
#include "port/ManualScheduler.h"

#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// A file that is missing or still empty reads as an empty string, so callers can poll it while
// another process is writing.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trigger on a display of its own, driven by xdotool as the user's keyboard and mouse.
class X11InputTest : public ::testing::Test {
protected:
    // Runs openbox with a configuration that has no key bindings, which leaves Alt+Tab free for
    // the engine to grab.
    void SetUp() override { setUpDisplay(true); }
    // Builds everything but does not start the engine, so each test can prepare windows or grabs
    // first. A skip or a failed assertion here leaves the later members null, which TearDown has
    // to cope with.
    void setUpDisplay(bool freeKeys) {
        if (testing::testDisplayName().empty())
            GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/vantory-x11-input-XXXXXX";
        root_ = mkdtemp(pattern);
        std::string config;
        if (freeKeys) {
            config = (root_ / "rc.xml").string();
            // The temporary stream is destroyed at the end of this statement, so the text is
            // flushed and the file closed before openbox is started with it.
            std::ofstream(config) << testing::openboxWithoutKeys;
        }
        display_ =
            std::make_unique<testing::PrivateDisplay>(true, std::vector<std::string>{}, config);
        ASSERT_FALSE(display_->name().empty()) << "Xvfb with openbox did not start";
        auto conn = x11::X11Connection::open(display_->name());
        ASSERT_TRUE(conn);
        // The connection moves into the services here; from now on it is reached through x().
        services_ = std::make_unique<LinuxDesktopServices>(std::move(conn), scheduler_,
                                                           root_ / "settings.json");
        auto& s = *services_;
        // Each object from here on is built from the ones before it: the store needs the services,
        // the engine needs the store, the services and the input. TearDown undoes them in the
        // reverse order.
        input_ = std::make_unique<X11Input>(s.context);
        store_ = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler_, s.settings, s.accessibility, root_, {}});
        engine_ = std::make_unique<TriggerEngine>(TriggerEngineEnvironment{
            *store_, scheduler_, s.accessibility, s.screens, s.workspace, s.applications, *input_});
        // The callbacks play the part of the wheel's owner: besides logging, they write the ring
        // and the visibility back to the store, so that a later key meets a wheel that is open or
        // closed as the log says.
        engine_->onOpenWheel = [this](Point p, std::vector<fs::path>, WheelRing ring) {
            openedAt_ = p;
            log_.push_back(ring == WheelRing::workspaces ? "open workspaces" : "open tactical");
            store_->setActiveRing(ring);
            store_->setIsWheelVisible(true);
        };
        engine_->onSelectRing = [this](WheelRing ring) {
            log_.push_back("select");
            store_->setActiveRing(ring);
        };
        engine_->onCommitWheel = [this] {
            log_.push_back("commit");
            close();
        };
        engine_->onCancelWheel = [this] {
            log_.push_back("cancel");
            close();
        };
        // The index counts from zero, so the key 3 is logged as "quick 2".
        engine_->onQuickFireIndex = [this](int index) {
            log_.push_back("quick " + std::to_string(index));
            close();
        };
    }
    // Runs after a skipped set-up too. Resetting a null pointer does nothing, and the check on
    // root_ keeps remove_all from being called with an empty path.
    void TearDown() override {
        engine_.reset();
        store_.reset();
        input_.reset();
        services_.reset();
        display_.reset();
        if (!root_.empty()) fs::remove_all(root_);
    }

    // Shared by commit, cancel and quick fire. Clearing the latch and the hold source matters as
    // much as hiding the wheel: a later wait on isLatchedOpen could otherwise pass on the state of
    // the previous opening.
    void close() {
        store_->setIsWheelVisible(false);
        store_->setHoveredSliceIndex(std::nullopt);
        engine_->setLatchedOpen(false);
        engine_->setActiveHoldSource(std::nullopt);
    }

    x11::X11Connection& x() { return services_->context.x(); }

    // Runs the program's side: X events as they arrive, then the queued work.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        // The limit is real time, since xdotool and the server run on the real clock. The
        // scheduler's virtual time is not advanced here, so a wait does not by itself carry the
        // engine past a delay.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Pump, run, then check: the condition is tested at least once after a full pass,
            // which is what lets settle use a condition that is true at once.
            services_->context.pump();
            scheduler_.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            // Wakes early when the server sends something. The 10 ms cap is needed because poll
            // sees only bytes still on the socket, not events xcb has already read into its queue,
            // nor changes that come from outside X.
            pollfd fd{x().fileDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, 10);
        }
    }
    // Takes in whatever the server has sent us so far: a round trip brings every event it made
    // before (of another client's requests it has done), then the program's side runs once.
    void settle() {
        x().sync();
        pumpUntil([] { return true; });
    }

    // The user's keyboard and mouse: xdotool through XTEST, finished before it returns.
    void xdotool(std::vector<std::string> arguments) {
        // The list {"key", "Escape"} becomes env DISPLAY=name xdotool key Escape, so the tool acts
        // on the private display whatever DISPLAY this process has.
        arguments.insert(arguments.begin(), {"DISPLAY=" + display_->name(), "xdotool"});
        auto pid = services_->processes.spawn("env", arguments, {.nullStdio = true});
        ASSERT_TRUE(pid);
        // Waiting for the exit before settling means the tool has sent its input by the time the
        // events are taken in. A failed assertion here leaves this helper only; the test body goes
        // on.
        auto status = services_->processes.waitForExit(*pid, Seconds(20));
        ASSERT_TRUE(status);
        settle();
    }

    // Counts entries since the start of the test, as log_ is not cleared between steps: the third
    // expected callback is awaited with 3, not 1.
    bool logHas(std::size_t n) {
        return pumpUntil([&] { return log_.size() >= n; });
    }

    // Another client of the display tries the grab.
    bool otherClientCanGrab(xcb_keysym_t keysym, std::uint16_t modifiers) {
        // A fresh connection, because the server refuses a grab only when a different client holds
        // the same key and modifiers. It closes on return, which drops the grab a successful probe
        // has just made, so probes do not disturb each other or the engine.
        auto other = x11::X11Connection::open(display_->name());
        x11::Keymap keymap(other->xcb());
        auto code = x11::keyCodeForKeysym(keysym);
        auto keys = keymap.xKeyCodes(code.value_or(0));
        if (keys.empty()) return false;
        // The checked form waits for the server's answer, so a refusal comes back as a result here
        // rather than as an error event later. One key code of the symbol is enough for the probe.
        bool ok = other->checked(xcb_grab_key_checked(other->xcb(), 0, other->root(), modifiers,
                                                      keys.front(), XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC));
        return ok;
    }

    // An xterm whose shell copies every typed character to a file at once.
    struct Typist {
        fs::path file;
        Pid pid = 0;
        x11::WindowId window = 0;
    };
    // On failure to start, the window stays 0, which callers assert against. The shell turns off
    // the terminal's line buffering and echo, so each character reaches cat without a Return; exec
    // then puts cat in the shell's place.
    Typist startTypist() {
        Typist t;
        t.file = root_ / "typed.txt";
        const std::string title = testing::uniqueTitle("typist");
        auto pid = services_->processes.spawn(
            "xterm",
            {"-display", display_->name(), "-T", title, "-geometry", "60x10+100+100", "-e", "sh",
             "-c", "stty -icanon -echo; exec cat > '" + t.file.string() + "'"},
            {.nullStdio = true});
        if (!pid) return t;
        t.pid = *pid;
        waitUntil([&] {
            auto w = testing::findClient(x(), title);
            t.window = w.value_or(0);
            // The file is made by the redirection after stty has run, so its existence shows that
            // the terminal is already in character mode. A viewable window alone would not prove
            // that.
            return w && x11::isViewable(x(), *w) && fs::exists(t.file);
        });
        return t;
    }
    void stopTypist(const Typist& t) {
        services_->processes.terminate(t.pid);
        services_->processes.waitForExit(t.pid, Seconds(5));
    }

    ManualScheduler scheduler_;
    fs::path root_;
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::unique_ptr<LinuxDesktopServices> services_;
    std::unique_ptr<X11Input> input_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<TriggerEngine> engine_;
    std::vector<std::string> log_;
    Point openedAt_{};
};

TEST_F(X11InputTest, HoldingTheTriggerOpensAndReleasingCommits) {
    engine_->start();
    ASSERT_TRUE(store_->eventTapActive());
    // Both keys stay down, which makes this a hold. X counts rows from the top, so the pointer's
    // row 400 gives the expected 1080 - 1 - 400 = 679 from the bottom.
    xdotool({"mousemove", "300", "400", "keydown", "alt", "keydown", "Tab"});
    ASSERT_TRUE(logHas(1));
    EXPECT_EQ(engine_->activeHoldSource(), TriggerEngine::HoldSource::option);
    // At the pointer, in the bottom-left space of the 1920 x 1080 screen.
    EXPECT_EQ(openedAt_, (Point{300, 679}));
    // Held past the latch, with a slice under the pointer.
    scheduler_.advance(Seconds(0.5));
    // The hovered slice is what turns the release into a commit; the Caps Lock test releases
    // without one and gets a cancel.
    store_->setHoveredSliceIndex(0);
    xdotool({"keyup", "Tab", "keyup", "alt"});
    ASSERT_TRUE(logHas(2));
    EXPECT_EQ(log_, (std::vector<std::string>{"open workspaces", "commit"}));
}

TEST_F(X11InputTest, AQuickTapLatchesAndEscapeCancels) {
    engine_->start();
    // However long xdotool takes, no virtual time passes between press and release, so the engine
    // sees a tap and latches.
    xdotool({"key", "alt+Tab"});
    ASSERT_TRUE(pumpUntil([&] { return engine_->isLatchedOpen(); }));
    // With the wheel already open this combination changes the ring, logged as "select", instead
    // of opening a second time.
    xdotool({"key", "ctrl+Tab"});
    ASSERT_TRUE(logHas(2));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(logHas(3));
    EXPECT_EQ(log_, (std::vector<std::string>{"open workspaces", "select", "cancel"}));
}

TEST_F(X11InputTest, TheOpenWheelTakesItsKeysAndLeavesTheOthersToTheFocusedWindow) {
    Typist typist = startTypist();
    ASSERT_NE(typist.window, 0u);
    // With --sync the tool returns once the window is active, so the typing that follows goes to
    // the terminal.
    xdotool({"windowactivate", "--sync", std::to_string(typist.window)});
    engine_->start();

    xdotool({"key", "alt+Tab"});
    ASSERT_TRUE(pumpUntil([&] { return engine_->isLatchedOpen(); }));
    // Letters are not among the wheel's keys, so they reach the terminal although the wheel is
    // open.
    xdotool({"type", "ab"});
    xdotool({"key", "3"});
    ASSERT_TRUE(logHas(2));
    // The first 3 was taken by the wheel and closed it, so this one goes to the terminal. The file
    // therefore holds "ab", this single 3 and the later "c".
    xdotool({"key", "3"});
    xdotool({"key", "alt+Tab"});
    ASSERT_TRUE(logHas(3));
    // The keypad's 1 fires slice 0, as the 1 in the digit row would.
    xdotool({"key", "KP_1"});
    ASSERT_TRUE(logHas(4));
    xdotool({"key", "alt+Tab"});
    ASSERT_TRUE(logHas(5));
    // Return commits with no slice hovered, unlike the release of a held trigger.
    xdotool({"key", "Return"});
    ASSERT_TRUE(logHas(6));
    xdotool({"type", "c"});
    EXPECT_TRUE(waitUntil([&] { return readFile(typist.file) == "ab3c"; }))
        << readFile(typist.file);
    EXPECT_EQ(log_, (std::vector<std::string>{"open workspaces", "quick 2", "open workspaces",
                                              "quick 0", "open workspaces", "commit"}));
    stopTypist(typist);
}

TEST_F(X11InputTest, AHeldKeyIsOnePressWithRepeats) {
    std::vector<TapEvent> seen;
    // The engine is not started in this test, so Control+Tab is free for a tap that the test owns.
    auto tap = input_->createEventTap({{{keycode::tab, modifier::control}}, {}, {}},
                                      [&](const TapEvent& e) {
                                          // Control's own press and release arrive as
                                          // flagsChanged. Leaving them out makes the record purely
                                          // Tab's: a press, its repeats and the release.
                                          if (e.event.type != InputEventType::flagsChanged)
                                              seen.push_back(e);
                                          return TapDecision::swallow;
                                      });
    ASSERT_TRUE(tap);
    // Longer than the server's repeat delay.
    xdotool({"keydown", "ctrl+Tab", "sleep", "1.2", "keyup", "Tab", "keyup", "ctrl"});
    ASSERT_TRUE(pumpUntil(
        [&] { return !seen.empty() && seen.back().event.type == InputEventType::keyUp; }));
    // One press, at least one repeat and one release; with fewer the loop below would check
    // nothing.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_FALSE(seen.front().event.isRepeat);
    // Skips the first press and the final release. With five events, indexes 1 to 3 are checked.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].event.type, InputEventType::keyDown);
        EXPECT_TRUE(seen[i].event.isRepeat);
    }
    EXPECT_EQ(seen.front().event.flags & modifier::heldMask, modifier::control);
}

TEST_F(X11InputTest, PostedKeysAreTranslatedSoShiftIsShift) {
    Typist typist = startTypist();
    ASSERT_NE(typist.window, 0u);
    xdotool({"windowactivate", "--sync", std::to_string(typist.window)});
    // Code 0 types the letter a and digits[4] types 5. The events give a, then a with Shift held,
    // then 5, hence "aA5".
    for (auto [code, down] :
         std::initializer_list<std::pair<std::uint16_t, bool>>{{0, true},
                                                               {0, false},
                                                               {keycode::shift, true},
                                                               {0, true},
                                                               {0, false},
                                                               {keycode::shift, false},
                                                               {keycode::digits[4], true},
                                                               {keycode::digits[4], false}}) {
        // Each event carries a code and a direction but no modifiers, so the capital depends on
        // the posted Shift still being down when the second letter arrives.
        auto e = input_->makeKeyEvent(code, down);
        ASSERT_TRUE(e);
        input_->postEvent(*e);
    }
    EXPECT_TRUE(waitUntil([&] { return readFile(typist.file) == "aA5"; })) << readFile(typist.file);
    stopTypist(typist);
}

TEST_F(X11InputTest, CapsLockAndTheMiddleButtonHoldTheWheel) {
    store_->setTriggerMode(TriggerMode::capsLock);
    engine_->start();
    // One full press and release of Caps Lock opens the wheel and keeps it open; the next one
    // counts as letting go.
    xdotool({"key", "Caps_Lock"});
    ASSERT_TRUE(logHas(1));
    // Past the latch delay, so that the next press ends the hold instead of leaving the wheel
    // latched. Nothing is hovered, so the end is a cancel.
    scheduler_.advance(Seconds(0.5));
    xdotool({"key", "Caps_Lock"});
    ASSERT_TRUE(logHas(2));

    // The mode changes while the engine runs, with no restart, and the middle button has to work
    // from then on.
    store_->setTriggerMode(TriggerMode::middleMouse);
    xdotool({"mousemove", "400", "300", "mousedown", "2"});
    ASSERT_TRUE(logHas(3));
    scheduler_.advance(Seconds(0.5));
    xdotool({"mouseup", "2"});
    ASSERT_TRUE(logHas(4));
    EXPECT_EQ(log_,
              (std::vector<std::string>{"open workspaces", "cancel", "open workspaces", "cancel"}));
}

TEST_F(X11InputTest, GrabsFollowTheModeAndNoneRemainsAfterStop) {
    constexpr std::uint16_t alt = XCB_MOD_MASK_1, super = XCB_MOD_MASK_4;
    constexpr std::uint16_t control = XCB_MOD_MASK_CONTROL;
    engine_->start();
    // The starting mode holds Tab with Alt and with Control, while Return stays free as long as
    // the wheel is closed.
    EXPECT_FALSE(otherClientCanGrab(XK_Tab, alt));
    EXPECT_FALSE(otherClientCanGrab(XK_Tab, control));
    EXPECT_TRUE(otherClientCanGrab(XK_Return, 0));
    // Switching mode has to give Alt+Tab back as well as take Super+Tab.
    store_->setTriggerMode(TriggerMode::commandTabReplace);
    EXPECT_TRUE(otherClientCanGrab(XK_Tab, alt));
    EXPECT_FALSE(otherClientCanGrab(XK_Tab, super));
    engine_->stop();
    EXPECT_EQ(input_->grabCount(), 0u);
    EXPECT_TRUE(otherClientCanGrab(XK_Tab, super));
    // To the server, a combination with Mod2 (commonly Num Lock) is a grab of its own, so its
    // release is probed separately.
    EXPECT_TRUE(otherClientCanGrab(XK_Tab, control | XCB_MOD_MASK_2));

    // Gone with the input itself, whatever it still held.
    engine_->start();
    engine_.reset();
    auto tap = input_->createEventTap({{{keycode::tab, modifier::control}}, {}, {keycode::escape}},
                                      [](const TapEvent&) { return TapDecision::swallow; });
    ASSERT_TRUE(tap);
    // The input goes while the tap is still alive, so the grabs must end with the input; the tap
    // itself is destroyed afterwards, when the object that made it is gone.
    input_.reset();
    EXPECT_TRUE(otherClientCanGrab(XK_Tab, control));
    EXPECT_TRUE(otherClientCanGrab(XK_Escape, 0));
    tap.reset();
}

TEST_F(X11InputTest, PointerMonitorsHearMovesAndClicksAndTellOurWindowsApart) {
    std::vector<InputEvent> global, local;
    // The two monitors split events by what lies under the pointer: the global one hears those
    // outside this process's windows, the local one those over them.
    auto g = input_->addGlobalMonitor(eventMask(InputEventType::mouseMoved) |
                                          eventMask(InputEventType::leftMouseDown),
                                      [&](const InputEvent& e) { global.push_back(e); });
    auto l = input_->addLocalMonitor(eventMask(InputEventType::mouseMoved),
                                     [&](const InputEvent& e) -> std::optional<InputEvent> {
                                         local.push_back(e);
                                         return e;
                                     });
    ASSERT_TRUE(g && l);
    // The server makes raw motion of relative moves only (as a mouse makes them), not of XTEST's
    // absolute ones.
    xdotool({"mousemove", "99", "200", "mousemove_relative", "1", "0"});
    ASSERT_TRUE(pumpUntil([&] {
        return !global.empty() && global.back().location == Point{100, 200};
    }));
    xdotool({"click", "1"});
    ASSERT_TRUE(pumpUntil([&] { return global.back().type == InputEventType::leftMouseDown; }));
    EXPECT_TRUE(local.empty());
    // Moves posted through the port are heard as the user's.
    auto posted = input_->makeMouseEvent(InputEventType::mouseMoved, {300, 100}, MouseButton::left);
    ASSERT_TRUE(posted);
    input_->postEvent(*posted);
    ASSERT_TRUE(pumpUntil([&] { return global.back().location == Point{300, 100}; }));

    // A window of this process (its pid set as every toolkit does) counts as our own.
    xcb_connection_t* c = x().xcb();
    const xcb_window_t w = xcb_generate_id(c);
    // Override-redirect keeps the window manager from moving or framing the window, so it covers
    // 500 to 699 both ways and the point 600,600 lies inside.
    const uint32_t values[] = {1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x().root(), 500, 500, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      values);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x().ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    xcb_map_window(c, w);
    // The round trip makes sure the window is mapped before xdotool, a different client, moves the
    // pointer over it.
    x().sync();
    const auto before = global.size();
    xdotool({"mousemove", "599", "600", "mousemove_relative", "1", "0"});
    ASSERT_TRUE(pumpUntil([&] { return !local.empty(); }));
    EXPECT_EQ(local.back().location, (Point{600, 600}));
    EXPECT_EQ(global.size(), before);
}

// Another program holds Alt+Tab, then lets it go without a word: nothing asks the server again
// until X tells of something that may have freed the keys (the engine is told at once), or until
// the slow poll comes due.
TEST_F(X11InputTest, AKeyHeldElsewhereIsAskedForAgainOnlyWhenXTellsOfAChangeOrAfterAWhile) {
    auto other = x11::X11Connection::open(display_->name());
    ASSERT_TRUE(other);
    // A key may sit on more than one X key code, so the grabs and ungrabs below go through all of
    // them.
    const auto altTab = x11::Keymap(other->xcb()).xKeyCodes(keycode::tab);
    ASSERT_FALSE(altTab.empty());
    struct Case {
        const char* name;
        std::function<void()> tell;
    };
    const Case cases[] = {
        {"the focus moved",
         [&] {
             // The value does not matter: writing the property makes the server send a
             // PropertyNotify, even if nothing in it changes.
             const uint32_t none = 0;
             xcb_change_property(other->xcb(), XCB_PROP_MODE_REPLACE, other->root(),
                                 other->ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 32, 1, &none);
             other->sync();
             settle();
         }},
        {"the keyboard mapping changed",
         [&] {
             // The same symbols again: a MappingNotify that changes nothing else.
             xcb_connection_t* c = other->xcb();
             const auto setup = xcb_get_setup(c);
             const xcb_keycode_t code = setup->max_keycode;
             auto* map =
                 xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, code, 1), nullptr);
             ASSERT_TRUE(map);
             // xcb has taken the symbols into its request when this call returns, so the reply can
             // be freed before the sync.
             xcb_change_keyboard_mapping(c, 1, code, map->keysyms_per_keycode,
                                         xcb_get_keyboard_mapping_keysyms(map));
             std::free(map);
             other->sync();
             settle();
         }},
        {"nothing told: the slow retry",
         [&] { scheduler_.advance(Seconds(TriggerEngine::heldElsewherePollInterval)); }},
        // A coarse timer may fire a little early; that tick asks the server all the same.
        {"nothing told: the slow retry, come a little early",
         [&] {
             // The loop has already advanced 1 s since the start, which is taken off here. Were
             // the interval 20 s, this would advance 18 s and reach 19 s, which is 95 percent of
             // it.
             scheduler_.advance(Seconds(0.95 * TriggerEngine::heldElsewherePollInterval - 1.0));
             engine_->refreshPermissionState();
             EXPECT_TRUE(store_->eventTapActive());
         }},
    };
    // What the window manager still had to say about its start is heard first.
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (xcb_keycode_t k : altTab)
            xcb_grab_key(other->xcb(), 0, other->root(), XCB_MOD_MASK_1, k, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC);
        other->sync();
        // The other client's grab is already in place, so the start cannot get Alt+Tab and leaves
        // the tap inactive.
        engine_->start();
        EXPECT_FALSE(store_->eventTapActive());
        // X sends no event when a grab is released, so the engine cannot learn from this that the
        // key is free.
        for (xcb_keycode_t k : altTab)
            xcb_ungrab_key(other->xcb(), k, other->root(), XCB_MOD_MASK_1);
        other->sync();
        settle();
        // One second with no sign must change nothing; this separates the slow poll from a quick
        // one.
        scheduler_.advance(Seconds(1.0));
        EXPECT_FALSE(store_->eventTapActive());
        c.tell();
        // Allows one short poll interval for the retry that the sign has set off.
        scheduler_.advance(Seconds(TriggerEngine::untrustedPollInterval));
        EXPECT_TRUE(store_->eventTapActive());
        engine_->stop();
        // Our grabs are gone before the other program grabs again.
        x().sync();
    }
}

// The default openbox binds Alt+Tab itself.
class X11TakenInputTest : public X11InputTest {
protected:
    void SetUp() override { setUpDisplay(false); }
};

TEST_F(X11TakenInputTest, ACombinationHeldElsewhereLeavesTheTapNotInstalled) {
    engine_->start();
    // The permission and the tap are separate states: a grab lost to another program does not
    // count as a missing permission.
    EXPECT_TRUE(store_->accessibilityGranted());
    EXPECT_FALSE(store_->eventTapActive());
    // X tells when Alt+Tab may be free: the poll only stands in for what it does not tell.
    EXPECT_EQ(engine_->permissionPollInterval(), TriggerEngine::heldElsewherePollInterval);
    // The Control-Tab fallback still opens the wheel, latched.
    xdotool({"key", "ctrl+Tab"});
    ASSERT_TRUE(logHas(1));
    EXPECT_EQ(log_.front(), "open tactical");
    EXPECT_TRUE(engine_->isLatchedOpen());
    // Modes that need no Alt+Tab get their tap at the refresh a mode change brings, and then
    // nothing is polled.
    store_->setTriggerMode(TriggerMode::middleMouse);
    engine_->refreshPermissionState();
    EXPECT_TRUE(store_->eventTapActive());
    EXPECT_FALSE(engine_->hasPermissionTimer());
}

} // namespace
} // namespace vantory
