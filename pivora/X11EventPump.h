#pragma once

// Pivora's X connection read from Qt's event loop: events arrive as the descriptor becomes
// readable. A reply read during some other work can pull events into the connection's queue
// without leaving the descriptor readable, so the queue is drained once more each time the loop
// is about to sleep. A broken connection stops the reading and says so once, through onLost.

#include <QSocketNotifier>

#include <functional>

namespace vantory {

class X11Context;

class X11EventPump {
public:
    X11EventPump(X11Context& context, std::function<void()> onLost);
    ~X11EventPump();
    X11EventPump(const X11EventPump&) = delete;
    X11EventPump& operator=(const X11EventPump&) = delete;

private:
    X11Context& context_;
    QSocketNotifier notifier_;
};

} // namespace vantory
