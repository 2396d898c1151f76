#pragma once

// The program's composition root. Once launching finishes it keeps to one running instance,
// makes the store and every engine and controller in a fixed order, connects their callbacks to
// each other and to its own handlers, starts the engines, prepares the wheel's panels off screen
// and opens the Studio. It routes every slice, menu action and apply result, and stops the
// engines at termination. Every closure it hands out holds it weakly. Main thread only.

#include "app/BrowserLauncher.h"
#include "app/MenuBarPanelActions.h"
#include "app/MenuBarPanelController.h"
#include "app/MenuBarPanelWindow.h"
#include "app/TacticalActionsEngine.h"
#include "app/TerminalLauncher.h"
#include "app/TriggerEngine.h"
#include "app/VantoryStore.h"
#include "app/WheelPanelController.h"
#include "app/WindowEngine.h"
#include "core/WheelVocabulary.h"
#include "core/WorkspaceModel.h"
#include "port/Desktop.h"
#include "port/FloatingSurfaces.h"
#include "port/Input.h"
#include "port/InstanceLock.h"
#include "port/TrayIcon.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

// What the wheel's surfaces (with the Studio) are made of: parts the delegate makes first.
struct WheelSurfaceParts {
    VantoryStore& store;
    TerminalLauncher& terminalLauncher;
    BrowserLauncher& browserLauncher;
};

// What the delegate needs of the platform: the desktop's services, and makers for what is made
// of the store (the wheel's surfaces, the menu panel's window) or only after the single-instance
// check (the tray icon).
struct VantoryAppDelegateEnvironment {
    Desktop desktop;
    TriggerInput& triggerInput;
    InstanceLock& instanceLock;
    // The tactical engine's services beyond the window engine, and Focus Dim's and Glass Pin's.
    TacticalActionsServices tactical;
    TacticalOverlayServices tacticalOverlays;
    // The browser launcher's folder dialog and folder lists.
    BrowserDataFolders& browserDataFolders;
    FolderChooser& folderChooser;
    FolderBookmarks& folderBookmarks;
    std::filesystem::path home;
    // The user's data folder ("Vantory/workspaces.json" and the launchers live below it).
    std::filesystem::path applicationSupport;

    std::function<std::unique_ptr<WheelSurfaceFactory>(WheelSurfaceParts)> makeWheelSurfaces;
    std::function<std::unique_ptr<MenuBarPanelWindow>(VantoryStore&)> makeMenuBarPanelWindow;
    std::function<std::unique_ptr<TrayIcon>()> makeStatusItem;
    // Asks the application to terminate; the event loop ends after the current event, and the
    // entry point then runs applicationWillTerminate.
    std::function<void()> terminate;
    // This program's arguments after the executable, handed to the relaunched copy.
    std::vector<std::string> launchArguments;
    // The desktop session is a Wayland one (core/DesktopSession.h): said once at launch, on
    // standard error and in the Studio's card and the tray panel.
    bool waylandSession = false;
};

// The line standard error gets at launch in a Wayland session.
inline constexpr const char* waylandSessionLine =
    "Pivora: this is a Wayland session; Pivora needs an X11 session (on GNOME, choose \"GNOME on "
    "Xorg\" at the login screen). It keeps running through XWayland, where it sees only X11 "
    "windows and hears its trigger only while one of them has focus\n";

class VantoryAppDelegate {
public:
    enum class State { notLaunched, duplicate, running, terminating };

    // Waits this long for the old process to be gone before the relaunched copy starts.
    static constexpr int relaunchWaitSteps = 200;
    static constexpr const char* relaunchStepSeconds = "0.05";

    explicit VantoryAppDelegate(VantoryAppDelegateEnvironment environment);
    ~VantoryAppDelegate();
    VantoryAppDelegate(const VantoryAppDelegate&) = delete;
    VantoryAppDelegate& operator=(const VantoryAppDelegate&) = delete;

    // ---- Application callbacks
    void applicationDidFinishLaunching();
    // The running program was started again: the Studio comes forward on the Workspaces tab.
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();
    // The tray icon's click.
    void toggleMenuBarPanel();

    // ---- Routing
    void executeSlice(const WheelSlicePayload& payload);
    void relaunchGroup(const WorkspaceGroup& group);
    void applyGroup(const WorkspaceGroup& group, bool relaunch);
    std::optional<WorkspaceGroup> captureCurrentLayout();
    void showApplyReportToast(const WorkspaceApplyReport& report, const WorkspaceGroup& group);
    void requestAccessibility();
    void openAccessibilitySettings();
    void openStageManagerSettings();
    void relaunchApp();
    // The actions the menu panel receives; the last two hold nothing of the delegate.
    MenuBarPanelActions menuBarPanelActions();

    State state() const { return state_; }
    // None until launching has made them.
    TrayIcon* statusItem() const { return statusItem_.get(); }
    MenuBarPanelController* menuBarController() const { return menuBarController_.get(); }
    VantoryStore* store() const { return store_.get(); }
    WindowEngine* windowEngine() const { return windowEngine_.get(); }
    TacticalActionsEngine* tacticalEngine() const { return tacticalEngine_.get(); }
    WheelPanelController* panelController() const { return panelController_.get(); }
    TriggerEngine* triggerEngine() const { return triggerEngine_.get(); }

private:
    void finishLaunching();
    void startEngines();
    void wireCallbacks();
    void setUpStatusItem();
    void toggleMenuBarPanelBody();
    void shutDownEngines();
    void assertMainThread() const;
    void openEditor(EditorTab tab);

    // The closure runs body with the delegate while it exists and does nothing after.
    template <typename Body> auto weakly(Body body);

    VantoryAppDelegateEnvironment env_;
    State state_ = State::notLaunched;
    std::optional<Subscription> activationRequests_;

    // Made in this order, so they go in the reverse one.
    std::unique_ptr<TerminalLauncher> terminalLauncher_;
    std::unique_ptr<BrowserLauncher> browserLauncher_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<WindowEngine> windowEngine_;
    std::unique_ptr<TacticalActionsEngine> tacticalEngine_;
    std::unique_ptr<WheelSurfaceFactory> wheelSurfaces_;
    std::unique_ptr<WheelPanelController> panelController_;
    std::unique_ptr<TriggerEngine> triggerEngine_;
    std::unique_ptr<MenuBarPanelWindow> menuBarWindow_;
    std::unique_ptr<MenuBarPanelController> menuBarController_;
    std::unique_ptr<TrayIcon> statusItem_;

    std::shared_ptr<VantoryAppDelegate*> self_;
};

template <typename Body> auto VantoryAppDelegate::weakly(Body body) {
    return
        [weak = std::weak_ptr<VantoryAppDelegate*>(self_), body = std::move(body)](auto&&... args) {
            using Result = decltype(body(**weak.lock(), std::forward<decltype(args)>(args)...));
            if (auto self = weak.lock()) return body(**self, std::forward<decltype(args)>(args)...);
            if constexpr (!std::is_void_v<Result>) return Result{};
        };
}

} // namespace vantory
