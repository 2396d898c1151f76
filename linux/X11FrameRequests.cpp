#include "linux/X11FrameRequests.h"

#include "core/FrameOrder.h"

#include "linux/X11Context.h"
#include "linux/X11Control.h"
#include "linux/X11Window.h"
#include "port/Task.h"

#include <cmath>
#include <functional>
#include <map>

namespace vantory {

namespace {

// A request built on decorations that changed meanwhile goes again, this many times in all.
constexpr int maxAttempts = 3;

// What the latest request for a settling window asks, and how its task waits.
struct Follow {
    std::optional<Point> position;
    std::optional<Size> size;
    // Counts the requests merged in, so the task sees that a newer one came.
    std::uint64_t generation = 0;
    // Set while the task waits: wakes it with true on an event about the window, false at the
    // bound.
    std::function<void(bool)> wake;
    TimerHandle bound;
};

// The target asked, completed from the window's current frame; none when the window is gone.
std::optional<x11::SentGeometry> send(x11::X11Connection& x, x11::WindowId w,
                                      const x11::FrameFacts& facts, std::optional<Point> position,
                                      std::optional<Size> size) {
    Rect target;
    if (position && size) {
        target = Rect(*position, *size);
    } else {
        auto current = facts.outer();
        if (!current) return std::nullopt;
        target = Rect(position.value_or(current->origin()), size.value_or(current->size()));
    }
    return x11::requestOuterFrame(x, w, target, position.has_value(), size.has_value(), facts.frame,
                                  facts.shadow);
}

} // namespace

struct X11FrameRequests::State {
    explicit State(X11Context& context) : ctx(context) {
        listening = ctx.listen([this](const xcb_generic_event_t& e) { onEvent(e); });
    }

    void onEvent(const xcb_generic_event_t& event) {
        x11::WindowId w = XCB_WINDOW_NONE;
        switch (event.response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
            w = reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
            break;
        case XCB_PROPERTY_NOTIFY:
            w = reinterpret_cast<const xcb_property_notify_event_t&>(event).window;
            break;
        case XCB_DESTROY_NOTIFY:
            w = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
            break;
        default:
            return;
        }
        auto it = follows.find(w);
        if (it == follows.end()) return;
        if (auto wake = it->second->wake) wake(true);
    }

    X11Context& ctx;
    std::map<x11::WindowId, std::shared_ptr<Follow>> follows;
    Subscription listening;
};

namespace {

using StateRef = std::weak_ptr<X11FrameRequests::State>;
using Condition = std::function<bool(x11::X11Connection&)>;

// The next event about the window (true), or the end of limit (false).
Task<bool> nextEvent(std::shared_ptr<Follow> follow, Seconds limit) {
    Scheduler& scheduler = co_await currentScheduler();
    // Empty when the task was cancelled meanwhile: that ends the wait like its bound.
    const auto announced = co_await awaitCallback<bool>([&](std::function<void(bool)> resume) {
        follow->wake = resume;
        follow->bound = scheduler.after(limit, [resume] { resume(false); });
    });
    follow->bound.cancel();
    follow->wake = nullptr;
    co_return announced.value_or(false);
}

// Waits until done holds, rechecked at each event about the window; false when the settle
// limit passed first or the requests are gone.
Task<bool> until(StateRef weak, std::shared_ptr<Follow> follow, Condition done) {
    Scheduler& scheduler = co_await currentScheduler();
    const MonotonicTime end =
        scheduler.monotonicNow() +
        std::chrono::duration_cast<MonotonicTime::duration>(X11FrameRequests::settleLimit);
    for (;;) {
        {
            auto state = weak.lock();
            if (!state) co_return false;
            if (done(state->ctx.x())) co_return true;
        }
        const Seconds left = end - scheduler.monotonicNow();
        if (left <= Seconds{0}) co_return false;
        const bool announced = co_await nextEvent(follow, left);
        if (!announced) {
            auto state = weak.lock();
            co_return state&& done(state->ctx.x());
        }
    }
}

// Leaves the maximised states, then asks for the frame. The window manager publishes the state
// before the rest of the change (openbox writes it before the decorations and the restored
// geometry), so the restore is awaited too; and since it handles requests in order, once it has
// acted on ours all it did before is visible: a request built on decorations that changed
// meanwhile goes again.
Task<void> follow(StateRef weak, x11::WindowId w, std::shared_ptr<Follow> f,
                  std::optional<Rect> maximised) {
    const bool left =
        co_await until(weak, f, [w](x11::X11Connection& x) { return !x11::isMaximized(x, w); });
    if (left)
        co_await until(weak, f, [w, maximised](x11::X11Connection& x) {
            return x11::clientRect(x, w) != maximised;
        });
    for (int attempt = 1;; ++attempt) {
        auto state = weak.lock();
        if (!state) co_return;
        auto& x = state->ctx.x();
        const auto facts = x11::frameFacts(x, w);
        const auto before = facts.client;
        const std::uint64_t generation = f->generation;
        const bool move = f->position.has_value();
        const bool resize = f->size.has_value();
        const auto sent = send(x, w, facts, f->position, f->size);
        x.flush();
        state.reset();
        if (!sent || attempt == maxAttempts) break;
        const Rect asked = sent->client;
        co_await until(weak, f, [w, before, asked, move, resize](x11::X11Connection& x) {
            const auto now = x11::clientRect(x, w);
            if (!now || now != before) return true;
            return (!move || now->origin() == asked.origin()) &&
                   (!resize || now->size() == asked.size());
        });
        state = weak.lock();
        if (!state) co_return;
        if (x11::frameExtents(state->ctx.x(), w) == sent->frame && f->generation == generation)
            break;
    }
    if (auto state = weak.lock())
        if (auto it = state->follows.find(w); it != state->follows.end() && it->second == f)
            state->follows.erase(it);
}

} // namespace

X11FrameRequests::X11FrameRequests(X11Context& context)
    : state_(std::make_shared<State>(context)) {}

X11FrameRequests::~X11FrameRequests() {
    // Dropping the wake-ups drops the tasks waiting on them.
    for (auto& [w, f] : state_->follows) {
        f->bound.cancel();
        f->wake = nullptr;
    }
}

void X11FrameRequests::setFrame(x11::WindowId w, const Rect& outer) {
    const Rect r = outer.standardized();
    request(w, r.origin(), r.size());
}

void X11FrameRequests::setPosition(x11::WindowId w, Point topLeft) {
    request(w, topLeft, std::nullopt);
}

void X11FrameRequests::setSize(x11::WindowId w, Size size) {
    request(w, std::nullopt, Size{std::fabs(size.width), std::fabs(size.height)});
}

bool X11FrameRequests::isSettling(x11::WindowId w) const {
    return state_->follows.count(w) > 0;
}

bool X11FrameRequests::mergeIntoSettling(x11::WindowId w, std::optional<Point> position,
                                         std::optional<Size> size) {
    auto it = state_->follows.find(w);
    if (it == state_->follows.end()) return false;
    Follow& f = *it->second;
    if (position) f.position = position;
    if (size) f.size = size;
    ++f.generation;
    return true;
}

void X11FrameRequests::request(x11::WindowId w, std::optional<Point> position,
                               std::optional<Size> size) {
    requestEach({Asked{w, position, size}});
}

void X11FrameRequests::requestEach(const std::vector<Asked>& asked) {
    std::vector<const Asked*> fresh;
    std::vector<x11::WindowId> windows;
    for (const Asked& a : asked)
        if (!mergeIntoSettling(a.window, a.position, a.size)) {
            fresh.push_back(&a);
            windows.push_back(a.window);
        }
    if (windows.empty()) return;
    auto& ctx = state_->ctx;
    // The decorations and states as kept current by PropertyNotify: no round trip when they
    // did not change. The client area is read, for all of them at once, only where a request
    // is built on it: one that keeps the position or the size, or leaves the maximised states,
    // and for every window of a batch, which is ordered by where its windows stand.
    std::vector<x11::WindowFacts> scratch;
    const auto props = ctx.propertiesOf(windows, scratch);
    std::vector<x11::FrameFacts> facts(windows.size());
    std::vector<x11::WindowId> placed;
    std::vector<std::size_t> placedAt;
    const bool batch = windows.size() > 1;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        facts[i].frame = props[i]->frame;
        facts[i].shadow = props[i]->shadow;
        facts[i].states = props[i]->states;
        if (batch || !fresh[i]->position || !fresh[i]->size ||
            x11::isMaximized(ctx.x(), facts[i].states)) {
            placed.push_back(windows[i]);
            placedAt.push_back(i);
        }
    }
    const auto places = x11::readWindowPlaces(ctx.x(), placed, false);
    for (std::size_t k = 0; k < placed.size(); ++k)
        facts[placedAt[k]].client = places[k].client;
    // Windows whose new frames are free go first, so that no window covers another of the batch
    // on its way (an exposure and a repaint for both). On four tiled xlogo windows under openbox
    // the batch landed sooner in four of five alternating runs, the read of places included.
    std::vector<Rect> current(windows.size()), targets(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto outer = facts[i].outer();
        current[i] = outer.value_or(Rect());
        if (fresh[i]->position && fresh[i]->size)
            targets[i] = Rect(*fresh[i]->position, *fresh[i]->size);
        else if (outer)
            targets[i] = Rect(fresh[i]->position.value_or(outer->origin()),
                              fresh[i]->size.value_or(outer->size()));
    }
    for (std::size_t i : orderFreeTargetsFirst(current, targets))
        request(fresh[i]->window, fresh[i]->position, fresh[i]->size, facts[i]);
    // Every request in one write.
    ctx.x().flush();
}

void X11FrameRequests::request(x11::WindowId w, std::optional<Point> position,
                               std::optional<Size> size, const x11::FrameFacts& facts) {
    auto& x = state_->ctx.x();
    if (!x11::isMaximized(x, facts.states)) {
        send(x, w, facts, position, size);
        return;
    }
    auto f = std::make_shared<Follow>();
    f->position = position;
    f->size = size;
    const auto maximised = facts.client;
    x.selectEvents(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    x11::requestLeaveMaximized(x, w);
    state_->follows[w] = f;
    spawnDetached(state_->ctx.scheduler(), follow(state_, w, f, maximised));
}

} // namespace vantory
