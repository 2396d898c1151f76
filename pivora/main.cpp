// Pivora's entry: the X11 and Qt side of every port, the application delegate, and one Qt event
// loop that drives everything (the X connection's descriptor is watched, never polled).

#include "app/VantoryAppDelegate.h"
#include "core/DesktopSession.h"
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
#include "pivora/ProgramEnd.h"
#include "pivora/X11EventPump.h"
#include "ui/AppIconCache.h"
#include "ui/KitFonts.h"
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
#include "ui/QtScreens.h"
#include "ui/QtTacticalPanels.h"
#include "ui/QtTrayIcon.h"
#include "ui/QtWheelSurfaces.h"
#include "ui/StallLog.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace vantory;
namespace fs = std::filesystem;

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

// This display among all that may share the user's home: the host's name and the display
// without its screen number (":1.0" is ":1").
std::string displayIdentity(std::string display) {
    const auto colon = display.rfind(':');
    if (colon != std::string::npos)
        if (const auto dot = display.find('.', colon); dot != std::string::npos) display.erase(dot);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return std::string(host) + "/" + display;
}

// Pivora sets what Qt needs for itself only: the applications it launches get the environment
// it was started with.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnvironmentVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

int main(int argc, char** argv) {
    // First of all, so that a signal at any moment of the start ends the program in order.
    ProgramEnd::catchEndsFromOutside();
#ifdef __GLIBC__
    // Blocks of 128 KB and more (images, blur buffers) get pages of their own, given back when
    // freed. glibc would otherwise raise that bound to the largest block freed so far (up to
    // 32 MB): layers then come from the heap, and the holes they leave stay resident.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The start's background threads share an arena instead of keeping one each, with the
    // pages of what they freed.
    mallopt(M_ARENA_MAX, 2);
#endif
    // Qt would otherwise try another platform, or abort with a page of text.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        fail("no X11 display: set DISPLAY to the display Pivora should run on");
        return 1;
    }
    // Qt reads the platform while the application is made, on the only thread there is yet.
    std::optional<ScopedEnvironmentVariable> platform(std::in_place, "QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    platform.reset();
    QApplication::setApplicationName("Pivora");
    // The agent lives in the tray: closing the Studio must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's raster engine spreads large fills and image conversions over the global pool. Its
    // threads stay once started: by default each ends 30 s after its last piece, which wakes the
    // idle program, and the next wheel open starts them again.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);

    // The objects below go in the reverse order of their making: keep it. What background work
    // uses (the archiver, the file tree, the audio client, the desktop services) outlives it,
    // since the pool is joined right after the event loop ends; the scheduler goes last.
    QtScheduler scheduler;
    prepareFontsAtStart(scheduler);
    auto services = LinuxDesktopServices::open(display, scheduler);
    if (!services) {
        fail("cannot connect to the X11 display given by DISPLAY");
        return 1;
    }
    X11Context& context = services->context;
    // A settings write syncs to the disk: never on the main thread.
    services->settings.writeInBackground(scheduler);

    // Quit, a signal and a lost display all end the event loop; everything after it is shared.
    ProgramEnd programEnd(scheduler);

    X11EventPump events(context, [&programEnd] { programEnd.endForLostDisplay(); });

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
    QtCompositing compositing(panels);
    QtRegionCapture regionCapture(scheduler);
    QtPasteboard pasteboard;
    QtSavePanel savePanel;
    // The installed applications are read in the background; what inotify reports on their
    // folders arrives through the event loop, like X events.
    LinuxInstalledApplications installed(services->applicationIndex);
    ApplicationIndex& applicationIndex = *services->applicationIndex;
    QSocketNotifier applicationsNotifier(std::max(applicationIndex.fileDescriptor(), 0),
                                         QSocketNotifier::Read);
    applicationsNotifier.setEnabled(applicationIndex.fileDescriptor() >= 0);
    QObject::connect(&applicationsNotifier, &QSocketNotifier::activated,
                     [&applicationIndex] { applicationIndex.readEvents(); });
    AppIconCache iconCache(AppIconCache::themeLookup(installed), scheduler);
    // An icon that arrives, or a new read of the applications, shows on every open surface.
    auto repaint = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible()) widget->update();
    };
    // Icons arrive one by one, many in a frame: they show with one repaint per frame.
    QTimer iconsRepaint;
    iconsRepaint.setSingleShot(true);
    iconsRepaint.setInterval(16);
    QObject::connect(&iconsRepaint, &QTimer::timeout, repaint);
    const Subscription iconsArrived = iconCache.onIconArrived([&iconsRepaint] {
        if (!iconsRepaint.isActive()) iconsRepaint.start();
    });
    const Subscription applicationsChanged = installed.onChange([&iconCache, repaint] {
        iconCache.clear();
        repaint();
    });
    const AppIconSource icons = [&iconCache](const std::string& bundleID) {
        return iconCache.icon(bundleID);
    };

    // Every service that places something on screen sees the screens with their ratio.
    QtScaledScreens screens(services->screens);
    const fs::path home = folderFromEnvironment("HOME", "");
    Desktop desktop{scheduler,
                    services->accessibility,
                    services->windowList,
                    services->spaces,
                    services->applications,
                    services->workspace,
                    screens,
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
    tactical.display = displayIdentity(display);
    VantoryAppDelegateEnvironment environment{
        desktop, input, instanceLock, std::move(tactical),
        TacticalOverlayServices{screens, tacticalPanels, compositing, regionCapture, pasteboard,
                                savePanel},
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
                                                      home, &scheduler}));
            surfaces->setIconSource(icons);
            return surfaces;
        },
        [&panels, &icons](VantoryStore& store) {
            return std::make_unique<QtMenuBarPanelWindow>(store, panels, icons);
        },
        [&scheduler] {
            return std::make_unique<QtTrayIcon>(QtTrayIcon::markIcon(), "Pivora", &scheduler);
        },
        // exit, not quit: quit first asks every window to close, and the Studio, which only
        // hides when closed, would cancel it.
        [&programEnd] { programEnd.end(0); }, std::vector<std::string>(argv + 1, argv + argc),
        isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"))};

    VantoryAppDelegate delegate(std::move(environment));
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    // The stall meter's heartbeat, in builds made for the benchmarks; nothing in others.
    stalls::startWhenTheLoopRuns(application);
    QTimer::singleShot(0, [&delegate] {
        delegate.applicationDidFinishLaunching();
        if (delegate.state() == VantoryAppDelegate::State::duplicate) {
            fail("already running on this display; its Studio was brought forward");
            return;
        }
        // The trigger is set up once the workspaces are read.
        if (auto* store = delegate.store())
            store->whenGroupsLoaded([store] {
                if (!store->eventTapActive())
                    fail("the trigger keys are taken by another program; open the Studio's "
                         "Trigger tab to choose another trigger");
            });
    });
    // The delegate stops the engines and finishes the Meeting Shield's record when the loop ends
    // (aboutToQuit); then the saves are finished and the work still running in the background is
    // cut short.
    return programEnd.run(
        [&] {
            services->settings.finishWrites();
            archiver.cancel();
            agentFiles.stop();
        },
        [&delegate] {
            if (auto* tactical = delegate.tacticalEngine()) tactical->finishShieldSteps();
        });
}
