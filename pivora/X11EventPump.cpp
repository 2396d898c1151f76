/*
 * Drains the context's events on two occasions: when the descriptor turns readable, and just
 * before Qt's loop blocks. The application must exist first, since its event dispatcher is what
 * announces the second.
 */
#include "pivora/X11EventPump.h"

#include "linux/X11Context.h"
#include "ui/StallLog.h"

#include <QAbstractEventDispatcher>

#include <utility>

namespace vantory {

X11EventPump::X11EventPump(X11Context& context, std::function<void()> onLost)
    : context_(context), notifier_(context.x().fileDescriptor(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [&context] { context.pump(); });
    context.onConnectionLost = [this, onLost = std::move(onLost)] {
        // A closed socket stays readable, so a notifier left on would fire at every turn of the
        // loop.
        notifier_.setEnabled(false);
        onLost();
    };
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &notifier_, [&context] {
                         stalls::noteWork("X events read before the loop sleeps");
                         context.pump();
                         context.x().flush();
                         // What follows is the loop's own (Qt's X events, its window system's).
                         stalls::noteWork("the loop's own work");
                     });
}

X11EventPump::~X11EventPump() {
    // The handler captures this pump, and the context outlives it.
    context_.onConnectionLost = nullptr;
}

} // namespace vantory
