#include "linux/X11Control.h"

#include "linux/X11Window.h"

#include <xcb/xcb_icccm.h>

#include <cmath>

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

bool hasStaticGravity(X11Connection& x, WindowId w) {
    xcb_size_hints_t hints{};
    if (!xcb_icccm_get_wm_normal_hints_reply(x.xcb(), xcb_icccm_get_wm_normal_hints(x.xcb(), w),
                                             &hints, nullptr))
        return false;
    return (hints.flags & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) &&
           hints.win_gravity == XCB_GRAVITY_STATIC;
}

} // namespace

// Position and size as the window manager reads them: with north-west gravity x,y is the
// corner of the decorated frame and w,h the client size.
SentGeometry requestOuterFrame(X11Connection& x, WindowId w, const Rect& outerFrame, bool move,
                               bool resize) {
    const auto sent = requestOuterFrame(x, w, outerFrame, move, resize, frameExtents(x, w),
                                        gtkFrameExtents(x, w));
    x.flush();
    return sent;
}

SentGeometry requestOuterFrame(X11Connection& x, WindowId w, const Rect& outerFrame, bool move,
                               bool resize, const Extents& frame, const Extents& shadow) {
    const Rect outer = outerFrame.standardized();
    const Rect client = clientFromOuter(outer, frame, shadow);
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

bool isMaximized(X11Connection& x, WindowId w) {
    return isMaximized(x, netStates(x, w));
}

bool isMaximized(X11Connection& x, const std::vector<uint32_t>& states) {
    auto* e = x.ewmh();
    for (xcb_atom_t s : states)
        if (s == e->_NET_WM_STATE_MAXIMIZED_VERT || s == e->_NET_WM_STATE_MAXIMIZED_HORZ)
            return true;
    return false;
}

void requestLeaveMaximized(X11Connection& x, WindowId w) {
    auto* e = x.ewmh();
    requestState(x, w, false, e->_NET_WM_STATE_MAXIMIZED_VERT, e->_NET_WM_STATE_MAXIMIZED_HORZ);
}

void requestMinimize(X11Connection& x, WindowId w) {
    constexpr uint32_t iconicState = 3;
    x.sendRootMessage(w, x.atom("WM_CHANGE_STATE"), {iconicState, 0, 0, 0, 0});
    x.flush();
}

void requestActivate(X11Connection& x, WindowId w) {
    requestActivate(x, w, x.serverTime());
}

void requestRestore(X11Connection& x, WindowId w) {
    // Mapping an iconic window asks for its normal state (ICCCM), but window managers take that
    // for an activation (openbox does). Those that honour a request to leave the hidden state
    // restore without focusing and have the window mapped by the time they read the map
    // request, which then asks nothing more; the others still act on the map request.
    requestState(x, w, false, x.ewmh()->_NET_WM_STATE_HIDDEN);
    xcb_map_window(x.xcb(), w);
    x.flush();
}

void requestActivate(X11Connection& x, WindowId w, xcb_timestamp_t time) {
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

void sendStartupMessage(X11Connection& x, const std::string& message) {
    // In pieces of 20 bytes, the first under its own type; the closing NUL ends the message.
    const std::string text = message + '\0';
    xcb_atom_t type = x.atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = x.atom("_NET_STARTUP_INFO");
    for (size_t at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = x.helperWindow();
        event.type = type;
        text.copy(reinterpret_cast<char*>(event.data.data8), 20, at);
        xcb_send_event(x.xcb(), 0, x.root(), XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        type = more;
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
