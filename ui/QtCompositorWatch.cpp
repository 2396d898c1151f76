#include "ui/QtCompositorWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace vantory {

namespace {

xcb_connection_t* qtConnection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

QtCompositorWatch::QtCompositorWatch() {
    auto* c = qtConnection();
    if (!c) return;
    const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    // Qt opens the display's default screen, the first one on the displays we run on.
    const char* name = "_NET_WM_CM_S0";
    auto version = xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
    auto atom = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::free(xcb_xfixes_query_version_reply(c, version, nullptr));
    auto* atomReply = xcb_intern_atom_reply(c, atom, nullptr);
    if (!atomReply) return;
    selection_ = atomReply->atom;
    std::free(atomReply);
    selectionNotify_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);

    // Selecting first: a change between the two requests is then reported, not missed.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_xfixes_select_selection_input(c, root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
    running_ = owner && owner->owner != XCB_NONE;
    std::free(owner);
    QCoreApplication::instance()->installNativeEventFilter(this);
    watching_ = true;
}

QtCompositorWatch::~QtCompositorWatch() {
    if (watching_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool QtCompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != selectionNotify_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) return false;
    const bool now = notify->owner != XCB_NONE;
    if (now != running_) {
        running_ = now;
        observers_.forEach([](const auto& f) { f(); });
    }
    // Qt reads the same events for its clipboard; they go on to it.
    return false;
}

} // namespace vantory
