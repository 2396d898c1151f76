#pragma once

// Waiting in tests for what another process or the X server does: a bounded poll of the condition
// itself, never a fixed pause.

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace vantory::testing {

// Polls until done() holds or the limit passes; the limit only guards against a hang, generous
// because the tests share a loaded machine.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A condition for the waits above and for the event loop's (waitFor): read() has given the same
// value for `quiet`. For what settles without any event to say so: a screen being painted, a
// tray laying out its icons, a window manager placing a window.
template <typename Read>
std::function<bool()>
unchangedFor(Read read, std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
    using Value = decltype(read());
    return [read = std::move(read), quiet, last = std::optional<Value>(),
            since = std::chrono::steady_clock::time_point()]() mutable {
        Value now = read();
        const auto at = std::chrono::steady_clock::now();
        if (!last || !(*last == now)) {
            last = std::move(now);
            since = at;
            return false;
        }
        return at - since >= quiet;
    };
}

} // namespace vantory::testing
