#pragma once

// Every request the menu panel can make. The panel never calls an engine: the application
// delegate fills one of these at launch and hands it to the panel's controller.

#include "core/WorkspaceModel.h"

#include <functional>

namespace vantory {

struct MenuBarPanelActions {
    std::function<void()> showWorkspacesWheel;
    std::function<void()> showTacticalWheel;
    std::function<void(const WorkspaceGroup&)> applyGroup;
    std::function<void()> toggleMeetingShield;
    std::function<void()> toggleFocusDim;
    std::function<void()> newGlassPin;
    std::function<void()> captureGroup;
    std::function<void()> openStudio;
    std::function<void()> openAccessibility;
    std::function<void()> relaunch;
    std::function<void()> openStageManagerSettings;
    std::function<void()> quit;
};

} // namespace vantory
