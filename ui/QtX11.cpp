/*
 * Talks to the X server over the xcb connection Qt opened, so requests made here keep their order
 * with Qt's own. The free functions fetch that connection at each call and give up quietly without
 * one; atoms and shared memory abilities are remembered per connection. CompositorSelection
 * subscribes once, then picks its events out of those Qt reads. SharedPixels cycles through three
 * steps: image() hands out a buffer, the caller paints it, send() queues it. A native event filter
 * then counts the server's completions and runs the read callback when none is outstanding.
 */
#include "ui/QtX11.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace vantory::qtx11 {

namespace {

// Asked afresh at each call rather than cached, so the answer turns null once the application
// object is gone.
xcb_connection_t* connection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Non-null under other platforms' plugins too, with no connection behind it.
    return x11 ? x11->connection() : nullptr;
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
// Owns a malloc'ed xcb reply and frees it on scope exit. Callers pass no error pointer to xcb, so
// a null reply is their sign of failure.
template <typename T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

// The atoms a call needs, asked once per connection: panels write them at every show. All
// requests go out before the first reply is read, one round trip for the lot.
enum Atom {
    // The enumerators index atomNames and the interned array, so a new atom must take the same
    // position in both lists, ahead of atomCount.
    above,
    skipTaskbar,
    skipPager,
    sticky,
    desktop,
    state,
    opacity,
    blurBehind,
    compositorManager,
    atomCount
};
constexpr std::array<const char*, atomCount> atomNames{
    "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_STICKY", "_NET_WM_DESKTOP", "_NET_WM_STATE", "_NET_WM_WINDOW_OPACITY",
    "_KDE_NET_WM_BLUR_BEHIND_REGION",
    // Qt opens the display's default screen, the first one on the displays we run on.
    "_NET_WM_CM_S0"};

// The result is kept in unguarded statics, so calls belong on one thread. Callers check the
// connection for null first.
const std::array<xcb_atom_t, atomCount>& atoms(xcb_connection_t* c) {
    static xcb_connection_t* known = nullptr;
    static std::array<xcb_atom_t, atomCount> interned{};
    if (known == c) return interned;
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies;
    // The 0 asks the server to create a missing atom, so a name no other program has used yet
    // still gets a valid one.
    for (std::size_t i = 0; i < atomCount; ++i)
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(atomNames[i])), atomNames[i]);
    for (std::size_t i = 0; i < atomCount; ++i) {
        auto r = reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        interned[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // Set even when some atom came back as XCB_ATOM_NONE: a failed name is not asked for again on
    // this connection.
    known = c;
    return interned;
}

// WId is as wide as a pointer, while X window ids fit in 32 bits, so the narrowing loses nothing.
xcb_window_t id(WId window) {
    return static_cast<xcb_window_t>(window);
}

// What the display's shared memory offers, asked once per connection.
struct SharedMemory {
    xcb_connection_t* connection = nullptr;
    bool usable = false;
    std::uint8_t completion = 0;
    std::uint8_t opcode = 0;
};

// Each early return leaves usable false, and that answer holds until the connection changes. With
// no connection the default record matches null and is returned as it is.
const SharedMemory& sharedMemory() {
    static SharedMemory known;
    auto* c = connection();
    if (known.connection == c) return known;
    // Resets the other fields too, so nothing learned from an earlier connection survives.
    known = {c};
    if (!c) return known;
    const auto* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (!extension || !extension->present) return known;
    const auto version = reply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    // Memory is handed over as a file from 1.2 on: nothing is left behind if we crash.
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 2))
        return known;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto order =
        Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    // Pixels go into the shared memory in the processor's own order and the server reads them as
    // they lie, so the two orders must agree.
    if (setup->image_byte_order != order) return known;
    // Qt makes a translucent window 32 deep and any other as deep as the root.
    bool deep24 = false, deep32 = false;
    // Buffers are laid out at four bytes a pixel whatever the window's depth, so a server that
    // packs 24 deep pixels into three bytes does not qualify.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        deep24 = deep24 || (f.data->depth == 24 && f.data->bits_per_pixel == 32);
        deep32 = deep32 || (f.data->depth == 32 && f.data->bits_per_pixel == 32);
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    known.usable =
        deep24 && deep32 && screen && (screen->root_depth == 24 || screen->root_depth == 32);
    // Extension event and opcode numbers are assigned by the server, so they are worked out from
    // what it reported.
    known.completion = static_cast<std::uint8_t>(extension->first_event + XCB_SHM_COMPLETION);
    known.opcode = extension->major_opcode;
    return known;
}

} // namespace

bool available() {
    return connection() != nullptr;
}

void writePanelHints(WId window, const PanelHints& hints) {
    auto* c = connection();
    if (!c) return;
    const auto& a = atoms(c);
    if (hints.opacity < 1) {
        // Scales 0..1 to the full 32-bit range: 0.5 gives 2147483647.5, which rounds to 2147483648
        // (0x80000000).
        const auto value = static_cast<uint32_t>(std::llround(hints.opacity * 0xFFFFFFFFu));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id(window), a[opacity], XCB_ATOM_CARDINAL, 32,
                            1, &value);
    }
    std::vector<xcb_atom_t> states{a[above], a[skipTaskbar], a[skipPager]};
    if (hints.allDesktops) {
        states.push_back(a[sticky]);
        // By the window manager convention, this value in the desktop property means every
        // desktop.
        const uint32_t all = 0xFFFFFFFF;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id(window), a[desktop], XCB_ATOM_CARDINAL, 32,
                            1, &all);
    }
    // Replaces the whole list, so all wanted states must be in this one write.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id(window), a[state], XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(c);
}

void ignorePropertyChanges(WId window) {
    auto* c = connection();
    if (!c) return;
    // The event mask is kept per client and can only be set whole. The current one is read so that
    // a single bit can be cleared and Qt's other events kept.
    const auto attributes = reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id(window)), nullptr));
    if (!attributes || !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) return;
    const uint32_t mask = attributes->your_event_mask & ~uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_change_window_attributes(c, id(window), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
}

void dropTransientFor(WId window) {
    auto* c = connection();
    if (!c) return;
    xcb_delete_property(c, id(window), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(c);
}

void stackBeside(WId window, WId sibling, bool above) {
    auto* c = connection();
    if (!c) return;
    // The values must follow the order of their mask bits, sibling before stack mode.
    const uint32_t values[] = {id(sibling),
                               uint32_t(above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW)};
    xcb_configure_window(c, id(window), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_flush(c);
}

void setBlurBehind(WId window, const std::vector<QRect>& deviceRects) {
    auto* c = connection();
    if (!c) return;
    const xcb_atom_t atom = atoms(c)[blurBehind];
    // Left for Qt's next flush: the blur is a finish after the first frame.
    if (deviceRects.empty()) {
        xcb_delete_property(c, id(window), atom);
        return;
    }
    // x, y, width, height for each rectangle.
    std::vector<uint32_t> values;
    // Four values a rectangle: two rectangles give eight, and the property's length counts values,
    // not rectangles.
    values.reserve(deviceRects.size() * 4);
    for (const QRect& r : deviceRects)
        values.insert(values.end(), {uint32_t(r.x()), uint32_t(r.y()), uint32_t(r.width()),
                                     uint32_t(r.height())});
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id(window), atom, XCB_ATOM_CARDINAL, 32,
                        static_cast<uint32_t>(values.size()), values.data());
}

bool compositorRunning() {
    auto* c = connection();
    if (!c) return false;
    auto owner = reply(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, atoms(c)[compositorManager]), nullptr));
    // A failed query counts as no compositor.
    return owner && owner->owner != XCB_NONE;
}

std::optional<bool> CompositorSelection::watch() {
    auto* c = connection();
    if (!c) return std::nullopt;
    const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return std::nullopt;
    // XFixes expects a client to announce its version before any other request to it. The reply is
    // only read to be freed.
    auto version = xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
    selection_ = atoms(c)[compositorManager];
    std::free(xcb_xfixes_query_version_reply(c, version, nullptr));
    if (selection_ == XCB_ATOM_NONE) return std::nullopt;
    // Stays 0 if watch() gave up earlier, which ownerChange() takes as not watching.
    selectionNotify_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    // Selecting first: a change between the two requests is then reported, not missed.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_xfixes_select_selection_input(c, root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    auto owner =
        reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    return owner && owner->owner != XCB_NONE;
}

// Returns nullopt for anything but an owner change of the watched selection, so callers can pass
// every native event through.
std::optional<bool> CompositorSelection::ownerChange(const QByteArray& eventType,
                                                     const void* message) const {
    if (selectionNotify_ == 0 || eventType != "xcb_generic_event_t") return std::nullopt;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    if ((event->response_type & 0x7f) != selectionNotify_) return std::nullopt;
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
    if (notify->selection != selection_) return std::nullopt;
    return notify->owner != XCB_NONE;
}

std::optional<QImage> rootWindowPixels() {
    auto* c = connection();
    if (!c) return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    // A null image means there is a server but no usable pixels, as distinct from nullopt for no
    // server.
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32)) return QImage();
    const auto width = screen->width_in_pixels, height = screen->height_in_pixels;
    auto image = reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u),
        nullptr));
    if (!image) return QImage();
    const auto length = xcb_get_image_data_length(image.get());
    // Rejects a server that packs pixels tighter: 1920 by 1080 needs 8294400 bytes, and three
    // bytes a pixel would give only 6220800.
    if (length < int(width) * int(height) * 4 ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return QImage();
    QImage view(xcb_get_image_data(image.get()), width, height, int(width) * 4,
                QImage::Format_RGB32);
    // The view merely points into the reply, which is freed on return, so the pixels must be
    // copied out.
    return view.copy();
}

void roundTrip() {
    auto* c = connection();
    if (!c) return;
    // The input focus is of no interest. Any request with a reply would do, since the server
    // answers a connection's requests in order.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Holds the server-side objects and the count of unread sends. It keeps a reference to its owner,
// which stays valid because SharedPixels cannot be copied or moved.
struct SharedPixels::State final : QAbstractNativeEventFilter {
    explicit State(SharedPixels& owner) : owner(owner), c(connection()) {
        if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
    }
    ~State() override {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    // The server reports having read the last frame sent, or that a put failed (the window
    // went first): either way the image is ours again.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (unread == 0 || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        const SharedMemory& shm = sharedMemory();
        if (kind == shm.completion && shm.completion != 0) {
            const auto* done = static_cast<const xcb_shm_completion_event_t*>(message);
            // Another buffer's completion is passed on, so that buffer's own filter can see it. A
            // late one for a buffer already dropped is ignored here too.
            if (done->shmseg != segment) return false;
            finish(unread - 1);
            return true;
        }
        if (kind == 0) {
            const auto* error = static_cast<const xcb_generic_error_t*>(message);
            if (error->major_code == shm.opcode && error->minor_code == XCB_SHM_PUT_IMAGE)
                finish(0);
        }
        return false;
    }

    // The count is lowered before the callback runs, so busy() is already false there and the
    // callback may paint and send again. With two sends outstanding, the first completion leaves 1
    // and calls nothing.
    void finish(int left) {
        unread = left;
        if (unread == 0 && owner.read) owner.read();
    }

    // Forgets outstanding sends without running the read callback.
    void dropBuffer() {
        // The connection goes with the application, so after that only our own mapping is left to
        // undo.
        if (segment != 0 && qGuiApp) {
            // After the puts before it: the server is done with the memory by then.
            xcb_shm_detach(c, segment);
            xcb_flush(c);
        }
        // The server has a mapping of its own, so removing ours does not disturb puts still
        // queued.
        if (memory) munmap(memory, bytes);
        segment = 0;
        memory = nullptr;
        bytes = 0;
        image = QImage();
        unread = 0;
    }

    void dropWindow() {
        if (gc != 0 && qGuiApp) xcb_free_gc(c, gc);
        gc = 0;
        window = 0;
        depth = 0;
    }

    SharedPixels& owner;
    xcb_connection_t* c;
    xcb_window_t window = 0;
    std::uint8_t depth = 0;
    xcb_gcontext_t gc = 0;
    xcb_shm_seg_t segment = 0;
    void* memory = nullptr;
    std::size_t bytes = 0;
    QImage image;
    std::uint64_t buffer = 0;
    // Sends whose reading the server has not yet reported.
    int unread = 0;
};

SharedPixels::SharedPixels() : state_(std::make_unique<State>(*this)) {}

// Runs before state_ is destroyed, whose destructor removes the event filter but frees no buffer
// or window resources.
SharedPixels::~SharedPixels() {
    release();
}

bool SharedPixels::supported() {
    return sharedMemory().usable;
}

// The pointer returned is to a member, so it stays the same across calls while the image behind it
// may be replaced. A different window of the same size gets a new graphics context but keeps the
// buffer, its pixels and its count.
QImage* SharedPixels::image(WId target, QSize deviceSize, double ratio) {
    State& s = *state_;
    if (!s.c || !sharedMemory().usable || deviceSize.isEmpty()) return nullptr;
    const xcb_window_t window = id(target);
    if (window != s.window) {
        s.dropWindow();
        // Once per window made: how deep Qt made it.
        const auto geometry =
            reply(xcb_get_geometry_reply(s.c, xcb_get_geometry(s.c, window), nullptr));
        // The depth sent with a put must match the window's. On failure s.window stays 0, so the
        // next call asks again.
        if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) return nullptr;
        s.gc = xcb_generate_id(s.c);
        const uint32_t noExposures = 0;
        xcb_create_gc(s.c, s.gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        s.window = window;
        s.depth = geometry->depth;
    }
    // The old buffer goes first, so a failure below leaves no segment and send() does nothing.
    if (s.image.size() != deviceSize) {
        s.dropBuffer();
        const std::size_t stride = std::size_t(deviceSize.width()) * 4;
        const std::size_t bytes = stride * std::size_t(deviceSize.height());
        const int fd = memfd_create("pivora-panel-pixels", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        // The new file is empty and must be given its length before it is mapped. At 300 by 200
        // pixels the stride is 1200 and the length 240000 bytes.
        void* memory = ftruncate(fd, off_t(bytes)) == 0
                           ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
        if (memory == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        // xcb sends the file and closes it. Checked once per buffer (a round trip): a refusal
        // leaves the panel to Qt's store.
        const xcb_shm_seg_t segment = xcb_generate_id(s.c);
        // The final 1 attaches the memory read-only for the server, which only reads frames from
        // it.
        if (auto* error = xcb_request_check(s.c, xcb_shm_attach_fd_checked(s.c, segment, fd, 1))) {
            std::free(error);
            munmap(memory, bytes);
            return nullptr;
        }
        s.segment = segment;
        s.memory = memory;
        s.bytes = bytes;
        // Wraps the mapping without owning it; dropBuffer() unmaps the memory.
        s.image = QImage(static_cast<uchar*>(memory), deviceSize.width(), deviceSize.height(),
                         qsizetype(stride), QImage::Format_ARGB32_Premultiplied);
        ++s.buffer;
    }
    // Set on every call, since the ratio can change while the size in device pixels stays the
    // same.
    s.image.setDevicePixelRatio(ratio);
    return &s.image;
}

std::uint64_t SharedPixels::buffer() const {
    return state_->buffer;
}

bool SharedPixels::busy() const {
    return state_->unread > 0;
}

void SharedPixels::send(const std::vector<QRect>& deviceRects) {
    State& s = *state_;
    if (s.segment == 0 || s.window == 0) return;
    const QRect bounds = s.image.rect();
    std::vector<QRect> rects;
    // Clips to the image, as a put reaching outside it would be refused. In a 300 by 200 image, a
    // 40 by 40 rectangle at 280,190 becomes 20 by 10.
    for (const QRect& r : deviceRects)
        if (const QRect clipped = r & bounds; !clipped.isEmpty()) rects.push_back(clipped);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QRect& r = rects[i];
        // Only the last asks to be told when it is read: the server reads them in order.
        const bool last = i + 1 == rects.size();
        // Source and destination offsets are the same, as the image covers the window one to one.
        xcb_shm_put_image(s.c, s.window, s.gc, uint16_t(bounds.width()), uint16_t(bounds.height()),
                          uint16_t(r.x()), uint16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), int16_t(r.x()), int16_t(r.y()), s.depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, s.segment, 0);
    }
    // With nothing sent no completion will come, so counting this call would leave busy() true.
    if (rects.empty()) return;
    // One for each call, not each rectangle, to match the single completion asked for.
    ++s.unread;
    xcb_flush(s.c);
}

// The object can be used again afterwards: the next image() call makes the graphics context and
// the buffer anew.
void SharedPixels::release() {
    state_->dropBuffer();
    state_->dropWindow();
}

} // namespace vantory::qtx11
