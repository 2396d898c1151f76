// Where every request ends: slices, the Studio's buttons, the menu panel's actions, the apply
// result and the relaunch.

#include "app/DelegateToasts.h"
#include "app/VantoryAppDelegate.h"

#include <string>

namespace vantory {

namespace {

// Waits (boundedly) for the old process to be gone, so the new copy does not find the instance
// lock still held, then becomes the new copy. The pid and the command go in as arguments: no
// outside text is ever part of the script.
constexpr const char* relaunchScript =
    "pid=$1; steps=$2; step=$3; shift 3; n=0; "
    "while kill -0 \"$pid\" 2>/dev/null && [ \"$n\" -lt \"$steps\" ]; do "
    "sleep \"$step\"; n=$((n+1)); done; exec \"$@\"";

} // namespace

void VantoryAppDelegate::openEditor(EditorTab tab) {
    if (panelController_) panelController_->openEditor(tab);
}

void VantoryAppDelegate::executeSlice(const WheelSlicePayload& payload) {
    switch (payload.kind()) {
    case WheelSlicePayload::Kind::workspace:
        applyGroup(*payload.group(), false);
        return;
    case WheelSlicePayload::Kind::tactical:
        switch (*payload.tacticalKind()) {
        case TacticalActionKind::meetingShield:
            tacticalEngine_->toggleMeetingShield();
            return;
        case TacticalActionKind::focusSpotlight:
            tacticalEngine_->toggleFocusSpotlight();
            return;
        case TacticalActionKind::glassPin:
            tacticalEngine_->startGlassPin();
            return;
        case TacticalActionKind::quickDrop: {
            auto urls = store_->draggedFileURLs();
            store_->setDraggedFileURLs({});
            tacticalEngine_->quickDrop(std::move(urls));
            return;
        }
        case TacticalActionKind::aiAgentJump:
            tacticalEngine_->jumpToAgent();
            return;
        case TacticalActionKind::rescueWindows:
            tacticalEngine_->disableFocusSpotlight();
            windowEngine_->rescueFrontWindow();
            panelController_->showToast(layoutResetToast());
            return;
        }
        return;
    case WheelSlicePayload::Kind::saveCurrentLayout:
        if (store_->onCaptureCurrentLayout) {
            if (auto group = store_->onCaptureCurrentLayout()) {
                store_->setActiveStickyGroupID(group->id);
                return;
            }
        }
        openEditor(EditorTab::workspaces);
        return;
    case WheelSlicePayload::Kind::openEditor:
        openEditor(EditorTab::workspaces);
        return;
    }
}

void VantoryAppDelegate::relaunchGroup(const WorkspaceGroup& group) {
    applyGroup(group, true);
}

void VantoryAppDelegate::applyGroup(const WorkspaceGroup& group, bool relaunch) {
    if (auto* studio = panelController_->editorWindow()) studio->orderOut();
    if (store_->hapticsEnabled()) env_.desktop.haptics.perform(HapticPattern::levelChange);
    windowEngine_->applyGroup(
        group, std::nullopt, relaunch,
        weakly([group](VantoryAppDelegate& self, const WorkspaceApplyReport& report) {
            self.showApplyReportToast(report, group);
        }));
}

std::optional<WorkspaceGroup> VantoryAppDelegate::captureCurrentLayout() {
    auto group = windowEngine_->captureCurrentLayout();
    // A capture while saves fail says so rather than "Saved".
    if (group)
        panelController_->showToast(store_->saveState().kind == WorkspaceSaveState::Kind::saved
                                        ? captureToast(*group)
                                        : saveFailedToast(store_->saveState()));
    return group;
}

void VantoryAppDelegate::showApplyReportToast(const WorkspaceApplyReport& report,
                                              const WorkspaceGroup& group) {
    panelController_->showToast(applyReportToast(report, group));
}

void VantoryAppDelegate::requestAccessibility() {
    env_.desktop.accessibility.requestTrust(true);
    triggerEngine_->refreshPermissionState();
}

// There are no system settings panes to link to here: what the user can change about the
// trigger and its permission is on the Studio's Trigger tab.
void VantoryAppDelegate::openAccessibilitySettings() {
    openEditor(EditorTab::settings);
}

void VantoryAppDelegate::openStageManagerSettings() {
    openEditor(EditorTab::settings);
}

void VantoryAppDelegate::relaunchApp() {
    const Desktop& d = env_.desktop;
    auto executable = d.applications.ownBundlePath();
    if (!executable) {
        // Quitting now would leave the user without the program; it stays and says why.
        if (panelController_)
            panelController_->showToast(ActionToastPayload{
                Uuid::random(), "Relaunch Failed", "Pivora's program file is gone; start it again",
                "arrow.clockwise", "#FB923C"});
        return;
    }
    std::vector<std::string> arguments{"-c",
                                       relaunchScript,
                                       "_",
                                       std::to_string(d.applications.ownPid()),
                                       std::to_string(relaunchWaitSteps),
                                       relaunchStepSeconds,
                                       *executable};
    arguments.insert(arguments.end(), env_.launchArguments.begin(), env_.launchArguments.end());
    // A failure to start is the user's to notice: the program quits either way.
    d.processes.spawnDetached("/bin/sh", arguments);
    env_.terminate();
}

MenuBarPanelActions VantoryAppDelegate::menuBarPanelActions() {
    MenuBarPanelActions a;
    auto openWheel = [](VantoryAppDelegate& self, WheelRing ring) {
        self.panelController_->openWheel({}, ring, self.env_.desktop.screens.pointerLocation());
    };
    a.showWorkspacesWheel =
        weakly([openWheel](VantoryAppDelegate& self) { openWheel(self, WheelRing::workspaces); });
    a.showTacticalWheel =
        weakly([openWheel](VantoryAppDelegate& self) { openWheel(self, WheelRing::tactical); });
    a.applyGroup = weakly([](VantoryAppDelegate& self, const WorkspaceGroup& g) {
        self.executeSlice(WheelSlicePayload::workspace(g));
    });
    a.toggleMeetingShield =
        weakly([](VantoryAppDelegate& self) { self.tacticalEngine_->toggleMeetingShield(); });
    a.toggleFocusDim =
        weakly([](VantoryAppDelegate& self) { self.tacticalEngine_->toggleFocusSpotlight(); });
    a.newGlassPin = weakly([](VantoryAppDelegate& self) { self.tacticalEngine_->startGlassPin(); });
    a.captureGroup = weakly([](VantoryAppDelegate& self) {
        if (self.store_->onCaptureCurrentLayout) self.store_->onCaptureCurrentLayout();
    });
    a.openStudio = weakly([](VantoryAppDelegate& self) { self.openEditor(EditorTab::workspaces); });
    a.openAccessibility =
        weakly([](VantoryAppDelegate& self) { self.openAccessibilitySettings(); });
    a.relaunch = weakly([](VantoryAppDelegate& self) { self.relaunchApp(); });
    a.openStageManagerSettings =
        weakly([](VantoryAppDelegate& self) { self.openStageManagerSettings(); });
    a.quit = [terminate = env_.terminate] { terminate(); };
    return a;
}

} // namespace vantory
