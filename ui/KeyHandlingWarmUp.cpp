#include "ui/KeyHandlingWarmUp.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>
#include <cstdlib>

namespace vantory {

namespace {

enum class WarmUp { notYet, asking, done };
WarmUp state = WarmUp::notYet;

// The modifier map's reply is looked for once a turn, never waited for.
constexpr int kPollMilliseconds = 10;
constexpr int kPolls = 100;

xcb_keycode_t shiftKeycode(const xcb_get_modifier_mapping_reply_t& reply) {
    // The first row of the map holds the keys that act as Shift.
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(&reply);
    for (int i = 0; i < reply.keycodes_per_modifier; ++i)
        if (codes[i] != 0) return codes[i];
    return 0;
}

void pressAndRelease(xcb_connection_t* c, xcb_window_t window, xcb_keycode_t code) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        xcb_key_press_event_t e{};
        e.response_type = type;
        e.detail = code;
        e.time = XCB_CURRENT_TIME;
        e.root = root;
        e.event = window;
        e.child = XCB_NONE;
        e.same_screen = 1;
        // No event mask: the event goes to the window's creator alone, this program.
        xcb_send_event(c, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    }
    xcb_flush(c);
}

void poll(QPointer<QWidget> field, xcb_connection_t* c, unsigned sequence, int left) {
    QTimer::singleShot(kPollMilliseconds, [field, c, sequence, left] {
        void* raw = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(c, sequence, &raw, &error)) {
            if (left > 0) {
                poll(field, c, sequence, left - 1);
            } else {
                xcb_discard_reply(c, sequence);
                state = WarmUp::notYet;
            }
            return;
        }
        std::free(error);
        auto* reply = static_cast<xcb_get_modifier_mapping_reply_t*>(raw);
        const xcb_keycode_t shift = reply ? shiftKeycode(*reply) : 0;
        std::free(reply);
        // Only into the field that still has the keyboard; otherwise the next focus tries again.
        QWidget* window = field ? field->window() : nullptr;
        if (shift == 0 || !window || !field->hasFocus() || !window->isActiveWindow() ||
            !window->windowHandle()) {
            state = WarmUp::notYet;
            return;
        }
        pressAndRelease(c, xcb_window_t(window->winId()), shift);
        state = WarmUp::done;
    });
}

} // namespace

void warmUpKeyHandling(QWidget& field) {
    if (state != WarmUp::notYet) return;
    // Only Qt's own compose handling has a table to make. An input method (IBus, Fcitx, XIM)
    // reads the keys itself, and some switch their mode on a lone Shift.
    const QByteArray module = qgetenv("QT_IM_MODULE");
    if (!module.isEmpty() && module != "compose") {
        state = WarmUp::done;
        return;
    }
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    state = WarmUp::asking;
    const auto cookie = xcb_get_modifier_mapping(c);
    xcb_flush(c);
    poll(QPointer<QWidget>(&field), c, cookie.sequence, kPolls);
}

} // namespace vantory
