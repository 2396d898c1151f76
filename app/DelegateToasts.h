#pragma once

// The toasts the delegate builds itself: the result of an apply, a captured layout and the
// Layout Reset. Pure functions, so every row of the apply summary is tested apart from the engines.

#include "app/StoreValues.h"
#include "app/WorkspaceApply.h"
#include "core/WorkspaceModel.h"

namespace vantory {

// The toast shown when an apply completes. `group` is the group that was passed to the apply,
// not the repaired copy the engine worked on.
ActionToastPayload applyReportToast(const WorkspaceApplyReport& report,
                                    const WorkspaceGroup& group);

// The toast shown when the current layout was captured into `group`.
ActionToastPayload captureToast(const WorkspaceGroup& group);

// The toast shown when the workspaces could not be saved (or the file could not be read).
ActionToastPayload saveFailedToast(const WorkspaceSaveState& state);

// The toast shown after the front window was rescued and Focus Dim switched off.
ActionToastPayload layoutResetToast();

} // namespace vantory
