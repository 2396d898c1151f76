#pragma once

// Everything the program knows about and does to other applications' windows: finding, ranking,
// measuring and moving them through the accessibility port; screens, usable areas, Spaces and the
// Dock; the observers that follow the frontmost application; sticky groups; the live-window list,
// capture, rescue and the Focus Dim cut-outs; the display swap. One instance, main thread only.
//
// Window frames, usable frames and cut-outs are in the top-left space; screen frames and the
// pointer in the bottom-left space.

#include "app/VantoryStore.h"
#include "app/WorkspaceApply.h"
#include "core/Geometry.h"
#include "core/StickyGroupStateMachine.h"
#include "core/Uuid.h"
#include "core/WorkspaceModel.h"
#include "port/Desktop.h"
#include "port/Task.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

// A window of another application that the window server shows on a screen.
struct OnScreenWindow {
    Pid pid = 0;
    std::uint32_t windowID = 0;
    AXElement element;
    Rect frame;
    friend bool operator==(const OnScreenWindow&, const OnScreenWindow&) = default;
};

// The group the latest apply placed on a display, and the windows that stood for its slots.
struct DisplayWorkspace {
    WorkspaceGroup group;
    std::vector<StickySlotBinding> bindings;
};

struct DisplacedGroupMove {
    WindowNumberSet moved;
    // The group moved as a whole; none when loose windows (or nothing) moved.
    std::optional<std::string> groupName;
};

class TerminalLauncher;
class BrowserLauncher;

// What the workspace apply needs beyond the desktop: the session launchers (none: sessions and
// the fallback launches of terminals and browsers find nothing) and the user's home folder.
struct ApplyServices {
    TerminalLauncher* terminalLauncher = nullptr;
    BrowserLauncher* browserLauncher = nullptr;
    std::string homeDirectory;
};

class WindowEngine {
public:
    WindowEngine(VantoryStore& store, Desktop desktop, ApplyServices applyServices = {});
    ~WindowEngine();
    WindowEngine(const WindowEngine&) = delete;
    WindowEngine& operator=(const WindowEngine&) = delete;

    // ---- Lifecycle and observers
    void start();
    // Cancels the apply and every pending re-tile and removes all observers: after it returns
    // nothing the engine started moves a window or writes the store.
    void stop();
    void observeResizes(const RunningApplication& application);
    void stopObservingResizes();
    void handleAppActivated(const std::optional<RunningApplication>& application);
    void handleActiveSpaceChanged();
    void handleMouseUp();
    void handleWindowNotification(bool isResize, const AXElement& element);
    // The process whose windows are observed; 0 when none.
    Pid observedPID() const { return observedPID_; }

    // ---- Windows
    std::optional<Rect> frame(const AXElement& window);
    // false when the read fails or the value is not a Boolean.
    bool boolAttribute(std::string_view attribute, const AXElement& element);
    std::optional<AXElement> focusedWindow(Pid pid);
    // Only the application's window list is searched; number 0 finds nothing.
    std::optional<AXElement> window(Pid pid, std::uint32_t windowID);
    // Size, position, size again, with the enhanced interface switched off around the writes.
    void setFrame(const AXElement& window, Pid pid, const Rect& frame);
    // The window of an application to act on when no window number is known.
    std::optional<AXElement> bestWindow(Pid pid, std::string_view bundleID,
                                        const std::optional<std::string>& preferredTitle,
                                        const std::optional<Rect>& preferredScreen,
                                        const WindowNumberSet& excluded,
                                        const ElementSet& excludedElements = {});
    static std::vector<Pid> processIdentifiers(const std::vector<RunningApplication>& apps);

    // ---- Screens, Spaces and the Dock
    using NameSet = std::set<std::string, std::less<>>;
    // System surfaces and this program's own bundles: never listed, counted, moved or minimised.
    // Made on first use.
    const NameSet& excludedBundleIDs();
    // Applications that draw their own dock along the bottom of a screen, by window-list owner.
    static const NameSet& dockReplacementOwnerNames();

    std::optional<Screen> screenUnderMouse();
    Rect usableFrame(const Screen& screen, const Screen& primary);
    std::optional<Screen> screenOfFrontWindow();
    std::optional<Screen> screen(const Rect& windowFrame, double primaryMaxY);
    static std::uint32_t displayID(const Screen& screen);
    bool moveWindowToActiveSpace(std::uint32_t windowID);
    std::vector<OnScreenWindow> windows(const Rect& on, const WindowNumberSet& excluding,
                                        Pid exceptPID);
    // Shift-clicks the application's Dock tile and puts the pointer back; true when posted.
    bool clickDockItem(const RunningApplication& application);
    void minimizeOtherAppsWindows(const WindowNumberSet& keep, Pid skipPID, const Rect& on);
    void minimizeExtraWindows(Pid pid, std::string_view bundleID, const WindowNumberSet& keep,
                              const Rect& on);

    // ---- Sticky groups
    // The mouse-up half of a user resize: re-tiles the sticky group 0.07 s later.
    void finishUserResize();

    // ---- Live windows, capture, rescue, Focus Dim
    void refreshLiveWindows();
    std::optional<WorkspaceGroup> captureCurrentLayout();
    void rescueFrontWindow();
    // Relative to the top-left corner of area, or of the screen when there is none.
    std::vector<Rect> focusCutouts(const Screen& screen, const std::optional<Rect>& area);

    // ---- Display swap
    std::optional<Screen> swapPartnerScreen(const Uuid& groupID, const Screen& target,
                                            const Screen& primary,
                                            const std::vector<Rect>& preApplyFrames);
    DisplacedGroupMove moveDisplacedGroup(std::uint32_t targetID, std::uint32_t partnerID,
                                          const Uuid& groupID, const WindowNumberSet& claimed,
                                          const Rect& targetFrame, const Rect& targetUsable,
                                          const Rect& partnerUsable, double partnerPixelsPerPoint);

    // ---- Workspace apply
    // Resolves the group's frames on the screen (none: the one under the pointer) and starts the
    // run, cancelling the one before; returns at once. The completion runs once, at the end of a
    // run that was not cancelled.
    void applyGroup(const WorkspaceGroup& group, std::optional<Screen> screen, bool relaunch,
                    ApplyCompletion completion = {});

    // Applications and processes.
    static std::vector<RunningApplication>
    activationPolicyRegular(const std::vector<RunningApplication>& apps);
    static std::vector<RunningApplication>
    activationPolicyOther(const std::vector<RunningApplication>& apps);
    // Regular instances first, then the others, each in the system's order.
    std::vector<Pid> sessionPids(std::string_view bundleID);
    // firstPID, then the bundle's other regular instances.
    std::vector<Pid> pids(std::string_view bundleID, Pid firstPID);
    // The instance with a window, launching the application (not waiting for a window) when
    // none runs; none when it is not installed or does not start.
    Task<std::optional<RunningApplication>> runningOrLaunchedApp(std::string bundleID,
                                                                 bool activates);
    // The largest window of the process in the full window list (other Spaces included).
    std::optional<std::uint32_t> offSpaceWindowID(Pid pid, const WindowNumberSet& skip,
                                                  const Rect& screenFrame);
    // Asks the application for a window: the home folder for the file manager, a reopen for
    // others. Returns when the request is done, not when a window shows.
    Task<void> requestNewWindow(RunningApplication application, std::string bundleID,
                                bool activates);

    // Sessions: signatures, recovery and the waits for new windows.
    static std::string terminalSessionSignature(const LayoutSlot& slot);
    static std::string browserSessionSignature(const LayoutSlot& slot);
    static std::optional<std::string> titleHint(const LayoutSlot& slot);
    // Where a terminal slot's session opens: in its own terminal, or, when that terminal cannot
    // be given a folder and a command, in the system terminal, with the note that says so.
    struct TerminalSessionTarget {
        LayoutSlot slot;
        std::optional<std::string> note;
    };
    static TerminalSessionTarget terminalSessionTarget(const LayoutSlot& slot);
    // Adds the note once.
    static void addNote(ApplyRunState& state, std::string note);
    // The window by number among the processes' windows, else pulled from another Space.
    Task<std::optional<std::pair<Pid, AXElement>>>
    recoverSessionWindow(std::uint32_t windowID, std::vector<Pid> pids, Rect screenFrame);
    bool canMoveToActiveSpace(std::uint32_t windowID, Pid pid, const Rect& screenFrame);
    // A normal window of the process whose title contains the fragment.
    std::optional<AXElement> window(Pid pid, std::string_view titleContaining,
                                    const WindowNumberSet& excluding,
                                    const ElementSet& excludedElements = {});
    WindowNumberSet windowIDs(std::string_view bundleID);
    Task<std::optional<TerminalSessionWindow>>
    waitForNewWindow(std::string bundleID, std::string title, WindowNumberSet excluding,
                     bool preferTitleMatch, ElementSet excludedElements = {});
    Task<std::optional<BrowserSessionWindow>>
    waitForNewBrowserWindow(std::string bundleID, WindowNumberSet excludedWindowIDs,
                            WindowNumberSet fallbackExcludedWindowIDs, bool requestedNewWindow,
                            bool coldStart, ElementSet excludedElements = {});

    // ---- Outputs
    // Raised whenever the front window or the sticky windows may have moved.
    std::function<void()> onFocusCutoutsChanged = [] {};

    // ---- State shared with the workspace apply
    VantoryStore& store;
    StickyGroupStateMachine stickyState;
    // The screen of the latest apply; the sticky re-tile resolves its frames there.
    std::optional<Screen> activeDisplayScreen;
    std::optional<TaskHandle> activeApplyTask;
    std::map<std::uint32_t, DisplayWorkspace> displayWorkspaces;
    std::map<Uuid, std::uint32_t> slotSessionWindowIDs;
    std::map<Uuid, std::string> slotSessionSignatures;

private:
    // A slot path's answer: a window for the slot, nothing (the slot is missing), or the run
    // was cancelled.
    struct SlotOutcome {
        std::optional<std::pair<Pid, AXElement>> window;
        bool cancelled = false;
        static SlotOutcome chosen(Pid pid, AXElement element) { return {{{pid, element}}, false}; }
        static SlotOutcome missing() { return {}; }
        static SlotOutcome stop() { return {std::nullopt, true}; }
    };

    void assertMainThread() const;
    Task<void> runApply(ApplyRunState state);
    // false when the run was cancelled.
    Task<bool> walkSlots(ApplyRunState& state);
    Task<bool> prepareWindow(ApplyRunState& state, std::size_t slotIndex, Pid pid,
                             AXElement window);
    Task<SlotOutcome> terminalSlot(ApplyRunState& state, const LayoutSlot& slot, bool activates);
    Task<SlotOutcome> browserSlot(ApplyRunState& state, const LayoutSlot& slot, bool activates);
    Task<SlotOutcome> plainSlot(ApplyRunState& state, const LayoutSlot& slot, bool activates);
    Task<SlotOutcome> launchFallback(ApplyRunState& state, const LayoutSlot& slot,
                                     const RunningApplication& instance, bool activates);
    // Stages after the walk; false when the run was cancelled.
    Task<bool> finishApply(ApplyRunState& state);
    void swapDisplays(ApplyRunState& state);
    Task<bool> placeWindows(ApplyRunState& state);
    Task<bool> hideOtherWindows(ApplyRunState& state);
    Task<bool> verifyPlacement(ApplyRunState& state);
    void recordApply(ApplyRunState& state);
    void raisePlacedWindows(const ApplyRunState& state);
    bool isClaimed(const ApplyRunState& state, const AXElement& element);

    std::optional<std::string> bundleIDOf(Pid pid);
    // Bound window by number, else the best window of its application.
    std::optional<AXElement> boundWindow(const StickySlotBinding& binding,
                                         const std::optional<Rect>& preferredScreen);
    void raiseStickyGroup(const RunningApplication& application);
    // By value: the coroutine frame keeps its own copies across the pause.
    Task<void> retileStickyGroup(AXElement element, Screen screen, Screen primary);
    // The live-window entries of the window list, front to back, at most limit of them.
    std::vector<LiveWindowItem> scanLiveWindows(std::size_t limit);

    Desktop desktop_;
    std::optional<Subscription> appActivationObserver_;
    std::optional<Subscription> spaceChangeObserver_;
    std::optional<Subscription> mouseUpMonitor_;
    std::unique_ptr<AXObserver> axObserver_;
    Pid observedPID_ = 0;
    std::optional<AXElement> resizedWindowElement_;
    TaskScope retileTasks_;
    // The apply runs; stopping the engine ends them where they wait.
    TaskScope applyTasks_;
    std::optional<bool> spacesAvailable_;
    std::optional<NameSet> excludedBundleIDs_;
    ApplyServices applyServices_;
};

} // namespace vantory
