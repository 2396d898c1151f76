#pragma once

// The desktop services this backend provides, made together on one X connection, for the
// program's composition root. Input, haptics and the Qt-made services come from elsewhere.

#include "linux/ApplicationIndex.h"
#include "linux/JsonSettings.h"
#include "linux/LinuxApplications.h"
#include "linux/LinuxBrowserDataFolders.h"
#include "linux/LinuxFolderBookmarks.h"
#include "linux/LinuxWorkspace.h"
#include "linux/PosixProcesses.h"
#include "linux/X11Accessibility.h"
#include "linux/X11Context.h"
#include "linux/X11Screens.h"
#include "linux/X11Spaces.h"
#include "linux/X11WindowList.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vantory {

struct LinuxDesktopServices {
    // None when the display cannot be opened (empty name: $DISPLAY). X events reach the services
    // when the caller runs context.pump() as the connection's descriptor becomes readable, or
    // through context.startPolling().
    static std::unique_ptr<LinuxDesktopServices> open(const std::string& displayName,
                                                      Scheduler& scheduler);

    // The settings file defaults to the user's; tests hand in one of their own.
    explicit LinuxDesktopServices(std::unique_ptr<x11::X11Connection> connection,
                                  Scheduler& scheduler,
                                  std::filesystem::path settingsFile = JsonSettings::defaultFile())
        : applicationIndex(ApplicationIndex::system(scheduler)),
          context(std::move(connection), scheduler, applicationIndex), accessibility(context),
          windowList(context), spaces(context), screens(context), applications(context),
          workspace(context, applications, processes), settings(std::move(settingsFile)),
          browserDataFolders(LinuxBrowserDataFolders::defaultConfigFolder()) {}

    PosixProcesses processes;
    // Shared by everything that looks up installed applications.
    std::shared_ptr<ApplicationIndex> applicationIndex;
    X11Context context;
    X11Accessibility accessibility;
    X11WindowList windowList;
    X11Spaces spaces;
    X11Screens screens;
    LinuxApplications applications;
    LinuxWorkspace workspace;
    JsonSettings settings;
    LinuxBrowserDataFolders browserDataFolders;
    LinuxFolderBookmarks folderBookmarks;
};

} // namespace vantory
