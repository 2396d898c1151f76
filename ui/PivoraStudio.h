#pragma once

// The whole Studio as the program shows it: the root view with its sidebar and Trigger tab, and
// the workspace editor on its Workspaces tab, on the program's ports.

#include "app/BrowserLauncher.h"
#include "app/VantoryStore.h"
#include "port/Applications.h"
#include "port/FolderChooser.h"
#include "port/InstalledApplications.h"
#include "port/Scheduler.h"
#include "ui/KitViews.h"
#include "ui/StudioWindow.h"

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace vantory {

struct PivoraStudioPorts {
    Applications& applications;
    InstalledApplications& installed;
    Scheduler& scheduler;
    FolderChooser& folderChooser;
    // Lists a browser's profiles; none offers no profiles.
    BrowserLauncher* browserLauncher = nullptr;
    AppIconSource icons;
    // The terminal new AI Quad workspaces use (bundle identifier, name).
    std::function<std::pair<std::string, std::string>()> preferredTerminal;
    std::filesystem::path home;
    // Given, the Studio is built in parts over a few turns of this scheduler's queue (the
    // program's own, so its start never waits on the whole window).
    Scheduler* stagedBuild = nullptr;
};

// The Studio window's content hook. Everything it refers to must outlive the window.
StudioWindow::ContentFactory pivoraStudioContent(VantoryStore& store, PivoraStudioPorts ports);

} // namespace vantory
