// The application delegate on the simulated desktop: launching (order, single instance, the
// Studio's first tab), the wired callbacks, the routing of slices and menu actions, the relaunch
// and the shutdown.

#include "app/VantoryAppDelegate.h"
#include "core/WorkspaceJson.h"
#include "linux/LinuxFileTree.h"
#include "linux/PosixProcesses.h"
#include "sim/DesktopFixture.h"
#include "sim/SimulatedAgentFolderWatch.h"
#include "sim/SimulatedAudioInput.h"
#include "sim/SimulatedBrowserData.h"
#include "sim/SimulatedInstanceLock.h"
#include "sim/SimulatedPacking.h"
#include "sim/SimulatedProcessStartTimes.h"
#include "sim/SimulatedSurfaces.h"
#include "sim/SimulatedTacticalOverlays.h"
#include "sim/SimulatedTrayIcon.h"
#include "sim/SimulatedTriggerInput.h"
#include "tests/app/ApplyTestSupport.h"
#include "tests/app/MenuBarPanelTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace vantory::testing {
namespace {

using ::testing::ElementsAre;

// Holds a simulated display's lock and says when it is asked to acquire.
class LoggingLock final : public InstanceLock {
public:
    // The log is kept by reference and has to outlive the lock. Process declares its log before
    // its lock for that reason.
    LoggingLock(std::shared_ptr<SimulatedInstanceLock::Display> display,
                std::vector<std::string>& log)
        : inner(std::move(display)), log_(log) {}
    bool acquireOrSignal() override {
        // Logged before the attempt, so a refused start shows "lock" too, followed by "terminate".
        log_.push_back("lock");
        return inner.acquireOrSignal();
    }
    Subscription onActivationRequest(std::function<void()> handler) override {
        return inner.onActivationRequest(std::move(handler));
    }
    SimulatedInstanceLock inner;

private:
    std::vector<std::string>& log_;
};

// A group with a single app, so applying it in full reads "1/1 apps tiled" in the toast. A sticky
// one adds "Sticky lock on".
WorkspaceGroup terminalGroup(std::string name, bool sticky = false) {
    auto group = columnsOf(std::move(name), {{DesktopFixture::terminalBundleID, "Terminal"}});
    group.isSticky = sticky;
    return group;
}

// One process's delegate with everything it is handed; several may share one display.
struct Process {
    // Processes built on one fixture share its desktop and scheduler, while root gives each its
    // own home and support folders. The closures below capture this, so a Process must stay at its
    // address; the tests keep each one behind a unique_ptr.
    Process(DesktopFixture& fx, std::shared_ptr<SimulatedInstanceLock::Display> display,
            const std::filesystem::path& root, bool waylandSession = false)
        : lock(std::move(display), log), triggerInput(fx.desktop), openPanel(fx.scheduler),
          regionCapture(fx.scheduler), savePanel(fx.scheduler) {
        Desktop d = fx.ports();
        // The fields are filled by position, so their order has to match the environment's
        // declaration. One browserData object fills three of them in a row, and the terminate
        // closure only writes to the log, so that quitting does not end the test program.
        delegate = std::make_unique<VantoryAppDelegate>(VantoryAppDelegateEnvironment{
            d,
            triggerInput,
            lock,
            TacticalActionsServices{fx.scheduler, fx.desktop, fx.desktop, fx.desktop, audio,
                                    startTimes, codec, archiver, reveal, openPanel, folderWatch,
                                    agentFiles, root / "home"},
            TacticalOverlayServices{fx.desktop, tacticalPanels, compositing, regionCapture,
                                    pasteboard, savePanel},
            browserData,
            browserData,
            browserData,
            root / "home",
            root / "support",
            [this](WheelSurfaceParts parts) {
                // The entry is written before the surfaces are made, so it records what was ready
                // at the moment the maker was called.
                log.push_back(snapshot("surfaces", parts.store));
                auto made = std::make_unique<SimulatedSurfaces>();
                // Only an observing pointer stays here. Ownership goes to the caller, so the
                // pointer is good only as long as the caller keeps the object.
                surfaces = made.get();
                return made;
            },
            [this](VantoryStore& store) {
                log.push_back(snapshot("menu window", store));
                auto made = std::make_unique<RecordingPanelWindow>(store, menuLog);
                menuWindow = made.get();
                return made;
            },
            [this, &fx] {
                // This maker is handed no store, so its entry carries no wired or started mark.
                // Its place in the log is what the launch test checks.
                log.push_back("status item");
                auto made = std::make_unique<SimulatedTrayIcon>(fx.scheduler);
                tray = made.get();
                // The simulated tray is started before the icon is handed over, so that the tests
                // can expect a docked icon as soon as the launch call returns.
                tray->startTray(Rect{1400, 880, 20, 20});
                return made;
            },
            [this] { log.push_back("terminate"); },
            {"--verbose"},
            waylandSession});
    }

    // What a maker finds made, wired and started when it is called.
    std::string snapshot(std::string what, VantoryStore& store) {
        // One closure stands for the whole wiring, and one created tap for the started engines.
        // "menu window wired" thus means that onExecuteSlice was set and no tap had been created
        // yet, while a bare "surfaces" means neither had happened.
        const bool wired = static_cast<bool>(store.onExecuteSlice);
        const bool started = triggerInput.tapsCreated() > 0;
        return what + (wired ? " wired" : "") + (started ? " started" : "");
    }

    // Declared ahead of the lock, which takes a reference to it in the constructor. Members are
    // built in this order, whatever the order of the initializer list.
    std::vector<std::string> log;
    std::vector<std::string> menuLog;
    std::vector<ActionToastPayload> toasts;
    LoggingLock lock;
    SimulatedTriggerInput triggerInput;
    SimulatedAudioInput audio;
    SimulatedProcessStartTimes startTimes;
    SimulatedImageCodec codec;
    SimulatedArchiver archiver;
    SimulatedFileReveal reveal;
    SimulatedOpenPanel openPanel;
    SimulatedAgentFolderWatch folderWatch;
    LinuxFileTree agentFiles;
    SimulatedBrowserData browserData;
    SimulatedTacticalPanels tacticalPanels;
    SimulatedCompositing compositing;
    SimulatedRegionCapture regionCapture;
    SimulatedPasteboard pasteboard;
    SimulatedSavePanel savePanel;
    // These stay null until the maker concerned runs. A duplicate start calls none of the makers,
    // so a test must not follow them there.
    SimulatedSurfaces* surfaces = nullptr;
    RecordingPanelWindow* menuWindow = nullptr;
    SimulatedTrayIcon* tray = nullptr;
    // Declared last and so destroyed first, while the simulations it was given references to still
    // exist.
    std::unique_ptr<VantoryAppDelegate> delegate;
};

class DelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place and returns the
        // same buffer.
        char pattern[] = "/tmp/vantory-delegate-XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override {
        // All delegates go before the first Process does, so none is still running while another's
        // simulations are taken down. The folders are removed last.
        for (auto& p : processes)
            p->delegate.reset();
        processes.clear();
        std::filesystem::remove_all(root);
    }

    Process& start(std::shared_ptr<SimulatedInstanceLock::Display> on = nullptr) {
        // The folder is named by the number of processes before this one is added, as the
        // arguments are evaluated before push_back runs. The first process therefore gets "0", a
        // path the failed save test spells out.
        processes.push_back(std::make_unique<Process>(fx, on ? on : display,
                                                      root / std::to_string(processes.size())));
        // The reference survives later starts: the vector may move its pointers as it grows, but
        // not the Process they point to. Tests rely on this when they keep the first process while
        // starting a second.
        auto& p = *processes.back();
        p.delegate->applicationDidFinishLaunching();
        // A duplicate has no store. For the others the connection is made between the launch call
        // and the first idle run, so toasts raised by the queued part of the launch are collected
        // as well.
        if (auto* store = p.delegate->store())
            QObject::connect(store, &VantoryStore::changed, [&p, store](int property) {
                // A change that leaves no active toast is skipped, so the list holds only toasts
                // that were shown.
                if (property == int(VantoryStore::Property::activeToast) && store->activeToast())
                    p.toasts.push_back(*store->activeToast());
            });
        fx.scheduler.runUntilIdle();
        return p;
    }
    // Moves the simulated clock on and then drains what is due. With no argument no time passes
    // and only the work already due runs.
    void run(double seconds = 0) {
        fx.scheduler.advance(Seconds(seconds));
        fx.scheduler.runUntilIdle();
    }

    DesktopFixture fx;
    std::shared_ptr<SimulatedInstanceLock::Display> display =
        std::make_shared<SimulatedInstanceLock::Display>();
    std::filesystem::path root;
    std::vector<std::unique_ptr<Process>> processes;
};

TEST_F(DelegateTest, LaunchingMakesWiresAndStartsInOrderAndOpensTheStudio) {
    auto& p = start();
    auto& d = *p.delegate;
    EXPECT_EQ(d.state(), VantoryAppDelegate::State::running);
    // The surfaces come with the wheel's controller, before the wiring; the tray icon and the
    // menu panel after it; the engines start after both.
    EXPECT_THAT(p.log, ElementsAre("lock", "surfaces", "status item", "menu window wired"));
    EXPECT_TRUE(p.tray->isShown());
    EXPECT_TRUE(p.tray->isDocked());
    EXPECT_TRUE(p.triggerInput.tapInstalled());
    EXPECT_TRUE(d.tacticalEngine()->isScanning());
    // The panels are made off screen before the Studio opens, and neither is shown.
    const auto& log = p.surfaces->log();
    // Gives the first log entry with this prefix, or end() if there is none.
    auto first = [&](std::string_view prefix) {
        return std::find_if(log.begin(), log.end(),
                            [&](const std::string& e) { return e.starts_with(prefix); });
    };
    const auto studio = first("studio make");
    ASSERT_NE(studio, log.end());
    // A missing entry fails as well: first() would return end(), which does not lie before the
    // Studio's entry.
    EXPECT_LT(first("make wheel"), studio);
    EXPECT_LT(first("make ghost"), studio);
    for (auto it = log.begin(); it != studio; ++it)
        EXPECT_THAT(*it, ::testing::Not(::testing::HasSubstr("front"))) << *it;
    EXPECT_TRUE(p.surfaces->studioVisible());
    // Every closure of the store is set.
    auto& s = *d.store();
    EXPECT_TRUE(s.onTriggerModeChanged && s.onExecuteSlice && s.onRelaunchGroup && s.onOpenEditor &&
                s.onCaptureCurrentLayout && s.onRequestAccessibility &&
                s.onOpenAccessibilitySettings && s.onRelaunchApp && s.onSelectRing);
}

TEST_F(DelegateTest, TheStudioOpensOnWorkspacesOnlyWhenTrustedWithATapOnX11) {
    struct Case {
        const char* what;
        bool trusted;
        bool tapRefused;
        EditorTab tab;
        bool wayland = false;
    } cases[] = {
        {"trusted, tap installed", true, false, EditorTab::workspaces},
        {"trusted, the trigger held by another client", true, true, EditorTab::settings},
        {"not trusted", false, false, EditorTab::settings},
        {"a Wayland session", true, false, EditorTab::settings, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The desktop is shared by all the cases, so each one sets the trust anew instead of
        // inheriting it from the case before.
        fx.desktop.setTrusted(c.trusted);
        // A fresh display makes each case the first instance on it, so none can be taken for a
        // duplicate.
        display = std::make_shared<SimulatedInstanceLock::Display>();
        // Built by hand, not through start(), because the refused tap has to be arranged before
        // the launch and start() launches at once.
        processes.push_back(std::make_unique<Process>(fx, display, root / c.what, c.wayland));
        auto& p = *processes.back();
        if (c.tapRefused) p.triggerInput.holdElsewhere(KeyCombination{48, modifier::option});
        p.delegate->applicationDidFinishLaunching();
        fx.scheduler.runUntilIdle();
        EXPECT_EQ(p.delegate->store()->selectedEditorTab(), c.tab);
        EXPECT_TRUE(p.surfaces->studioVisible());
        // Ends this delegate before the next case changes the trust on the desktop they share.
        p.delegate.reset();
    }
}

TEST_F(DelegateTest, AWaylandSessionIsSaidOnceAndEverythingStillStarts) {
    for (bool wayland : {false, true}) {
        SCOPED_TRACE(wayland);
        // The delegate of the first round is still running in the second, which is why each round
        // gets a display and a folder of its own.
        processes.push_back(
            std::make_unique<Process>(fx, std::make_shared<SimulatedInstanceLock::Display>(),
                                      root / (wayland ? "wayland" : "x11"), wayland));
        auto& p = *processes.back();
        ::testing::internal::CaptureStderr();
        p.delegate->applicationDidFinishLaunching();
        fx.scheduler.runUntilIdle();
        // A second call does nothing, and says nothing again.
        p.delegate->applicationDidFinishLaunching();
        const std::string said = ::testing::internal::GetCapturedStderr();
        // The whole text is compared, and both launch calls fall within the capture. A line
        // printed twice fails on Wayland, and any output at all fails on X11.
        EXPECT_EQ(said, wayland ? waylandSessionLine : "");
        EXPECT_EQ(p.delegate->store()->waylandSession(), wayland);
        // What works through XWayland is started as on X11.
        EXPECT_EQ(p.delegate->state(), VantoryAppDelegate::State::running);
        EXPECT_TRUE(p.triggerInput.tapInstalled());
        EXPECT_TRUE(p.tray->isDocked());
        EXPECT_TRUE(p.surfaces->studioVisible());
    }
    EXPECT_NE(std::string(waylandSessionLine).find("\"GNOME on Xorg\""), std::string::npos);
}

TEST_F(DelegateTest, TheIconDocksBeforeTheWorkspacesAreReadAndTheRestWaitsForThem) {
    const auto support = root / "reader" / "support";
    // The file has to be in place before the launch. Process adds "support" to the root it is
    // given, and the store looks for its file in "Vantory" below that.
    std::filesystem::create_directories(support / "Vantory");
    // The stream is a temporary, so it is closed and its content written out by the end of this
    // statement, before anything can read the file.
    std::ofstream(support / "Vantory" / "workspaces.json")
        << *encodeWorkspaces({terminalGroup("Saved")});
    // start() would run the scheduler until idle and so skip the state between launch and loaded
    // groups, which is what this test looks at.
    processes.push_back(std::make_unique<Process>(fx, display, root / "reader"));
    auto& p = *processes.back();
    p.delegate->applicationDidFinishLaunching();
    // The file is read in the background meanwhile: the icon is up, and nothing that works on
    // the groups (the trigger, the wheel's panels, the Studio) is.
    EXPECT_TRUE(p.tray->isShown());
    EXPECT_FALSE(p.delegate->store()->groupsLoaded());
    EXPECT_FALSE(p.triggerInput.tapInstalled());
    // The surfaces object has been made by now, or this would follow a null pointer. Its empty log
    // shows that nothing has been asked of it yet.
    EXPECT_TRUE(p.surfaces->log().empty());
    EXPECT_FALSE(p.surfaces->studioVisible());
    // Lets the background read finish, and with it the part of the launch that waits for the
    // groups.
    fx.scheduler.runUntilIdle();
    ASSERT_EQ(p.delegate->store()->groups().size(), 1u);
    EXPECT_EQ(p.delegate->store()->groups().front().name, "Saved");
    EXPECT_TRUE(p.triggerInput.tapInstalled());
    EXPECT_TRUE(p.surfaces->studioVisible());
}

TEST_F(DelegateTest, ALaterStartMakesNothingAndBringsTheFirstForward) {
    auto& first = start();
    // The Studio is closed and moved to another tab first. Otherwise the checks at the end would
    // hold even if the second start had signalled nothing.
    first.surfaces->closeStudio();
    first.delegate->store()->setSelectedEditorTab(EditorTab::settings);

    // start() also drains the shared scheduler, so the first process has handled the request by
    // the time this returns.
    auto& second = start();
    EXPECT_EQ(second.delegate->state(), VantoryAppDelegate::State::duplicate);
    // Neither surfaces, icon nor menu window is asked for: the refused lock leads straight to
    // termination.
    EXPECT_THAT(second.log, ElementsAre("lock", "terminate"));
    EXPECT_EQ(second.delegate->store(), nullptr);
    EXPECT_EQ(second.delegate->statusItem(), nullptr);
    // Its termination finds nothing to stop.
    second.delegate->applicationWillTerminate();

    EXPECT_TRUE(first.surfaces->studioVisible());
    EXPECT_EQ(first.delegate->store()->selectedEditorTab(), EditorTab::workspaces);

    // Another display (another user's, or another X display) is no duplicate.
    auto& elsewhere = start(std::make_shared<SimulatedInstanceLock::Display>());
    EXPECT_EQ(elsewhere.delegate->state(), VantoryAppDelegate::State::running);
}

TEST_F(DelegateTest, ACommitRunsTheHoveredSliceThoughClosingClearsIt) {
    auto& p = start();
    auto& store = *p.delegate->store();
    // Two groups, so that a slice with index 1 exists. Only the second is sticky, which the toast
    // at the end shows.
    store.setGroups({terminalGroup("Alpha"), terminalGroup("Beta", true)});
    auto& wheel = *p.delegate->panelController();
    wheel.openWheel({}, WheelRing::workspaces, {700, 400});
    run();
    // The pointer onto the second slice; the commit reads it once more.
    for (int degrees = 0; degrees < 360 && store.hoveredSliceIndex() != 1; degrees += 10) {
        // Walks the pointer round a circle of radius 100 in steps of 10 degrees until slice 1 is
        // hovered; 90 degrees, for instance, puts it 100 from the centre along y alone. Searching
        // keeps the test independent of where the slices lie.
        const double a = degrees * std::numbers::pi / 180;
        const Point c = wheel.wheelCenterScreenPoint();
        fx.desktop.setPointerLocation({c.x + 100 * std::cos(a), c.y + 100 * std::sin(a)});
        wheel.updatePointer();
    }
    // Taken before the commit, since closing the wheel clears the hover. The toast is compared
    // with this copy.
    const auto hovered = store.hoveredSlice();
    ASSERT_TRUE(hovered && hovered->payload.group());

    // Calls the engine's callback directly, without key events. The delegate has to read the slice
    // before it closes the wheel, or there would be nothing left to apply.
    p.delegate->triggerEngine()->onCommitWheel();
    EXPECT_FALSE(store.isWheelVisible());
    EXPECT_FALSE(p.surfaces->studioVisible()) << "an apply orders the Studio out";
    // The toast comes at the end of the apply, which needs simulated time to pass.
    run(5);
    ASSERT_EQ(p.toasts.size(), 1u);
    EXPECT_EQ(p.toasts[0].title, hovered->payload.group()->name);
    EXPECT_EQ(p.toasts[0].subtitle, "1/1 apps tiled \u00B7 Sticky lock on");
}

TEST_F(DelegateTest, SlicesGoWhereTheirPayloadSays) {
    auto& p = start();
    auto& d = *p.delegate;
    auto& store = *d.store();

    // Quick Drop takes the dragged files, empty or not, and leaves none behind.
    store.setDraggedFileURLs({});
    d.executeSlice(WheelSlicePayload::tactical(TacticalActionKind::quickDrop));
    EXPECT_TRUE(store.draggedFileURLs().empty());

    // Focus Dim switches on; rescue switches it off, resets the layout and says so.
    d.executeSlice(WheelSlicePayload::tactical(TacticalActionKind::focusSpotlight));
    EXPECT_TRUE(store.focusSpotlightEnabled());
    // Relies on the dim being on from the step before; without it, the check that rescue switches
    // it off would prove nothing.
    d.executeSlice(WheelSlicePayload::tactical(TacticalActionKind::rescueWindows));
    EXPECT_FALSE(store.focusSpotlightEnabled());
    ASSERT_TRUE(store.activeToast());
    EXPECT_EQ(store.activeToast()->title, "Layout Reset");

    // Saving the layout makes the captured group the sticky one, with the capture toast.
    fx.desktop.setPointerLocation({700, 400});
    d.executeSlice(WheelSlicePayload::saveCurrentLayout());
    ASSERT_TRUE(store.activeStickyGroupID());
    ASSERT_TRUE(store.activeToast());
    EXPECT_THAT(store.activeToast()->title, ::testing::StartsWith("Saved "));

    // With nothing to capture it opens the Studio on the workspaces instead.
    p.surfaces->closeStudio();
    store.setSelectedEditorTab(EditorTab::settings);
    // Clears the group the first capture left sticky, so that the check below can tell whether the
    // empty capture set one.
    store.setActiveStickyGroupID(std::nullopt);
    // The slice reaches the capture through the store's closure, so replacing the closure is
    // enough to simulate a desktop with nothing to capture.
    store.onCaptureCurrentLayout = [] { return std::optional<WorkspaceGroup>(); };
    d.executeSlice(WheelSlicePayload::saveCurrentLayout());
    EXPECT_FALSE(store.activeStickyGroupID());
    EXPECT_TRUE(p.surfaces->studioVisible());
    EXPECT_EQ(store.selectedEditorTab(), EditorTab::workspaces);

    p.surfaces->closeStudio();
    d.executeSlice(WheelSlicePayload::openEditor());
    EXPECT_TRUE(p.surfaces->studioVisible());
}

TEST_F(DelegateTest, MenuActionsAndTheTrayIcon) {
    auto& p = start();
    auto& d = *p.delegate;
    auto& store = *d.store();
    const auto actions = d.menuBarPanelActions();

    fx.desktop.setPointerLocation({700, 400});
    actions.showTacticalWheel();
    EXPECT_TRUE(store.isWheelVisible());
    EXPECT_EQ(store.activeRing(), WheelRing::tactical);
    // The wheel is closed again so that the steps below start without it on screen.
    d.panelController()->closeWheel();

    // No system settings panes here: both links lead to the Studio's Trigger tab.
    for (const auto& open : {actions.openAccessibility, actions.openStageManagerSettings}) {
        // Each link starts from a closed Studio on the other tab, so the second cannot pass on
        // what the first left behind.
        p.surfaces->closeStudio();
        store.setSelectedEditorTab(EditorTab::workspaces);
        open();
        EXPECT_TRUE(p.surfaces->studioVisible());
        EXPECT_EQ(store.selectedEditorTab(), EditorTab::settings);
    }
    // Neither link handed an address to the desktop to open.
    EXPECT_TRUE(fx.desktop.eventLog("openURL").empty());

    // The icon's clicks open and close the menu panel.
    p.tray->click();
    // A click takes effect only once the scheduler has run, both for opening and for closing.
    run();
    EXPECT_TRUE(d.menuBarController()->isShown());
    p.tray->click();
    run();
    EXPECT_FALSE(d.menuBarController()->isShown());

    actions.quit();
    EXPECT_EQ(p.log.back(), "terminate");
}

TEST_F(DelegateTest, AFailedSaveIsToastedAndACaptureThenClaimsNoSave) {
    auto& p = start();
    auto& d = *p.delegate;
    auto& store = *d.store();
    // A folder where the file goes: every write fails from here on.
    const auto file = root / "0" / "support" / "Vantory" / "workspaces.json";
    // The launch may have written the file already, and a folder cannot be created under a path
    // that is a plain file.
    std::filesystem::remove(file);
    // Creating the inner folder turns workspaces.json itself into a folder, and one that is not
    // empty, so a file cannot simply be renamed over it.
    std::filesystem::create_directories(file / "in the way");

    fx.desktop.setPointerLocation({700, 400});
    d.executeSlice(WheelSlicePayload::saveCurrentLayout());
    // The outcome of the save arrives through the scheduler, so the failure toast is looked for
    // only after this run.
    run();
    ASSERT_TRUE(store.activeToast());
    EXPECT_EQ(store.activeToast()->title, "Changes not saved");
    EXPECT_THAT(store.activeToast()->subtitle, ::testing::StartsWith("workspaces.json"));

    // Saves still fail: a second capture does not say "Saved".
    d.executeSlice(WheelSlicePayload::saveCurrentLayout());
    run();
    ASSERT_TRUE(store.activeToast());
    EXPECT_EQ(store.activeToast()->title, "Changes not saved");
}

TEST_F(DelegateTest, ChangingTheTriggerModeInstallsTheTapAfresh) {
    auto& p = start();
    // Launching has created taps of its own, so the test counts from here. One more means that the
    // change made exactly one.
    const int before = p.triggerInput.tapsCreated();
    p.delegate->store()->setTriggerMode(TriggerMode::middleMouse);
    // There is no run() in between: the new tap is in place by the time the setter returns.
    EXPECT_EQ(p.triggerInput.tapsCreated(), before + 1);
    EXPECT_TRUE(p.triggerInput.tapInstalled());
}

TEST_F(DelegateTest, QuittingDuringAnApplyStopsTheEnginesAndShowsNoToast) {
    auto& p = start();
    auto& d = *p.delegate;
    // Nothing runs between this call and the termination, so the apply is still under way when the
    // delegate shuts down.
    d.applyGroup(terminalGroup("Alpha"), false);
    d.applicationWillTerminate();
    EXPECT_EQ(d.state(), VantoryAppDelegate::State::terminating);
    // The same five seconds are enough for a toast in the commit test, so an empty list here means
    // that the apply was cut off.
    run(5);
    EXPECT_TRUE(p.toasts.empty());
    EXPECT_FALSE(p.triggerInput.tapInstalled());
    EXPECT_TRUE(p.triggerInput.hotKeys().empty());
    EXPECT_FALSE(d.tacticalEngine()->isScanning());
}

TEST_F(DelegateTest, ClosuresHandedOutDoNothingOnceTheDelegateIsGone) {
    auto& p = start();
    auto& store = *p.delegate->store();
    // Copies, which can still be called after the delegate has gone. They have to notice that by
    // themselves.
    const auto execute = store.onExecuteSlice;
    const auto capture = store.onCaptureCurrentLayout;
    const auto commit = p.delegate->triggerEngine()->onCommitWheel;
    const auto actions = p.delegate->menuBarPanelActions();
    const auto toast = p.delegate->tacticalEngine()->onToast;
    p.delegate.reset();

    execute(WheelSlicePayload::openEditor());
    // This closure has to return something even without a delegate, and an empty optional is what
    // a capture of nothing gives.
    EXPECT_EQ(capture(), std::nullopt);
    commit();
    toast(ActionToastPayload{});
    actions.openStudio();
    actions.applyGroup(terminalGroup("Alpha"));
    // The terminate closure belongs to the Process, which is still alive, so quitting is recorded
    // even now.
    actions.quit(); // holds nothing of the delegate
    EXPECT_EQ(p.log.back(), "terminate");
}

TEST_F(DelegateTest, RelaunchStartsThisProgramAgainOnceTheOldProcessIsGone) {
    auto& p = start();
    // Registers the shell with the simulated desktop, so that the spawn is recorded there and no
    // real process is started.
    fx.desktop.scriptExecutable("/bin/sh", {});
    p.delegate->relaunchApp();
    EXPECT_EQ(p.log.back(), "terminate");
    ASSERT_EQ(fx.desktop.spawnRecords().size(), 1u);
    const auto record = fx.desktop.spawnRecords().back();
    EXPECT_TRUE(record.detached);
    EXPECT_EQ(record.executable, "/bin/sh");
    // Guards the indexing below. Six arguments lead up to the program, then come its path and its
    // one argument, which makes eight.
    ASSERT_GE(record.arguments.size(), 8u);
    // The argument at index 3 is the id of the process to wait for, here the simulated program's
    // own.
    EXPECT_EQ(record.arguments[3], std::to_string(fx.own));
    // The launch arguments are passed on, so the new copy starts with the same "--verbose".
    EXPECT_THAT(std::vector(record.arguments.end() - 2, record.arguments.end()),
                ElementsAre("/usr/bin/pivora", "--verbose"));

    // The same script for real: the new copy starts only after the old process has ended.
    PosixProcesses real;
    // Real processes and real time from here on. Thirty seconds is far longer than the short wait
    // below, so the old process cannot end by itself too early.
    auto old = real.spawn("sleep", {"30"});
    ASSERT_TRUE(old);
    const auto marker = root / "started";
    auto arguments = record.arguments;
    arguments[3] = std::to_string(*old);
    // Keeps the script and its leading arguments, with the real process id now at index 3, and
    // drops the program to start.
    arguments.resize(6);
    arguments.insert(arguments.end(), {"/bin/sh", "-c", "touch \"$0\"", marker.string()});
    auto relauncher = real.spawn("/bin/sh", arguments);
    ASSERT_TRUE(relauncher);
    EXPECT_FALSE(real.waitForExit(*relauncher, Seconds(0.3))) << "it waits for the old process";
    EXPECT_FALSE(std::filesystem::exists(marker));
    real.terminate(*old);
    // The five seconds here and below are upper limits; each wait returns as soon as its process
    // has ended.
    ASSERT_TRUE(real.waitForExit(*old, Seconds(5)));
    ASSERT_TRUE(real.waitForExit(*relauncher, Seconds(5)));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

} // namespace
} // namespace vantory::testing
