// Pivora's entry: the X11 and Qt side of every port, the application delegate, and one Qt event
// loop that drives everything (the X connection's descriptor is watched, never polled).

#include "app/VantoryAppDelegate.h"
#include "linux/FreedesktopFileReveal.h"
#include "linux/InotifyAgentFolderWatch.h"
#include "linux/LibzipArchiver.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/LinuxFileTree.h"
#include "linux/LinuxInstalledApplications.h"
#include "linux/NoHaptics.h"
#include "linux/ProcProcessTable.h"
#include "linux/ProcStartTimes.h"
#include "linux/PulseAudioInput.h"
#include "linux/X11Input.h"
#include "linux/X11InstanceLock.h"
#include "ui/AppIconCache.h"
#include "ui/MenuBarPanelView.h"
#include "ui/OwnPointerMotion.h"
#include "ui/PivoraStudio.h"
#include "ui/QtFloatingPanel.h"
#include "ui/QtFolderChooser.h"
#include "ui/QtImageCodec.h"
#include "ui/QtMenuBarPanelWindow.h"
#include "ui/QtOpenPanel.h"
#include "ui/QtPasteboard.h"
#include "ui/QtRegionCapture.h"
#include "ui/QtSavePanel.h"
#include "ui/QtScheduler.h"
#include "ui/QtTacticalPanels.h"
#include "ui/QtTrayIcon.h"
#include "ui/QtWheelSurfaces.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace vantory;
namespace fs = std::filesystem;

// Qt's tray support keeps one D-Bus allocation for the life of the process; the leak checker of
// sanitised builds would otherwise fail every exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

fs::path folderFromEnvironment(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value && *value && fs::path(value).is_absolute()) return value;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / fallbackBelowHome;
}

void fail(const char* message) {
    std::fprintf(stderr, "Pivora: %s\n", message);
}

} // namespace

int main(int argc, char** argv) {
    // Qt would otherwise try another platform, or abort with a page of text.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        fail("no X11 display: set DISPLAY to the display Pivora should run on");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QApplication::setApplicationName("Pivora");
    // The agent lives in the tray: closing the Studio must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    QtScheduler scheduler;
    auto services = LinuxDesktopServices::open(display, scheduler);
    if (!services) {
        fail("cannot connect to the X11 display given by DISPLAY");
        return 1;
    }
    X11Context& context = services->context;

    // X events arrive as the descriptor becomes readable. A reply read during some other work
    // can pull events into the connection's queue without leaving the descriptor readable, so
    // the queue is drained once more each time the loop is about to sleep.
    QSocketNotifier notifier(context.x().fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&context] { context.pump(); });
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [&context] {
                         context.pump();
                         context.x().flush();
                     });

    X11Input input(context);
    OwnPointerMotion ownPointerMotion([&input] { input.noteOwnPointerMotion(); });
    X11InstanceLock instanceLock(context);
    NoHaptics haptics;
    PulseAudioInput audioInput;
    ProcStartTimes startTimes;
    ProcProcessTable processTable;
    QtImageCodec imageCodec;
    LibzipArchiver archiver;
    FreedesktopFileReveal fileReveal(scheduler);
    QtOpenPanel openPanel;
    InotifyAgentFolderWatch agentFolderWatch;
    LinuxFileTree agentFiles;
    QtFolderChooser folderChooser;
    QtFloatingPanels panels;
    QtTacticalPanels tacticalPanels(panels);
    QtCompositing compositing;
    QtRegionCapture regionCapture(scheduler);
    QtPasteboard pasteboard;
    QtSavePanel savePanel;
    LinuxInstalledApplications installed;
    AppIconCache iconCache(AppIconCache::themeLookup(installed));
    const AppIconSource icons = [&iconCache](const std::string& bundleID) {
        return iconCache.icon(bundleID);
    };

    const fs::path home = folderFromEnvironment("HOME", "");
    Desktop desktop{scheduler,
                    services->accessibility,
                    services->windowList,
                    services->spaces,
                    services->applications,
                    services->workspace,
                    services->screens,
                    input,
                    services->processes,
                    services->settings,
                    haptics};
    TacticalActionsServices tactical{scheduler,
                                     services->applications,
                                     services->workspace,
                                     haptics,
                                     audioInput,
                                     startTimes,
                                     imageCodec,
                                     archiver,
                                     fileReveal,
                                     openPanel,
                                     agentFolderWatch,
                                     agentFiles,
                                     home};
    tactical.processTable = &processTable;
    tactical.windowList = &services->windowList;
    VantoryAppDelegateEnvironment environment{
        desktop, input, instanceLock, std::move(tactical),
        TacticalOverlayServices{services->screens, tacticalPanels, compositing, regionCapture,
                                pasteboard, savePanel},
        services->browserDataFolders, folderChooser, services->folderBookmarks, home,
        folderFromEnvironment("XDG_DATA_HOME", ".local/share"),
        [&](WheelSurfaceParts parts) {
            auto surfaces = std::make_unique<QtWheelSurfaces>(
                parts.store, scheduler,
                pivoraStudioContent(parts.store,
                                    PivoraStudioPorts{services->applications, installed, scheduler,
                                                      folderChooser, &parts.browserLauncher, icons,
                                                      [&terminals = parts.terminalLauncher] {
                                                          return terminals.preferredTerminal();
                                                      },
                                                      home}));
            surfaces->setIconSource(icons);
            return surfaces;
        },
        [&panels, &icons](VantoryStore& store) {
            return std::make_unique<QtMenuBarPanelWindow>(store, panels, icons);
        },
        [] { return std::make_unique<QtTrayIcon>(QtTrayIcon::symbolIcon("scope"), "Pivora"); },
        // exit, not quit: quit first asks every window to close, and the Studio, which only
        // hides when closed, would cancel it.
        [] { QCoreApplication::exit(0); }, std::vector<std::string>(argv + 1, argv + argc)};

    VantoryAppDelegate delegate(std::move(environment));
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, [&delegate] {
        delegate.applicationDidFinishLaunching();
        if (delegate.state() == VantoryAppDelegate::State::duplicate) {
            fail("already running on this display; its Studio was brought forward");
            return;
        }
        if (auto* store = delegate.store(); store && !store->eventTapActive())
            fail("the trigger keys are taken by another program; open the Studio's Trigger tab "
                 "to choose another trigger");
    });
    QApplication::exec();
    return 0;
}
