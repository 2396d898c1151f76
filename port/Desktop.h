#pragma once

// Every desktop service in one object, so that a component takes a single argument.

#include "port/Accessibility.h"
#include "port/Applications.h"
#include "port/Haptics.h"
#include "port/Input.h"
#include "port/Processes.h"
#include "port/Scheduler.h"
#include "port/Screens.h"
#include "port/Settings.h"
#include "port/Spaces.h"
#include "port/WindowList.h"
#include "port/Workspace.h"

namespace vantory {

struct Desktop {
    Scheduler& scheduler;
    Accessibility& accessibility;
    WindowList& windowList;
    Spaces& spaces;
    Applications& applications;
    Workspace& workspace;
    Screens& screens;
    Input& input;
    Processes& processes;
    Settings& settings;
    Haptics& haptics;
};

} // namespace vantory
