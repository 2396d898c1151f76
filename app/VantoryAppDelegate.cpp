#include "app/VantoryAppDelegate.h"

#include "app/DelegateToasts.h"

#include <cassert>
#include <cstdio>

namespace vantory {

VantoryAppDelegate::VantoryAppDelegate(VantoryAppDelegateEnvironment environment)
    : env_(std::move(environment)), self_(std::make_shared<VantoryAppDelegate*>(this)) {
    assertMainThread();
}

VantoryAppDelegate::~VantoryAppDelegate() {
    // Closures still held elsewhere find the delegate gone from here on.
    self_.reset();
}

void VantoryAppDelegate::assertMainThread() const {
    assert(env_.desktop.scheduler.isMainThread());
}

void VantoryAppDelegate::applicationDidFinishLaunching() {
    assertMainThread();
    finishLaunching();
}

bool VantoryAppDelegate::applicationShouldHandleReopen() {
    assertMainThread();
    if (panelController_) panelController_->openEditor(EditorTab::workspaces);
    return true;
}

void VantoryAppDelegate::applicationWillTerminate() {
    assertMainThread();
    if (state_ == State::running) state_ = State::terminating;
    shutDownEngines();
}

void VantoryAppDelegate::toggleMenuBarPanel() {
    assertMainThread();
    toggleMenuBarPanelBody();
}

void VantoryAppDelegate::finishLaunching() {
    if (state_ != State::notLaunched) return;
    if (env_.waylandSession) std::fputs(waylandSessionLine, stderr);

    // 1. One instance per user and display: a later start asks the running one to come forward
    // and makes nothing.
    if (!env_.instanceLock.acquireOrSignal()) {
        state_ = State::duplicate;
        env_.terminate();
        return;
    }
    activationRequests_ = env_.instanceLock.onActivationRequest(
        weakly([](VantoryAppDelegate& self) { self.applicationShouldHandleReopen(); }));

    // 2. The store, with the terminal launcher that prunes after its saves.
    const Desktop& d = env_.desktop;
    terminalLauncher_ =
        std::make_unique<TerminalLauncher>(d.workspace, env_.home, env_.applicationSupport);
    browserLauncher_ = std::make_unique<BrowserLauncher>(
        BrowserLauncherServices{d.workspace, d.applications, d.processes, d.settings,
                                env_.browserDataFolders, env_.folderChooser, env_.folderBookmarks});
    // The workspaces file is read in the background while the rest is made and the icon docks.
    store_ = std::make_unique<VantoryStore>(VantoryStoreEnvironment{
        d.scheduler,
        d.settings,
        d.accessibility,
        env_.applicationSupport,
        // The list is taken now; the slots are gathered and the files looked at and removed off
        // the main thread (thousands of groups make tens of thousands of allocations).
        [launcher = terminalLauncher_.get(), &scheduler = d.scheduler](SharedGroups groups) {
            scheduler.background([job = launcher->staleLauncherCleanUp(), groups = std::move(groups)] {
                job(slotIDs(groups));
                return std::function<void()>{};
            });
        },
        {},
        {},
        true});
    store_->setWaylandSession(env_.waylandSession);

    // 3. to 6. The engines and the wheel's controller.
    windowEngine_ = std::make_unique<WindowEngine>(
        *store_, d,
        ApplyServices{terminalLauncher_.get(), browserLauncher_.get(), env_.home.string()});
    tacticalEngine_ = std::make_unique<TacticalActionsEngine>(*store_, *windowEngine_,
                                                              env_.tactical, env_.tacticalOverlays);
    tacticalEngine_->setRecordFolder(env_.applicationSupport / "Vantory");
    wheelSurfaces_ =
        env_.makeWheelSurfaces(WheelSurfaceParts{*store_, *terminalLauncher_, *browserLauncher_});
    panelController_ =
        std::make_unique<WheelPanelController>(*store_, *windowEngine_, d, *wheelSurfaces_);
    triggerEngine_ = std::make_unique<TriggerEngine>(
        TriggerEngineEnvironment{*store_, d.scheduler, d.accessibility, d.screens, d.workspace,
                                 d.applications, env_.triggerInput});

    // 7. and 8.
    wireCallbacks();
    setUpStatusItem();
    state_ = State::running;

    // The engines, the wheel and the Studio work on the groups: they start once the list is in.
    store_->whenGroupsLoaded(weakly([](VantoryAppDelegate& self) { self.startEngines(); }));
}

void VantoryAppDelegate::startEngines() {
    if (state_ != State::running) return;

    // 9. The engines, in this order.
    windowEngine_->start();
    tacticalEngine_->start();
    triggerEngine_->start();

    // 10. and 11. each on a turn of its own, so the loop paints and takes input between them.
    env_.desktop.scheduler.after(Seconds(0), weakly([](VantoryAppDelegate& self) {
        if (self.state_ != State::running) return;
        // 10. The first open of the wheel only moves its panels.
        self.panelController_->preparePanels();
        self.env_.desktop.scheduler.after(Seconds(0), self.weakly([](VantoryAppDelegate& self) {
            if (self.state_ != State::running) return;
            // 11. Straight to the workspaces when the trigger works; to its settings when it
            // does not (in a Wayland session it hears keys only while an X11 window has focus,
            // and the card there says why).
            const bool triggerWorks = self.env_.desktop.accessibility.isProcessTrusted() &&
                                      self.store_->eventTapActive() && !self.env_.waylandSession;
            self.panelController_->openEditor(triggerWorks ? EditorTab::workspaces
                                                           : EditorTab::settings);
        }));
    }));
}

void VantoryAppDelegate::wireCallbacks() {
    VantoryStore& store = *store_;
    store.onTriggerModeChanged = weakly([](VantoryAppDelegate& self, TriggerMode) {
        self.triggerEngine_->removeEventTap();
        self.triggerEngine_->refreshPermissionState();
    });
    store.onExecuteSlice =
        weakly([](VantoryAppDelegate& self, const WheelSlicePayload& p) { self.executeSlice(p); });
    store.onRelaunchGroup =
        weakly([](VantoryAppDelegate& self, const WorkspaceGroup& g) { self.relaunchGroup(g); });
    store.onOpenEditor =
        weakly([](VantoryAppDelegate& self) { self.openEditor(EditorTab::workspaces); });
    store.onCaptureCurrentLayout =
        weakly([](VantoryAppDelegate& self) { return self.captureCurrentLayout(); });
    store.onRequestAccessibility =
        weakly([](VantoryAppDelegate& self) { self.requestAccessibility(); });
    store.onOpenAccessibilitySettings =
        weakly([](VantoryAppDelegate& self) { self.openAccessibilitySettings(); });
    store.onRelaunchApp = weakly([](VantoryAppDelegate& self) { self.relaunchApp(); });
    store.onSelectRing = weakly(
        [](VantoryAppDelegate& self, WheelRing ring) { self.panelController_->selectRing(ring); });
    store.onSaveFailed = weakly([](VantoryAppDelegate& self, const WorkspaceSaveState& state) {
        self.panelController_->showToast(saveFailedToast(state));
    });

    TriggerEngine& trigger = *triggerEngine_;
    trigger.onOpenWheel = weakly(
        [](VantoryAppDelegate& self, Point point, std::vector<std::filesystem::path> urls,
           WheelRing ring) { self.panelController_->openWheel(std::move(urls), ring, point); });
    trigger.onCommitWheel = weakly([](VantoryAppDelegate& self) {
        // The pointer is read once more: a warp moves it without any motion reported. Closing
        // the wheel clears the hovered slice, so it is read first.
        self.panelController_->updatePointer();
        auto slice = self.store_->hoveredSlice();
        self.panelController_->closeWheel();
        if (slice) self.panelController_->onExecuteSlice(slice->payload);
    });
    trigger.onCancelWheel =
        weakly([](VantoryAppDelegate& self) { self.panelController_->closeWheel(); });
    trigger.onSelectRing = weakly(
        [](VantoryAppDelegate& self, WheelRing ring) { self.panelController_->selectRing(ring); });
    trigger.onQuickFireIndex = weakly(
        [](VantoryAppDelegate& self, int index) { self.panelController_->quickFire(index); });

    panelController_->onExecuteSlice =
        weakly([](VantoryAppDelegate& self, const WheelSlicePayload& p) { self.executeSlice(p); });
    panelController_->onWheelClosed = weakly([](VantoryAppDelegate& self) {
        self.triggerEngine_->setLatchedOpen(false);
        self.triggerEngine_->setActiveHoldSource(std::nullopt);
    });
    tacticalEngine_->onToast = weakly([](VantoryAppDelegate& self, const ActionToastPayload& t) {
        self.panelController_->showToast(t);
    });
    windowEngine_->onFocusCutoutsChanged =
        weakly([](VantoryAppDelegate& self) { self.tacticalEngine_->refreshFocusSpotlight(); });
}

void VantoryAppDelegate::setUpStatusItem() {
    statusItem_ = env_.makeStatusItem();
    statusItem_->onActivated = weakly([](VantoryAppDelegate& self) { self.toggleMenuBarPanel(); });
    menuBarWindow_ = env_.makeMenuBarPanelWindow(*store_);
    menuBarController_ = std::make_unique<MenuBarPanelController>(
        *store_, menuBarPanelActions(),
        MenuBarPanelEnvironment{env_.desktop.accessibility, env_.desktop.screens,
                                env_.desktop.input, *menuBarWindow_, &env_.triggerInput});
    statusItem_->show();
}

void VantoryAppDelegate::toggleMenuBarPanelBody() {
    if (!statusItem_ || !menuBarController_) return;
    triggerEngine_->refreshPermissionState();
    if (menuBarController_->isShown())
        menuBarController_->close();
    else
        menuBarController_->show(*statusItem_);
}

void VantoryAppDelegate::shutDownEngines() {
    if (triggerEngine_) triggerEngine_->stop();
    if (windowEngine_) windowEngine_->stop();
    if (tacticalEngine_) {
        tacticalEngine_->stop();
        // Whatever way the program ends, what the user set stays set: a Meeting Shield that is
        // on stays on, with its record on disk for the next start.
        tacticalEngine_->finishShieldSteps();
    }
    // The last edits reach the disk before the program ends; saves after this are written at once.
    if (store_) store_->flush();
}

} // namespace vantory
