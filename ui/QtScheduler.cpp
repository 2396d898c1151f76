#include "ui/QtScheduler.h"

#include "ui/StallLog.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <thread>

namespace vantory {

namespace {

// Qt's coarse timers stay within 5 % of their interval.
constexpr double kCoarseShare = 0.05;
// A zero-interval repeating QTimer fires on every pass of the loop, a busy wait.
constexpr Seconds kMinimumInterval{0.001};

std::chrono::milliseconds toMilliseconds(Seconds d) {
    using std::chrono::milliseconds;
    // Round up so that a timer never fires before its delay.
    const double ms = std::ceil(std::max(0.0, d.count()) * 1000.0);
    return milliseconds{static_cast<milliseconds::rep>(
        std::min(ms, static_cast<double>(std::numeric_limits<int>::max())))};
}

// Cancels a watch: the notifier tells nothing more and goes once the loop turns (it may be in
// its own notice now).
TimerHandle stopsNotifier(QSocketNotifier* notifier) {
    return TimerHandle([weak = QPointer<QSocketNotifier>(notifier)] {
        if (!weak) return;
        weak->setEnabled(false);
        weak->deleteLater();
    });
}

} // namespace

QtScheduler::QtScheduler()
    : mainThread_(QThread::currentThread()), pool_(std::make_unique<QThreadPool>()),
      urgent_(std::make_unique<QThreadPool>()), isolated_(std::make_unique<QThreadPool>()),
      context_(std::make_unique<QObject>()), idleTimer_(new QTimer(context_.get())) {
    // Its threads stay once started: one ending 30 s after its last piece (Qt's default) wakes
    // the idle program, unmaps its stack, and is started again for the next agent scan.
    pool_->setExpiryTimeout(-1);
    urgent_->setMaxThreadCount(1);
    // Its thread stays for the next piece: starting one would add to the wait.
    urgent_->setExpiryTimeout(-1);
    isolated_->setMaxThreadCount(1);
    // Its thread ends as soon as the queue is empty, and what the work left on it with it.
    isolated_->setExpiryTimeout(0);
    idleTimer_->setSingleShot(true);
    idleTimer_->setTimerType(Qt::PreciseTimer);
    idleTimer_->setInterval(0);
    QObject::connect(idleTimer_, &QTimer::timeout, context_.get(), [this] { runIdle(); });
}

QtScheduler::~QtScheduler() {
    // Background work posts back to context_, so it must end first.
    pool_->waitForDone();
    urgent_->waitForDone();
    isolated_->waitForDone();
    // Deleting the context removes its pending posted calls and its timers.
    context_.reset();
    idle_.clear();
    pool_.reset();
    urgent_.reset();
    isolated_.reset();
}

MonotonicTime QtScheduler::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

WallTime QtScheduler::wallNow() const {
    return std::chrono::system_clock::now();
}

void QtScheduler::post(std::function<void()> fn) {
    if (!fn) return;
    QMetaObject::invokeMethod(
        context_.get(),
        [fn = std::move(fn)] {
            stalls::noteWork(fn.target_type());
            fn();
        },
        Qt::QueuedConnection);
}

TimerHandle QtScheduler::startTimer(Seconds interval, bool repeating, bool precise,
                                    std::function<void()> fn) {
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(!repeating);
    timer->setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
    timer->setInterval(toMilliseconds(interval));
    QObject::connect(timer, &QTimer::timeout, context_.get(),
                     [timer, repeating, fn = std::move(fn)] {
                         // Deferred: fn is this slot's own state and is still running.
                         if (!repeating) timer->deleteLater();
                         stalls::noteWork(fn.target_type());
                         fn();
                     });
    timer->start();
    return TimerHandle([weak = QPointer<QTimer>(timer)] {
        if (!weak) return;
        weak->stop();
        weak->deleteLater();
    });
}

TimerHandle QtScheduler::after(Seconds delay, std::function<void()> fn) {
    return startTimer(delay, false, true, std::move(fn));
}

TimerHandle QtScheduler::idle(std::function<void()> fn) {
    auto cancelled = std::make_shared<bool>(false);
    if (fn) {
        idle_.push_back({cancelled, std::move(fn)});
        if (!idleTimer_->isActive()) idleTimer_->start();
    }
    return TimerHandle([cancelled] { *cancelled = true; });
}

void QtScheduler::runIdle() {
    while (!idle_.empty() && *idle_.front().cancelled)
        idle_.pop_front();
    if (idle_.empty()) return;
    IdleWork work = std::move(idle_.front());
    idle_.pop_front();
    *work.cancelled = true;
    stalls::noteWork(work.fn.target_type());
    work.fn();
    // The next piece in a later pass, behind the timers that came due meanwhile.
    if (!idle_.empty() && !idleTimer_->isActive()) idleTimer_->start();
}

TimerHandle QtScheduler::every(Seconds interval, Seconds tolerance, std::function<void()> fn) {
    const bool precise = tolerance.count() < interval.count() * kCoarseShare;
    return startTimer(std::max(interval, kMinimumInterval), true, precise, std::move(fn));
}

TimerHandle QtScheduler::whenReadable(int fd, std::function<void()> fn) {
    if (fd < 0 || !fn) return {};
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, context_.get(),
                     [notifier, fn = std::move(fn)] {
                         // Once: the descriptor stays readable until the caller reads it.
                         if (!notifier->isEnabled()) return;
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         stalls::noteWork(fn.target_type());
                         fn();
                     });
    return stopsNotifier(notifier);
}

TimerHandle QtScheduler::whenWallClockSet(std::function<void()> fn) {
    if (!fn) return {};
    const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return {};
    // Due a century from now, so that it only ever ends by the clock being set.
    const auto arm = [fd] {
        constexpr std::time_t century = 100LL * 366 * 24 * 3600;
        itimerspec due{};
        due.it_value.tv_sec = std::time(nullptr) + century;
        constexpr int flags = TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET;
        return ::timerfd_settime(fd, flags, &due, nullptr) == 0;
    };
    if (!arm()) {
        ::close(fd);
        return {};
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context_.get());
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    QObject::connect(notifier, &QSocketNotifier::activated, context_.get(),
                     [notifier, fd, arm, fn = std::move(fn)] {
                         if (!notifier->isEnabled()) return;
                         std::uint64_t expirations = 0;
                         const bool set =
                             ::read(fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
                         // Armed again either way: read, a cancelled timer stays cancelled.
                         arm();
                         if (!set) return;
                         stalls::noteWork(fn.target_type());
                         fn();
                     });
    return stopsNotifier(notifier);
}

void QtScheduler::background(std::function<std::function<void()>()> work) {
    if (!work) return;
    pool_->start([this, work = std::move(work)] { post(work()); });
}

void QtScheduler::urgentBackground(std::function<std::function<void()>()> work) {
    if (!work) return;
    urgent_->start([this, work = std::move(work)] { post(work()); });
}

void QtScheduler::isolatedBackground(std::function<std::function<void()>()> work) {
    if (!work) return;
    isolated_->start([this, work = std::move(work)] { post(work()); });
}

bool QtScheduler::joinBackground(std::chrono::milliseconds within) {
    const QDeadlineTimer deadline(within.count());
    const bool pool = pool_->waitForDone(static_cast<int>(deadline.remainingTime()));
    const bool urgent = urgent_->waitForDone(static_cast<int>(deadline.remainingTime()));
    return isolated_->waitForDone(static_cast<int>(deadline.remainingTime())) && pool && urgent;
}

void QtScheduler::blockingSleep(Seconds duration) {
    std::this_thread::sleep_for(std::max(Seconds{0}, duration));
}

bool QtScheduler::isMainThread() const {
    return QThread::currentThread() == mainThread_;
}

} // namespace vantory
