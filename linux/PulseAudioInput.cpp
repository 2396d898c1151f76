/*
 * Reads and switches the mute state of a PulseAudio source, blocking the calling thread on a
 * private main loop. A public call builds a session, which connects, then starts an asynchronous
 * request and hands the operation to the session; the loop turns until the callback has filled a
 * local variable of the caller. Connecting and the requests of one call share a single deadline,
 * so a slow connection leaves less time for what follows. Failure and timeout both come back as an
 * empty optional or false.
 */
#include "linux/PulseAudioInput.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <functional>

namespace vantory {

namespace {

using Clock = std::chrono::steady_clock;

// One connection to the server, driven on the calling thread until a deadline.
class PulseSession {
public:
    explicit PulseSession(std::chrono::milliseconds timeout)
        : deadline_(Clock::now() + timeout), loop_(pa_mainloop_new()) {
        // An early return leaves ready_ false. The object still counts as constructed, so the
        // destructor releases whatever was created up to that point.
        if (!loop_) return;
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Pivora");
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        // The wait also ends when the context fails or terminates, so a refused connection is
        // reported at once instead of after the timeout. The state is checked again because a
        // finished wait may mean either outcome.
        ready_ = runUntil([this] {
                     auto state = pa_context_get_state(context_);
                     return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                 }) &&
                 pa_context_get_state(context_) == PA_CONTEXT_READY;
    }
    // The context works through the loop's API, so it has to go before the loop is freed.
    ~PulseSession() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_mainloop_free(loop_);
    }
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool ready() const { return ready_; }
    pa_context* context() const { return context_; }

    // Runs the operation to its end; false on timeout or a lost connection.
    bool finish(pa_operation* operation) {
        if (!operation) return false;
        bool done = runUntil([&] {
            return pa_operation_get_state(operation) != PA_OPERATION_RUNNING ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        });
        bool ok = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
        // The callbacks write into locals of the caller. Cancelling keeps a late answer from
        // reaching them after the caller has returned.
        if (!ok) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return ok;
    }

private:
    bool runUntil(const std::function<bool()>& done) {
        while (!done()) {
            auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
            // Checked before the poll because a negative timeout would make libpulse wait without
            // limit.
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
                return false;
        }
        return true;
    }

    Clock::time_point deadline_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

struct SourceReading {
    bool found = false;
    bool muted = false;
    bool isMonitor = false;
};

std::optional<SourceReading> readSource(PulseSession& session, const std::string& name) {
    SourceReading reading;
    auto* op = pa_context_get_source_info_by_name(
        session.context(), name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            // The end of the list arrives as one more call with eol set and no source data.
            if (eol != 0 || !info) return;
            auto* r = static_cast<SourceReading*>(data);
            r->found = true;
            r->muted = info->mute != 0;
            r->isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        },
        &reading);
    if (!session.finish(op) || !reading.found) return std::nullopt;
    return reading;
}

} // namespace

std::optional<std::string> PulseAudioInput::defaultInputDevice() {
    PulseSession session(timeout_);
    if (!session.ready()) return std::nullopt;
    std::string name;
    auto* op = pa_context_get_server_info(
        session.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            // The server info lives only as long as the callback, so the name is copied out.
            if (info && info->default_source_name)
                *static_cast<std::string*>(data) = info->default_source_name;
        },
        &name);
    if (!session.finish(op) || name.empty()) return std::nullopt;
    auto source = readSource(session, name);
    if (!source || source->isMonitor) return std::nullopt;
    return name;
}

std::optional<bool> PulseAudioInput::isMuted(const std::string& device) {
    PulseSession session(timeout_);
    if (!session.ready()) return std::nullopt;
    auto source = readSource(session, device);
    if (!source) return std::nullopt;
    return source->muted;
}

bool PulseAudioInput::setMuted(const std::string& device, bool muted) {
    PulseSession session(timeout_);
    if (!session.ready()) return false;
    // A finished operation only means that the server answered; this value tells whether it
    // accepted the change.
    int success = 0;
    auto* op = pa_context_set_source_mute_by_name(
        session.context(), device.c_str(), muted ? 1 : 0,
        [](pa_context*, int ok, void* data) { *static_cast<int*>(data) = ok; }, &success);
    return session.finish(op) && success != 0;
}

} // namespace vantory
