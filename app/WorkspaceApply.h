#pragma once

// The values of one workspace apply: what it was asked, what it found on the way (the state of
// the run) and what it reports at the end.

#include "core/Geometry.h"
#include "core/LayoutResolver.h"
#include "core/StickyGroupStateMachine.h"
#include "core/Uuid.h"
#include "core/WorkspaceModel.h"
#include "port/Accessibility.h"
#include "port/Screens.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace vantory {

using WindowNumberSet = std::set<std::uint32_t>;
// Windows told apart by identity, for windows whose number cannot be read.
using ElementSet = std::unordered_set<AXElement>;

struct WorkspaceApplyReport {
    std::string groupName;
    std::int64_t tiledCount = 0;
    // Slots of the applied group, skipped ones included.
    std::int64_t totalCount = 0;
    // One entry per slot that got no window, in slot order.
    std::vector<std::string> missingApps;
    std::int64_t launchedTerminalCount = 0;
    std::int64_t reusedTerminalCount = 0;
    std::int64_t launchedBrowserCount = 0;
    std::int64_t reusedBrowserCount = 0;
    bool didSwapDisplays = false;
    // The workspace moved to the other display as a whole.
    std::optional<std::string> swappedGroupName;
    // What the user should know of how the apply went, one plain sentence each, no repeats.
    std::vector<std::string> notes;
};

using ApplyCompletion = std::function<void(const WorkspaceApplyReport&)>;

// One window chosen for a slot; placed after the walk over all slots.
struct PlacedWindow {
    int slotIndex = 0;
    Pid pid = 0;
    // The slot's, not read from the process.
    std::string bundleID;
    // 0 when it could not be read.
    std::uint32_t windowID = 0;
    AXElement element;
    // Top-left space.
    Rect targetFrame;
};

// The window a wait for a new terminal window found.
struct TerminalSessionWindow {
    Pid pid = 0;
    // 0 only for a window found by title whose number could not be read.
    std::uint32_t windowID = 0;
    AXElement element;
};

// The window a wait for a new browser window found.
struct BrowserSessionWindow {
    Pid pid = 0;
    std::uint32_t windowID = 0;
    AXElement element;
    // false: the browser's focused or main window, taken when no new window was asked for.
    bool isNewWindow = false;
};

// Everything one apply run owns; nothing of it is shared with another run. Frames are in the
// top-left space, except targetScreen's own.
struct ApplyRunState {
    // The repaired copy; the caller's group may change while the run pauses.
    WorkspaceGroup group;
    bool relaunch = false;
    bool stageManagerEnabled = false;
    Screen targetScreen;
    std::uint32_t targetDisplayID = 0;
    Rect targetScreenFrame;
    Rect targetUsableFrame;
    Screen primaryScreen;
    FrameMap targetFrames;

    // Windows taken by earlier slots: by number, and by identity for those without one.
    WindowNumberSet claimedWindowIDs;
    ElementSet claimedElements;
    std::vector<std::string> missingApps;
    std::vector<Rect> preApplyFrames;
    std::vector<StickySlotBinding> newBindings;
    std::vector<PlacedWindow> placedWindows;
    // Some chosen window was un-minimised or left full screen: the desktop needs a moment.
    bool didUnminimize = false;
    std::set<std::string, std::less<>> usedBrowserKeys;
    // The window that stood for each slot when this group was last applied on another display.
    std::map<Uuid, StickySlotBinding> otherDisplayBindings;

    std::int64_t launchedTerminalCount = 0;
    std::int64_t reusedTerminalCount = 0;
    std::int64_t launchedBrowserCount = 0;
    std::int64_t reusedBrowserCount = 0;
    std::vector<std::string> notes;

    // Written by the display swap.
    WindowNumberSet movedWindowIDs;
    std::optional<std::string> swappedGroupName;
    bool swapMovedTargetWorkspace = false;

    ApplyCompletion completion;
};

} // namespace vantory
