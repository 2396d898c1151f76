#include "linux/X11Control.h"

#include "linux/X11Window.h"

#include <xcb/xcb_icccm.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace vantory::x11 {

namespace {

// EWMH source indication: we act for the user, like a pager.
constexpr uint32_t sourcePager = 2;
constexpr uint32_t stateRemove = 0;
constexpr uint32_t stateAdd = 1;

int32_t toPixel(double v) {
    return static_cast<int32_t>(std::lround(v));
}
uint32_t toLength(double v) {
    return static_cast<uint32_t>(std::max(1L, std::lround(v)));
}

bool isMaximized(X11Connection& x, WindowId w) {
    auto* e = x.ewmh();
    for (xcb_atom_t s : netStates(x, w))
        if (s == e->_NET_WM_STATE_MAXIMIZED_VERT || s == e->_NET_WM_STATE_MAXIMIZED_HORZ)
            return true;
    return false;
}

// Polls until done() holds; the limit only keeps a window manager that never answers from
// hanging the caller.
template <typename F> bool waitFor(F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

constexpr std::chrono::milliseconds settleLimit{1000};

// Leaves the maximised states, which make the window manager ignore geometry; true when the
// window was maximised. The state is published before the rest of the change is done (openbox
// writes it before the decorations and the restored geometry), so the restore is awaited too.
bool leaveMaximized(X11Connection& x, WindowId w) {
    if (!isMaximized(x, w)) return false;
    auto* e = x.ewmh();
    const auto maximised = clientRect(x, w);
    requestState(x, w, false, e->_NET_WM_STATE_MAXIMIZED_VERT, e->_NET_WM_STATE_MAXIMIZED_HORZ);
    if (!waitFor([&] { return !isMaximized(x, w); }, settleLimit)) return true;
    waitFor([&] { return clientRect(x, w) != maximised; }, settleLimit);
    return true;
}

bool hasStaticGravity(X11Connection& x, WindowId w) {
    xcb_size_hints_t hints{};
    if (!xcb_icccm_get_wm_normal_hints_reply(x.xcb(), xcb_icccm_get_wm_normal_hints(x.xcb(), w),
                                             &hints, nullptr))
        return false;
    return (hints.flags & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) &&
           hints.win_gravity == XCB_GRAVITY_STATIC;
}

// What a geometry request was built on: the decorations read and the client rectangle asked.
struct SentGeometry {
    Extents frame;
    Rect client;
};

// Position and size as the window manager reads them: with north-west gravity x,y is the
// corner of the decorated frame and w,h the client size.

SentGeometry sendGeometry(X11Connection& x, WindowId w, const Rect& outer, bool move, bool resize) {
    const Extents frame = frameExtents(x, w);
    const Rect client = clientFromOuter(outer, frame, gtkFrameExtents(x, w));
    const int32_t fx = toPixel(client.x - frame.left);
    const int32_t fy = toPixel(client.y - frame.top);
    const uint32_t cw = toLength(client.width);
    const uint32_t ch = toLength(client.height);
    const SentGeometry sent{frame, Rect(fx + frame.left, fy + frame.top, cw, ch)};

    if (x.wmSupports(x.ewmh()->_NET_MOVERESIZE_WINDOW)) {
        uint32_t flags = 0;
        if (move) flags |= XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y;
        if (resize) flags |= XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT;
        xcb_ewmh_request_moveresize_window(
            x.ewmh(), x.screenNumber(), w, XCB_GRAVITY_NORTH_WEST,
            static_cast<xcb_ewmh_client_source_type_t>(sourcePager),
            static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(flags), static_cast<uint32_t>(fx),
            static_cast<uint32_t>(fy), cw, ch);
        return sent;
    }
    // A plain configure request is read with the window's own gravity.
    const bool staticGravity = hasStaticGravity(x, w);
    uint16_t mask = 0;
    uint32_t values[4];
    int n = 0;
    if (move) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values[n++] = static_cast<uint32_t>(staticGravity ? toPixel(client.x) : fx);
        values[n++] = static_cast<uint32_t>(staticGravity ? toPixel(client.y) : fy);
    }
    if (resize) {
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        values[n++] = cw;
        values[n++] = ch;
    }
    xcb_configure_window(x.xcb(), w, mask, values);
    return sent;
}

// Right after the maximised state is left, the decorations read may still be those of the
// maximised window. The window manager handles requests in order, so once it has acted on ours
// all it did before is visible: a request built on extents that changed meanwhile goes again.
void place(X11Connection& x, WindowId w, const Rect& outer, bool move, bool resize,
           bool leftMaximized) {
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        const auto before = clientRect(x, w);
        const SentGeometry sent = sendGeometry(x, w, outer, move, resize);
        x.flush();
        if (!leftMaximized || attempt == attempts) return;
        auto landed = [&] {
            const auto now = clientRect(x, w);
            if (!now || now != before) return true;
            return (!move || now->origin() == sent.client.origin()) &&
                   (!resize || now->size() == sent.client.size());
        };
        waitFor(landed, settleLimit);
        if (frameExtents(x, w) == sent.frame) return;
    }
}

} // namespace

void requestOuterFrame(X11Connection& x, WindowId w, const Rect& outer) {
    const bool leftMaximized = leaveMaximized(x, w);
    place(x, w, outer.standardized(), true, true, leftMaximized);
}

void requestOuterPosition(X11Connection& x, WindowId w, Point topLeft) {
    auto current = outerFrame(x, w);
    if (!current) return;
    const bool leftMaximized = leaveMaximized(x, w);
    place(x, w, Rect(topLeft, current->size()), true, false, leftMaximized);
}

void requestOuterSize(X11Connection& x, WindowId w, Size size) {
    auto current = outerFrame(x, w);
    if (!current) return;
    const bool leftMaximized = leaveMaximized(x, w);
    Rect target(current->origin(), {std::fabs(size.width), std::fabs(size.height)});
    place(x, w, target, false, true, leftMaximized);
}

void requestMinimize(X11Connection& x, WindowId w) {
    constexpr uint32_t iconicState = 3;
    x.sendRootMessage(w, x.atom("WM_CHANGE_STATE"), {iconicState, 0, 0, 0, 0});
    x.flush();
}

void requestActivate(X11Connection& x, WindowId w) {
    const xcb_timestamp_t time = x.serverTime();
    const WindowId current = activeWindow(x).value_or(XCB_WINDOW_NONE);
    x.sendRootMessage(w, x.ewmh()->_NET_ACTIVE_WINDOW, {sourcePager, time, current, 0, 0});
    x.flush();
}

void requestRaise(X11Connection& x, WindowId w) {
    if (x.wmSupports(x.ewmh()->_NET_RESTACK_WINDOW)) {
        x.sendRootMessage(w, x.ewmh()->_NET_RESTACK_WINDOW,
                          {sourcePager, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x.xcb(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    x.flush();
}

void requestDesktop(X11Connection& x, WindowId w, uint32_t desktop) {
    x.sendRootMessage(w, x.ewmh()->_NET_WM_DESKTOP, {desktop, sourcePager, 0, 0, 0});
    x.flush();
}

void requestState(X11Connection& x, WindowId w, bool add, xcb_atom_t state, xcb_atom_t second) {
    x.sendRootMessage(w, x.ewmh()->_NET_WM_STATE,
                      {add ? stateAdd : stateRemove, state, second, sourcePager, 0});
    x.flush();
}

} // namespace vantory::x11
