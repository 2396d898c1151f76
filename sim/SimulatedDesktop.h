#pragma once

// The whole desktop in memory, for tests: screens, pointer, applications with windows and an
// accessibility tree, Spaces, launching in virtual time, processes, settings and input. Tests
// arrange it through the direct state calls below, drive time through the Scheduler it was given
// and check what the program did in the event log.
//
// Everything asynchronous (open completions, notifications, observer and monitor callbacks) is
// posted to the scheduler's main queue, never run inside the call that caused it.
//
// Event log, one line per thing the program did (reads are not logged); elements read "w12"
// (window 12), "app501" (application 501) or "el3" (another element):
//   setAttribute w12 AXPosition (10,20)       performAction w12 AXRaise
//   createObserver 501 / addNotification app501 AXWindowMoved / removeObserver 501
//   activate 501 / hide 501 / unhide 501      requestTrust prompt=1      activateWindow 12
//   open com.apple.Terminal args=[a, b] activate=1 [hide=1] [newInstance=0|1] [folder=/x]
//   openDocuments com.apple.Terminal [/x.command] args=[] activate=1 folder=/Users/ann
//   openURL warp://launch/x args=[] activate=1 (with a configuration) / openURL https://x
//   post keyDown 56 / post leftMouseDown (572,865) flags=0x20000 / dock activates 501
//   warp (720,450)                            moveWindowsToSpace [12, 13] 2
//   spawn /bin/x a b / spawnDetached /bin/sh -c … / terminate 20001
//   defaults set key "text" | true | 8 / defaults remove key      haptic levelChange
//   local keyDown swallowed | delivered (input to this program through its local monitors)
//
// Failure injection: failNext("name") makes the next matching call fail, failAlways("name")
// every one until clearFailures(). Names are an operation, or an operation and its attribute
// or scope: "copyAttribute", "copyAttribute:AXPosition", "setAttribute:AXSize",
// "performAction:AXRaise", "windowNumber", "createObserver", "addNotification",
// "copyWindowList", "copyWindowList:onScreenOnly", "copyWindowList:allWindows", "activate",
// "hide", "unhide", "openApplication", "openDocuments", "openURL", "addGlobalMonitor",
// "addLocalMonitor", "makeKeyEvent", "makeMouseEvent", "spawn", "spawnDetached",
// "foreignBool:<domain>". A failed read reads as no value, a failed write or action answers
// false, a failed open completes with an error.

#include "port/Desktop.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantory {

struct SimWindowSpec {
    std::optional<std::string> title{};
    // Top-left space.
    Rect frame{};
    std::string role = "AXWindow";
    // Empty: the window has no subrole.
    std::string subrole = "AXStandardWindow";
    bool minimized = false;
    bool fullScreen = false;
    // 0: the Space that is active when the window is made.
    SpaceID space = 0;
    // Shown on every Space (the Dock, the desktop).
    bool onAllSpaces = false;
    int layer = 0;
    std::optional<double> alpha = 1.0;
    std::optional<int> backingStoreType = 2;
    // Size writes are clamped up to it.
    std::optional<Size> minimumSize{};
    // Position writes succeed but leave the window where it is.
    bool ignoresMoves = false;
    // Windows the accessibility tree of their application does not return.
    bool hiddenFromAccessibility = false;
    // The desktop background and its icons: never in the window list.
    bool isDesktopElement = false;
};

struct SimWindow : SimWindowSpec {
    std::uint32_t number = 0;
    Pid owner = 0;
};

struct SimAppSpec {
    std::optional<std::string> bundleID{};
    std::optional<std::string> name{};
    ActivationPolicy policy = ActivationPolicy::regular;
    std::optional<std::string> bundlePath{};
    bool hidden = false;
};

// What reached an application through an open.
struct SimOpenRequest {
    std::vector<std::string> documents;
    std::vector<std::string> arguments;
    std::optional<std::string> url;
    // The open started this instance (false: it went to one that was running).
    bool launched = false;
};

class SimulatedDesktop;
using SimOpenHandler = std::function<void(SimulatedDesktop&, Pid, const SimOpenRequest&)>;

// An installed application that opens can start.
struct SimInstalledApp {
    SimAppSpec app;
    std::optional<std::string> executablePath;
    // Virtual time from the open until the new instance exists and the open completes.
    Seconds launchDelay{0.5};
    // Made when an instance starts, before the open completes.
    std::vector<SimWindowSpec> windowsAtLaunch;
    // Runs when an open reaches an instance (new or running), before the open completes.
    SimOpenHandler onOpen;
};

struct SimProcessScript {
    int exitCode = 0;
    // nullopt: runs until terminated.
    std::optional<Seconds> runTime = Seconds{0};
};

struct SimSpawnRecord {
    std::string executable;
    std::vector<std::string> arguments;
    SpawnOptions options;
    bool detached = false;
    bool started = false;
};

class SimulatedDesktop final : public Accessibility,
                               public WindowList,
                               public Spaces,
                               public Applications,
                               public Workspace,
                               public Screens,
                               public Input,
                               public Processes,
                               public Settings,
                               public Haptics {
public:
    explicit SimulatedDesktop(Scheduler& scheduler);
    ~SimulatedDesktop() override;
    SimulatedDesktop(const SimulatedDesktop&) = delete;
    SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

    Desktop ports();
    Scheduler& scheduler() { return scheduler_; }

    // ---- Event log and failure injection
    const std::vector<std::string>& eventLog() const { return log_; }
    // The entries that start with prefix, in order.
    std::vector<std::string> eventLog(std::string_view prefix) const;
    void clearEventLog() { log_.clear(); }
    void failNext(std::string operation, int times = 1);
    void failAlways(std::string operation);
    void clearFailures() { failures_.clear(); }

    // ---- Screens and pointer (bottom-left space)
    void addScreen(Screen screen);
    void setScreens(std::vector<Screen> screens);
    // nullopt: no main screen. Without a call, the first screen is the main one.
    void setMainScreenIndex(std::optional<std::size_t> index);
    void setPointerLocation(Point bottomLeft) { pointer_ = bottomLeft; }
    void setPressedMouseButtons(std::uint32_t mask) { pressedButtons_ = mask; }

    // ---- Applications
    Pid addApplication(SimAppSpec spec);
    // The application quits: it and its windows are gone.
    void removeApplication(Pid pid);
    void setOwnPid(Pid pid) { ownPid_ = pid; }
    // The user brings the application forward: it becomes frontmost and unhidden, and the
    // activation notification goes out.
    void setFrontmost(std::optional<Pid> pid);
    void setFocusedWindow(Pid pid, std::optional<std::uint32_t> number);
    void setMainWindow(Pid pid, std::optional<std::uint32_t> number);
    void installApplication(SimInstalledApp app);
    // An installed application, to change how it launches; nullptr when none has that
    // bundle identifier.
    SimInstalledApp* installedApplication(std::string_view bundleID);
    // URLs with that scheme open with the application of that bundle identifier.
    void setURLHandler(std::string scheme, std::string bundleID);
    // The application's own state, or nullptr when it does not run.
    const SimAppSpec* application(Pid pid) const;
    bool enhancedUserInterface(Pid pid) const;
    void setEnhancedUserInterface(Pid pid, bool on);

    // ---- Windows (top-left space)
    // The new window is in front of all others.
    std::uint32_t addWindow(Pid owner, SimWindowSpec spec);
    void removeWindow(std::uint32_t number);
    // Direct access for arranging and checking state; nullptr when there is no such window.
    SimWindow* window(std::uint32_t number);
    // Window numbers front to back.
    const std::vector<std::uint32_t>& zOrder() const { return zOrder_; }
    // The user moves or resizes a window: its frame changes (minimum size applied) and the
    // observers of its application hear of it.
    void userSetFrame(std::uint32_t number, Rect frame);
    AXElement windowElement(std::uint32_t number) const;

    // ---- Accessibility tree beyond applications and windows
    void setTrusted(bool trusted) { trusted_ = trusted; }
    // As on X11: trust holds for the whole run, so polling it finds nothing.
    void setTrustFixed(bool fixed) { trustFixed_ = fixed; }
    // A new element with no attributes (a list, a tile, …).
    AXElement makeElement();
    // Makes a read of that attribute answer value (nullopt: no value), on any element; this
    // wins over what the desktop would answer, so a test can make "AXWindows" a Boolean.
    void setAttributeOverride(const AXElement& element, std::string name,
                              std::optional<AXValue> value);
    void clearAttributeOverride(const AXElement& element, std::string_view name);

    // ---- The Dock: an application "com.apple.dock" whose "AXChildren" is one list element
    // holding the tiles. A Shift-click posted at a tile's centre activates and unhides the
    // running application whose bundle location or name the tile names.
    Pid addDock();
    AXElement addDockTile(std::optional<std::string> url, std::optional<std::string> title,
                          Rect frame);
    std::optional<Pid> dockPid() const { return dockPid_; }

    // ---- Spaces
    void setSpacesAvailable(bool available) { spacesAvailable_ = available; }
    // The user switches Space: the notification goes out.
    void setActiveSpace(SpaceID space);
    SpaceID currentSpace() const { return activeSpace_; }

    // ---- Input: events the user makes. Mouse buttons update the pressed buttons; events for
    // other applications go to the global monitors, events for this program through the local
    // ones.
    void simulateInput(const InputEvent& event, bool toOwnApplication = false);

    // ---- Processes
    // An executable that spawn can start, and how its child behaves; others fail to start.
    void scriptExecutable(std::string path, SimProcessScript script);
    const std::vector<SimSpawnRecord>& spawnRecords() const { return spawns_; }

    // ---- Settings
    void setForeignBool(std::string domain, std::string key, std::optional<bool> value);
    void setSettingValue(std::string key, std::optional<SettingValue> value);

    // ---- Accessibility
    bool isProcessTrusted() override;
    bool trustCanChange() override { return !trustFixed_; }
    bool requestTrust(bool prompt) override;
    AXElement applicationElement(Pid pid) override;
    std::optional<AXValue> copyAttribute(const AXElement& element,
                                         std::string_view attribute) override;
    bool setAttribute(const AXElement& element, std::string_view attribute,
                      const AXValue& value) override;
    bool performAction(const AXElement& element, std::string_view action) override;
    std::uint32_t windowNumber(const AXElement& element) override;
    std::unique_ptr<AXObserver> createObserver(Pid pid, AXNotificationHandler handler) override;

    // ---- Window list
    std::optional<std::vector<WindowInfo>> copyWindowList(WindowListScope scope) override;

    // ---- Spaces
    bool spacesAvailable() override { return spacesAvailable_; }
    SpaceID activeSpace() override { return spacesAvailable_ ? activeSpace_ : 0; }
    void moveWindowsToSpace(const std::vector<std::uint32_t>& windowNumbers,
                            SpaceID space) override;

    // ---- Applications
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override;
    Pid ownPid() override { return ownPid_; }
    std::optional<std::string> ownBundleID() override;
    std::optional<std::string> ownBundlePath() override;
    bool activate(Pid pid) override;
    bool hide(Pid pid) override;
    bool unhide(Pid pid) override;
    bool activateWindow(std::uint32_t windowNumber) override;

    // ---- Workspace
    std::optional<std::string> applicationPath(std::string_view bundleID) override;
    std::optional<std::string> executablePath(std::string_view applicationPath) override;
    void openApplication(const std::string& applicationPath, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    void openDocuments(const std::vector<std::string>& documentPaths,
                       const std::string& applicationPath, const OpenConfiguration& configuration,
                       OpenCompletion completion) override;
    void openURLWithConfiguration(const std::string& url, const OpenConfiguration& configuration,
                                  OpenCompletion completion) override;
    bool openURL(const std::string& url) override;
    Subscription observeApplicationActivated(
        std::function<void(std::optional<RunningApplication>)> handler) override;
    Subscription observeActiveSpaceChanged(std::function<void()> handler) override;

    // ---- Screens
    std::vector<Screen> screens() override { return screens_; }
    std::optional<Screen> mainScreen() override;
    Point pointerLocation() override { return pointer_; }
    std::uint32_t pressedMouseButtons() override { return pressedButtons_; }
    void warpPointer(Point topLeft) override;

    // ---- Input
    std::optional<Subscription> addGlobalMonitor(InputEventMask mask,
                                                 GlobalMonitorHandler handler) override;
    std::optional<Subscription> addLocalMonitor(InputEventMask mask,
                                                LocalMonitorHandler handler) override;
    std::optional<InputEvent> makeKeyEvent(std::uint16_t keyCode, bool keyDown) override;
    std::optional<InputEvent> makeMouseEvent(InputEventType type, Point topLeft,
                                             MouseButton button) override;
    void postEvent(const InputEvent& event) override;

    // ---- Processes
    std::optional<Pid> spawn(const std::string& executable,
                             const std::vector<std::string>& arguments,
                             SpawnOptions options) override;
    bool spawnDetached(const std::string& executable, const std::vector<std::string>& arguments,
                       SpawnOptions options) override;
    std::optional<ExitStatus> waitForExit(Pid pid, Seconds timeout) override;
    void terminate(Pid pid) override;

    // ---- Settings
    std::optional<SettingValue> value(std::string_view key) override;
    void setString(std::string_view key, std::string_view value) override;
    void setBool(std::string_view key, bool value) override;
    void setNumber(std::string_view key, double value) override;
    void remove(std::string_view key) override;
    std::optional<bool> foreignBool(std::string_view domain, std::string_view key) override;

    // ---- Haptics
    void perform(HapticPattern pattern) override;

    // Shared with the observer and subscription objects this desktop hands out.
    struct Registry;

private:
    struct App {
        Pid pid = 0;
        SimAppSpec spec;
        bool enhancedUserInterface = false;
        std::optional<std::uint32_t> focusedWindow;
        std::optional<std::uint32_t> mainWindow;
    };
    struct Child {
        SimProcessScript script;
        MonotonicTime startedAt;
        std::optional<ExitStatus> terminatedWith;
    };
    using AttributeMap = std::map<std::string, std::optional<AXValue>, std::less<>>;

    void record(std::string entry) { log_.push_back(std::move(entry)); }
    // Consumes one injected failure of the first name that has one.
    bool shouldFail(std::initializer_list<std::string_view> names);
    // Runs fn on the main queue unless this desktop is gone by then.
    void postGuarded(std::function<void()> fn);
    std::string describe(const AXElement& element) const;

    App* findApp(Pid pid);
    const App* findApp(Pid pid) const;
    RunningApplication snapshot(const App& app) const;
    void activateInternally(Pid pid);
    void postActivation(Pid pid);

    bool onActiveSpace(const SimWindow& window) const {
        return window.onAllSpaces || window.space == activeSpace_;
    }
    // Windows of an application in front-to-back order that its accessibility tree returns.
    std::vector<AXElement> accessibleWindows(Pid pid) const;
    std::optional<AXElement> focusedOrMainWindow(const App& app, bool focused) const;
    std::optional<AXValue> readApplicationAttribute(const App& app, std::string_view name);
    std::optional<AXValue> readWindowAttribute(const SimWindow& window, std::string_view name);
    bool writeWindowAttribute(SimWindow& window, std::string_view name, const AXValue& value);
    // Tells the observers of the window's application; old is the frame before the change.
    void announceFrameChange(const SimWindow& window, const Rect& old);
    void raise(std::uint32_t number);

    void open(const std::string& applicationPath, const char* operation, SimOpenRequest request,
              const OpenConfiguration& configuration, OpenCompletion completion);
    const SimInstalledApp* installedAt(std::string_view path) const;
    Pid launch(const SimInstalledApp& installed);
    std::string urlScheme(const std::string& url) const;

    void clickDockAt(Point topLeft);

    Scheduler& scheduler_;
    std::shared_ptr<Registry> registry_;
    std::vector<std::string> log_;
    std::map<std::string, int, std::less<>> failures_;

    std::vector<Screen> screens_;
    std::optional<std::size_t> mainScreenIndex_ = 0;
    Point pointer_;
    std::uint32_t pressedButtons_ = 0;

    std::vector<App> apps_;
    std::optional<Pid> frontmost_;
    Pid ownPid_ = 0;
    Pid nextPid_ = 501;
    std::vector<SimInstalledApp> installed_;
    std::map<std::string, std::string, std::less<>> urlHandlers_;

    std::map<std::uint32_t, SimWindow> windows_;
    std::vector<std::uint32_t> zOrder_;
    std::uint32_t nextWindowNumber_ = 11;

    bool trusted_ = true;
    bool trustFixed_ = false;
    std::uint64_t nextNode_ = 1;
    std::unordered_map<AXElement, AttributeMap> overrides_;

    std::optional<Pid> dockPid_;
    AXElement dockList_;
    std::vector<AXElement> dockTiles_;
    std::optional<Point> shiftedMouseDownAt_;
    bool shiftKeyDown_ = false;

    bool spacesAvailable_ = true;
    SpaceID activeSpace_ = 1;

    std::map<std::string, SimProcessScript, std::less<>> executables_;
    std::vector<SimSpawnRecord> spawns_;
    std::map<Pid, Child> children_;
    Pid nextChildPid_ = 20001;

    std::map<std::string, SettingValue, std::less<>> settings_;
    std::map<std::pair<std::string, std::string>, bool> foreignBools_;
};

} // namespace vantory
