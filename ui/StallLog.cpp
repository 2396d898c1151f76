#include "ui/StallLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QTimer>

#include <cxxabi.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

namespace vantory::stalls {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBeat = std::chrono::milliseconds(4);
// A beat later than a frame at 60 Hz is a stall worth its turn's record.
constexpr double kFrameMs = 16;

double milliseconds(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// The main thread's own CPU time: a turn's wall time less its CPU time is what it waited (for a
// lock, a reply, the kernel's scheduler).
double threadCpuMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

std::string demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : name;
    std::free(readable);
    return out;
}

// What ran since the last beat. Only names that live as long as the program are kept (class
// names, type names), so noting costs no allocation past the vector's growth.
struct Work {
    Clock::time_point at;
    double cpu = 0;                 // the thread's CPU time then
    const char* receiver = nullptr; // an event's receiver's mangled type, or null for other work
    int eventType = 0;
    const char* function = nullptr; // other work's mangled type name, or its label
    bool labelled = false;
};

class TurnRecorder : public QObject {
public:
    TurnRecorder(QObject* parent, QObject* heartbeat) : QObject(parent), heartbeat_(heartbeat) {
        work_.reserve(256);
    }
    void note(const char* function, bool labelled) {
        work_.push_back({Clock::now(), threadCpuMilliseconds(), nullptr, 0, function, labelled});
    }

    // The beat came: a late one over a frame is written with its work; either way the record
    // starts again.
    void beat(int fd, Clock::time_point now, double late) {
        const double cpu = threadCpuMilliseconds();
        if (late > kFrameMs) {
            std::string text;
            char line[96];
            std::snprintf(line, sizeof line, "stall %.3f %.3f cpu %.3f\n", milliseconds(now), late,
                          cpu - lastCpu_);
            text += line;
            const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
            for (const Work& w : work_) {
                std::snprintf(line, sizeof line, "  %.3f %.3f ", milliseconds(w.at),
                              w.cpu - lastCpu_);
                text += line;
                if (w.function) {
                    text += w.labelled ? std::string(w.function) : demangled(w.function);
                } else {
                    const char* type = types.valueToKey(w.eventType);
                    text += demangled(w.receiver);
                    text += ' ';
                    text += type ? type : std::to_string(w.eventType);
                }
                text += '\n';
            }
            writeAll(fd, text);
        }
        work_.clear();
        lastCpu_ = cpu;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver != heartbeat_)
            work_.push_back({Clock::now(), threadCpuMilliseconds(), typeid(*receiver).name(),
                             int(event->type()), nullptr});
        return false;
    }

private:
    QObject* heartbeat_;
    std::vector<Work> work_;
    double lastCpu_ = threadCpuMilliseconds();
};

TurnRecorder* recorder = nullptr;

int openForAppending(const char* file) {
    if (!file || !*file) return -1;
    return ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void start(QObject& owner, const char* lateFile, const char* turnFile) {
    const int lateFd = openForAppending(lateFile);
    const int turnFd = openForAppending(turnFile);
    if (lateFd < 0 && turnFd < 0) return;
    auto* timer = new QTimer(&owner);
    timer->setTimerType(Qt::PreciseTimer);
    if (turnFd >= 0) {
        recorder = new TurnRecorder(timer, timer);
        QCoreApplication::instance()->installEventFilter(recorder);
    }
    QObject::connect(timer, &QObject::destroyed, [lateFd, turnFd] {
        recorder = nullptr;
        if (lateFd >= 0) ::close(lateFd);
        if (turnFd >= 0) ::close(turnFd);
    });
    QObject::connect(timer, &QTimer::timeout, [lateFd, turnFd, last = Clock::now()]() mutable {
        const auto now = Clock::now();
        const double late = std::chrono::duration<double, std::milli>(now - last - kBeat).count();
        last = now;
        if (recorder) recorder->beat(turnFd, now, late);
        if (late < 1 || lateFd < 0) return;
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%.3f %.3f\n", milliseconds(now), late);
        if (n > 0) writeAll(lateFd, std::string(line, size_t(n)));
    });
    timer->start(kBeat);
}

} // namespace

void startWhenTheLoopRuns(QObject& owner) {
    QTimer::singleShot(0, [&owner] {
        start(owner, std::getenv("PIVORA_STALL_LOG"), std::getenv("PIVORA_TURN_LOG"));
    });
}

void noteWork(const std::type_info& function) {
    if (recorder) recorder->note(function.name(), false);
}

void noteWork(const char* label) {
    if (recorder) recorder->note(label, true);
}

} // namespace vantory::stalls
