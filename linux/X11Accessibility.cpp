/*
 * Presents X11 clients as accessibility elements that can be read, moved, resized, minimized and
 * raised, and reports moves and resizes through an observer. An element is a bare token, so the
 * client is looked up afresh on use and a vanished window gives none or false. Position and size
 * changes are queued per window and sent together by a scheduled task, or earlier when a read of
 * that window, another kind of change or an action needs them out first. Outer frames are cached
 * briefly, and the cache is dropped when a change or an action is asked for.
 */
#include "linux/X11Accessibility.h"

#include "linux/X11Control.h"
#include "linux/X11Window.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <map>
#include <set>

namespace vantory {

namespace {

// Element tokens: the kind in the high half, the pid or window id in the low half.
constexpr std::uint64_t applicationTag = 1ull << 32;
constexpr std::uint64_t windowTag = 2ull << 32;
// Window 0x1400003, for example, has the token 0x201400003: the mask leaves the tag, the low 32
// bits give back the id.
constexpr std::uint64_t tagMask = ~0ull << 32;

std::optional<Pid> pidOf(const AXElement& e) {
    if ((e.token() & tagMask) != applicationTag) return std::nullopt;
    return static_cast<Pid>(e.token() & 0xffffffffu);
}

std::optional<x11::WindowId> windowOf(const AXElement& e) {
    if ((e.token() & tagMask) != windowTag) return std::nullopt;
    return static_cast<x11::WindowId>(e.token() & 0xffffffffu);
}

// Docks and desktop windows are no application window.
bool isApplicationWindow(const ClientWindow& c) {
    return x11::subroleFor(c.kind, false).has_value();
}

} // namespace

// Changes still waiting are sent here, since the posted task does nothing once alive_ is gone.
X11Accessibility::~X11Accessibility() {
    sendFrames();
}

// Merges changes to the same window: a position followed by a size becomes one entry holding both,
// and a second position replaces the first.
void X11Accessibility::queueFrame(x11::WindowId window, std::optional<Point> position,
                                  std::optional<Size> size) {
    for (auto& q : queued_)
        if (q.window == window) {
            if (position) q.position = position;
            if (size) q.size = size;
            return;
        }
    // Only the first entry of a batch posts the task; later ones travel with it. If the batch has
    // been sent before the task runs, the task finds the queue empty or sends a newer batch a
    // little early.
    if (queued_.empty())
        ctx_.scheduler().post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) sendFrames();
        });
    queued_.push_back({window, position, size});
}

void X11Accessibility::sendFrames() {
    if (queued_.empty()) return;
    // The queue is emptied before the requests go out, so a change queued meanwhile starts a new
    // batch instead of altering the one in use.
    const auto queued = std::exchange(queued_, {});
    frames_.requestEach(queued);
}

AXElement X11Accessibility::applicationElement(Pid pid) {
    // The unsigned 32-bit cast keeps a negative pid from spreading its sign bits into the tag.
    return AXElement(applicationTag | static_cast<std::uint32_t>(pid));
}

AXElement X11Accessibility::windowElement(x11::WindowId window) {
    return AXElement(windowTag | window);
}

std::vector<AXElement> X11Accessibility::windowsOf(Pid pid) {
    std::vector<AXElement> out;
    for (const auto& c : ctx_.clientsOf(pid))
        if (isApplicationWindow(c)) out.push_back(windowElement(c.id));
    return out;
}

std::optional<AXValue> X11Accessibility::copyAttribute(const AXElement& element,
                                                       std::string_view attribute) {
    if (auto pid = pidOf(element)) return applicationAttribute(*pid, attribute);
    if (auto w = windowOf(element)) {
        // A reader that has just set this window's frame expects to see the effect, so the waiting
        // changes are sent before the window is read. Changes to other windows alone do not force
        // this.
        if (std::any_of(queued_.begin(), queued_.end(),
                        [&](const auto& q) { return q.window == *w; }))
            sendFrames();
        auto c = ctx_.client(*w);
        if (!c || !isApplicationWindow(*c)) return std::nullopt;
        return windowAttribute(*c, attribute);
    }
    return std::nullopt;
}

std::optional<AXValue> X11Accessibility::applicationAttribute(Pid pid, std::string_view attribute) {
    if (pid == ctx_.ownPid()) return std::nullopt;
    if (attribute == ax::role) return std::string(ax::applicationRole);
    if (attribute == ax::windows || attribute == ax::children) {
        auto windows = windowsOf(pid);
        // A running application without windows gives an empty list; a process that cannot be
        // described either gives none.
        if (windows.empty() && !ctx_.describe(pid)) return std::nullopt;
        return windows;
    }
    if (attribute == ax::focusedWindow || attribute == ax::mainWindow) {
        auto& x = ctx_.x();
        // The active window when it is this application's, else its front-most shown window.
        if (auto active = x11::activeWindow(x))
            if (auto c = ctx_.client(*active); c && c->pid == pid && isApplicationWindow(*c))
                return windowElement(c->id);
        for (const auto& c : ctx_.clientsOf(pid))
            if (isApplicationWindow(c) && !ctx_.isMinimized(c.id)) return windowElement(c.id);
        return std::nullopt;
    }
    // A fixed answer: setAttribute accepts this switch but stores nothing.
    if (attribute == ax::enhancedUserInterface) return false;
    if (attribute == ax::title) {
        if (auto app = ctx_.describe(pid); app && app->localizedName) return *app->localizedName;
    }
    return std::nullopt;
}

std::optional<AXValue> X11Accessibility::windowAttribute(const ClientWindow& c,
                                                         std::string_view attribute) {
    auto& x = ctx_.x();
    if (attribute == ax::role) return std::string(ax::windowRole);
    if (attribute == ax::subrole || attribute == ax::title) {
        // Must outlive facts, which may refer into it.
        std::vector<x11::WindowFacts> scratch;
        const x11::WindowFacts& facts = *ctx_.propertiesOf({c.id}, scratch).front();
        // A window without a title reads as an empty string, not as a missing attribute.
        if (attribute == ax::title) return facts.title.value_or("");
        // Transient-for matters here, unlike in isApplicationWindow: it changes which subrole a
        // normal window has, not whether it has one.
        auto subrole = x11::subroleFor(c.kind, facts.transientFor.has_value());
        if (subrole) return *subrole;
        return std::nullopt;
    }
    if (attribute == ax::position || attribute == ax::size) {
        auto frame = outerFrame(c.id);
        if (!frame) return std::nullopt;
        const Rect tl = ctx_.toTopLeft(*frame);
        if (attribute == ax::position) return tl.origin();
        return tl.size();
    }
    if (attribute == ax::minimized) return ctx_.isMinimized(c.id);
    if (attribute == ax::fullScreen) {
        const auto states = ctx_.states(c.id);
        return std::find(states.begin(), states.end(), x.ewmh()->_NET_WM_STATE_FULLSCREEN) !=
               states.end();
    }
    return std::nullopt;
}

// Position and size are usually read one after the other, and the cache lets both come from one
// query of the same frame. An entry has to be young by the scheduler's clock and by the steady
// clock, so neither standing still can keep it alive. A failed query is remembered for the same
// span.
std::optional<Rect> X11Accessibility::outerFrame(x11::WindowId window) {
    const auto scheduled = ctx_.scheduler().monotonicNow();
    const auto real = std::chrono::steady_clock::now();
    if (lastFrame_ && lastFrame_->window == window &&
        scheduled - lastFrame_->scheduled <= lastFrameLife &&
        real - lastFrame_->real <= lastFrameLife)
        return lastFrame_->frame;
    auto frame = x11::outerFrame(ctx_.x(), window);
    lastFrame_ = LastFrame{window, frame, scheduled, real};
    return frame;
}

bool X11Accessibility::setAttribute(const AXElement& element, std::string_view attribute,
                                    const AXValue& value) {
    // Done before anything is checked, so that a frame read before the change is not served after
    // it.
    lastFrame_.reset();
    if (auto pid = pidOf(element)) {
        // Nothing on X11 slows down frame changes the way this switch does elsewhere.
        return attribute == ax::enhancedUserInterface && std::holds_alternative<bool>(value) &&
               *pid != ctx_.ownPid();
    }
    auto w = windowOf(element);
    if (!w) return false;
    auto c = ctx_.client(*w);
    if (!c || !isApplicationWindow(*c)) return false;
    auto& x = ctx_.x();
    if (attribute == ax::position) {
        const Point* p = std::get_if<Point>(&value);
        if (!p) return false;
        // True means that the change is queued, not that the window has moved. The point is
        // converted to root coordinates here, the reverse of what reading the position does.
        queueFrame(c->id, ctx_.toRoot(*p), std::nullopt);
        return true;
    }
    if (attribute == ax::size) {
        const Size* s = std::get_if<Size>(&value);
        if (!s) return false;
        // The signs are dropped: a size of -800 by 600 asks for 800 by 600.
        queueFrame(c->id, std::nullopt, Size{std::fabs(s->width), std::fabs(s->height)});
        return true;
    }
    // Waiting frame changes go out before a state change, so the window manager gets the requests
    // in the order the caller made them.
    sendFrames();
    if (attribute == ax::minimized) {
        const bool* b = std::get_if<bool>(&value);
        if (!b) return false;
        // Asking to restore a window that is not minimized sends nothing and still succeeds.
        if (*b)
            x11::requestMinimize(x, c->id);
        else if (ctx_.isMinimized(c->id))
            x11::requestRestore(x, c->id); // restored, not activated: the focus stays put
        return true;
    }
    if (attribute == ax::fullScreen) {
        const bool* b = std::get_if<bool>(&value);
        if (!b) return false;
        x11::requestState(x, c->id, *b, x.ewmh()->_NET_WM_STATE_FULLSCREEN);
        return true;
    }
    return false;
}

bool X11Accessibility::performAction(const AXElement& element, std::string_view action) {
    lastFrame_.reset();
    // Keeps the order of requests here too: a window moved and then raised is asked to move first.
    sendFrames();
    auto w = windowOf(element);
    if (!w || action != ax::raiseAction) return false;
    auto c = ctx_.client(*w);
    if (!c || !isApplicationWindow(*c)) return false;
    x11::requestRaise(ctx_.x(), c->id);
    return true;
}

// Zero stands for an element that is not a window.
std::uint32_t X11Accessibility::windowNumber(const AXElement& element) {
    auto w = windowOf(element);
    return w ? *w : 0;
}

namespace {

// Watches the windows of one application for moves and resizes. New windows are picked up when
// the client list changes.
class X11AXObserver final : public AXObserver {
public:
    X11AXObserver(X11Context& ctx, Pid pid, AXNotificationHandler handler)
        : ctx_(ctx), pid_(pid),
          handler_(std::make_shared<AXNotificationHandler>(std::move(handler))) {
        subscription_ = ctx_.listen([this](const xcb_generic_event_t& e) { onEvent(e); });
    }
    // handler_ is not cleared: the observer may be destroyed by its own handler, which must stay
    // alive until it returns; queued deliveries hold it weakly and find it gone.
    ~X11AXObserver() override = default;

    bool addNotification(const AXElement& element, std::string_view notification) override {
        const bool known = notification == ax::windowMovedNotification ||
                           notification == ax::windowResizedNotification;
        // The element may be the application or one of its windows. Either way the notification is
        // switched on for the whole application, and stays on as long as the observer lives.
        const bool ours =
            pidOf(element) == pid_ || (windowOf(element) && ctx_.client(*windowOf(element)) &&
                                       ctx_.client(*windowOf(element))->pid == pid_);
        if (!known || !ours) return false;
        if (notification == ax::windowMovedNotification) moved_ = true;
        if (notification == ax::windowResizedNotification) resized_ = true;
        refreshWindows();
        return true;
    }

private:
    // Rebuilds the table from the current clients, so closed windows drop out. A window already
    // known keeps its old frame: taking a fresh one would swallow a move whose event is still to
    // come.
    void refreshWindows() {
        std::map<x11::WindowId, Rect> next;
        for (const auto& c : ctx_.clientsOf(pid_)) {
            if (!isApplicationWindow(c)) continue;
            // Events are selected before the frame is read, so a change between the two steps
            // still brings an event.
            ctx_.x().selectEvents(c.id, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            auto known = frames_.find(c.id);
            if (known != frames_.end()) {
                next[c.id] = known->second;
            } else if (auto f = x11::outerFrame(ctx_.x(), c.id)) {
                next[c.id] = *f;
            }
        }
        frames_ = std::move(next);
        // Requests are buffered on the client side; without the flush the selection could wait
        // there while no events arrive.
        ctx_.x().flush();
    }

    void onEvent(const xcb_generic_event_t& event) {
        // The top bit marks events sent by another client. It is masked off because window
        // managers announce moves with such synthetic ConfigureNotify events.
        const uint8_t kind = event.response_type & 0x7f;
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto& pn = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (pn.window == ctx_.x().root() && pn.atom == ctx_.x().ewmh()->_NET_CLIENT_LIST &&
                (moved_ || resized_))
                refreshWindows();
            return;
        }
        if (kind != XCB_CONFIGURE_NOTIFY) return;
        const auto& cn = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        auto it = frames_.find(cn.window);
        if (it == frames_.end()) return;
        // The frame is queried again because the event's own coordinates may be relative to a
        // parent window that the window manager put around the client.
        auto frame = x11::outerFrame(ctx_.x(), cn.window);
        if (!frame) return;
        const bool didMove = frame->origin() != it->second.origin();
        const bool didResize = frame->size() != it->second.size();
        // Stored before reporting, so a further event with an unchanged frame reports nothing. A
        // change that moves and resizes at once gives two notifications, the move first.
        it->second = *frame;
        if (didMove && moved_) post(cn.window, std::string(ax::windowMovedNotification));
        if (didResize && resized_) post(cn.window, std::string(ax::windowResizedNotification));
    }

    // Delivery goes through the scheduler, so the handler does not run inside onEvent and may
    // destroy the observer without pulling it away from under that method.
    void post(x11::WindowId w, std::string name) {
        std::weak_ptr<AXNotificationHandler> handler = handler_;
        ctx_.scheduler().post([handler, w, name = std::move(name)] {
            // Dropped when the observer went away in the meantime.
            if (auto h = handler.lock(); h && *h) (*h)(X11Accessibility::windowElement(w), name);
        });
    }

    X11Context& ctx_;
    Pid pid_;
    std::shared_ptr<AXNotificationHandler> handler_;
    Subscription subscription_;
    // The last known outer frame of each watched window, against which the next event is compared;
    // a window missing here is ignored.
    std::map<x11::WindowId, Rect> frames_;
    bool moved_ = false;
    bool resized_ = false;
};

} // namespace

std::unique_ptr<AXObserver> X11Accessibility::createObserver(Pid pid,
                                                             AXNotificationHandler handler) {
    // Callers must expect null: there is no observer for this process itself or for a pid that is
    // not positive.
    if (pid <= 0 || pid == ctx_.ownPid()) return nullptr;
    return std::make_unique<X11AXObserver>(ctx_, pid, std::move(handler));
}

} // namespace vantory
