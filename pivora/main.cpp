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
#include "linux/X11ConnectionLost.h"
#include "linux/X11Input.h"
#include "linux/X11InstanceLock.h"
#include "ui/AppIconCache.h"
#include "ui/KitUnits.h"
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

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace vantory;
namespace fs = std::filesystem;

// Qt's tray support keeps one D-Bus allocation for the life of the process; the leak checker of
// sanitised builds would otherwise fail every exit.
// Qt's own exit(1) on a broken X connection leaves fontconfig's cache to the process's end too.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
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

// SIGTERM, SIGINT and SIGHUP reach the event loop through a pipe: the handler only writes the
// signal's number, and the loop ends the program the way Quit does.
int signalPipe[2] = {-1, -1};

extern "C" void onEndingSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool catchEndingSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(signal, &action, nullptr) != 0) return false;
    return true;
}

// Qt ends the program itself, with a line of its own and exit(1), when its X connection breaks.
// What needs no display is finished then, from here (at its line, or at the exit when that
// comes some other way): the event loop no longer runs, but everything main made is still there.
std::function<void()> endOutsideTheLoop;

extern "C" void onExitOutsideTheLoop() {
    if (auto end = std::exchange(endOutsideTheLoop, {})) end();
}

// Qt ends the program itself, with exit(1), when its own X connection breaks, and says so in a
// line that guesses at the cause: Pivora's line, the same as for its own connection, says what
// happens instead. Every other message goes where Qt would send it.
QtMessageHandler qtMessages = nullptr;

int xcbErrorIn(const QString& message) {
    for (QLatin1String before : {QLatin1String("(code "), QLatin1String("(error ")}) {
        const auto at = message.indexOf(before);
        if (at >= 0) return message.mid(at + before.size()).section(QLatin1Char(')'), 0, 0).toInt();
    }
    return 0;
}

// The display is gone: its one line on standard error says all there is to say.
bool displayLost = false;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        std::fputs(x11::connectionLostLine(xcbErrorIn(message)).c_str(), stderr);
        displayLost = true;
        // Qt calls exit(1) next, whose destructors take the toolkit's statics from under work
        // still running in the background: the end runs here instead, and the process ends
        // without them.
        onExitOutsideTheLoop();
        std::fflush(nullptr);
        std::_Exit(1);
    }
    qtMessages(type, context, message);
}

// Background work that has not stopped this long after it was asked to (a read that never
// returns) is left behind: the program ends without it.
constexpr std::chrono::milliseconds backgroundGrace{1500};

// Work left running may still use anything main made, so nothing is destroyed: the process ends
// here, with what it wrote flushed. The system closes its connections.
[[noreturn]] void endLeavingWorkBehind(int status) {
    if (!displayLost)
        std::fputs("Pivora: background work did not stop in time; Pivora ends without it\n",
                   stderr);
    std::fflush(nullptr);
    std::_Exit(status);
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
    // First of all: a signal at any moment of the start waits in the pipe for the event loop,
    // which then ends the program as Quit does (or it ends with main, before there is a loop).
    const bool signalsCaught = catchEndingSignals();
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
    qtMessages = qInstallMessageHandler(onQtMessage);
    // Qt reads the platform while the application is made, on the only thread there is yet.
    std::optional<ScopedEnvironmentVariable> platform(std::in_place, "QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    platform.reset();
    QApplication::setApplicationName("Pivora");
    // The agent lives in the tray: closing the Studio must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // The objects below go in the reverse order of their making. What background work uses
    // (the archiver, the file tree, the audio client, the desktop services) outlives it, since
    // the pool is joined right after the event loop ends; the scheduler goes last.
    QtScheduler scheduler;
    // Qt reads the list of installed fonts from fontconfig once, under its own lock, on first
    // use: read here in the background, the Studio's first frame finds it read. The kit's fonts
    // are drawn from plain files where compressed ones are installed beside them.
    // Then the generic application icon is drawn once, with a symbol font at a size nothing else
    // uses: drawn on a turn of its own, the first view that shows icons loads no font for it.
    // (Not in the background: a font loaded there stays with that thread's font cache.)
    scheduler.background([&scheduler] {
        QFontDatabase::families();
        // Idle work, not this posted call: it may come right behind the launch's own turn,
        // before the loop has drawn breath.
        return std::function<void()>([&scheduler, files = plainFontFiles()] {
            scheduler.idle([&scheduler, files] {
                preferFontFiles(files);
                scheduler.idle([] { AppIconCache::genericApplicationIcon(); });
            });
        });
    });
    auto services = LinuxDesktopServices::open(display, scheduler);
    if (!services) {
        fail("cannot connect to the X11 display given by DISPLAY");
        return 1;
    }
    X11Context& context = services->context;
    // A settings write syncs to the disk: never on the main thread.
    services->settings.writeInBackground(scheduler);

    // Quit, a signal and a lost display all end the event loop; everything after it is shared.
    bool ending = false;
    const auto end = [&ending](int status) {
        if (std::exchange(ending, true)) return;
        QCoreApplication::exit(status);
    };
    if (!signalsCaught) fail("cannot watch for signals: SIGTERM ends Pivora abruptly");
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&end] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1) {
        }
        end(0);
    });

    // X events arrive as the descriptor becomes readable. A reply read during some other work
    // can pull events into the connection's queue without leaving the descriptor readable, so
    // the queue is drained once more each time the loop is about to sleep.
    QSocketNotifier notifier(context.x().fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&context] { context.pump(); });
    // The connection's line on standard error says what happened; the program ends with a
    // failure status, after undoing what it can without the display.
    context.onConnectionLost = [&notifier, &end] {
        displayLost = true;
        notifier.setEnabled(false);
        end(1);
    };
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [&context] {
                         stalls::noteWork("X events read before the loop sleeps");
                         context.pump();
                         context.x().flush();
                         // What follows is the loop's own (Qt's X events, its window system's).
                         stalls::noteWork("the loop's own work");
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
        [&end] { end(0); }, std::vector<std::string>(argv + 1, argv + argc),
        isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"))};

    VantoryAppDelegate delegate(std::move(environment));
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    // PIVORA_STALL_LOG gets each late beat of a heartbeat on the main thread (the stall meter
    // among the benchmarks reads it); PIVORA_TURN_LOG what ran in each stall over a frame.
    QTimer::singleShot(0, [&application] {
        stalls::start(application, std::getenv("PIVORA_STALL_LOG"), std::getenv("PIVORA_TURN_LOG"));
    });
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
    // (aboutToQuit); then the saves are finished, the work still running in the background is
    // cut short and, for a bounded while, waited for before anything it uses is destroyed.
    const auto stopBackgroundWork = [&] {
        services->settings.finishWrites();
        archiver.cancel();
        agentFiles.stop();
        return scheduler.joinBackground(backgroundGrace);
    };
    endOutsideTheLoop = [&] {
        // Qt's windows are going: only what needs none of them.
        if (auto* tactical = delegate.tacticalEngine()) tactical->finishShieldSteps();
        if (!stopBackgroundWork()) endLeavingWorkBehind(1);
    };
    std::atexit(onExitOutsideTheLoop);
    const int status = QApplication::exec();
    endOutsideTheLoop = nullptr;
    if (!stopBackgroundWork()) endLeavingWorkBehind(status);
    return status;
}
