#include "pivora/ProgramEnd.h"

#include "linux/X11ConnectionLost.h"
#include "ui/QtScheduler.h"

#include <QApplication>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vantory {

namespace {

// SIGTERM, SIGINT and SIGHUP reach the event loop through a pipe: the handler only writes the
// signal's number, and the loop ends the program the way Quit does.
int signalPipe[2] = {-1, -1};
bool signalsCaught = false;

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

// Qt's line guesses at the cause: Pivora's line, the same as for its own connection, says what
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

} // namespace

void ProgramEnd::catchEndsFromOutside() {
    signalsCaught = catchEndingSignals();
    qtMessages = qInstallMessageHandler(onQtMessage);
}

ProgramEnd::ProgramEnd(QtScheduler& scheduler)
    : scheduler_(scheduler), signals_(signalPipe[0], QSocketNotifier::Read) {
    if (!signalsCaught)
        std::fputs("Pivora: cannot watch for signals: SIGTERM ends Pivora abruptly\n", stderr);
    QObject::connect(&signals_, &QSocketNotifier::activated, [this] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1) {
        }
        end(0);
    });
}

void ProgramEnd::end(int status) {
    if (std::exchange(ending_, true)) return;
    QCoreApplication::exit(status);
}

void ProgramEnd::endForLostDisplay() {
    displayLost = true;
    end(1);
}

int ProgramEnd::run(std::function<void()> cutShort, std::function<void()> withoutWindows) {
    const auto stopBackgroundWork = [&] {
        cutShort();
        return scheduler_.joinBackground(backgroundGrace);
    };
    endOutsideTheLoop = [&] {
        withoutWindows();
        if (!stopBackgroundWork()) endLeavingWorkBehind(1);
    };
    std::atexit(onExitOutsideTheLoop);
    const int status = QApplication::exec();
    endOutsideTheLoop = nullptr;
    if (!stopBackgroundWork()) endLeavingWorkBehind(status);
    return status;
}

} // namespace vantory
