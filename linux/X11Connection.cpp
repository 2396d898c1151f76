/*
 * Wraps one xcb connection: replies become optionals and vectors, and raw events pass through one
 * queue of this class. Property reads are split into sending and collecting, and the single-window
 * and many-window readers are built on those two steps. Events read off the socket while waiting
 * for a timestamp or peeking go into pending_, which dispatchEvents empties before it polls for
 * more. Events, also those set aside, keep lastTime_ current. Requests are buffered by xcb, so
 * callers that send without reading a reply need flush.
 */
#include "linux/X11Connection.h"
#include "linux/X11ConnectionLost.h"

#include <xcb/randr.h>
#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>

namespace vantory::x11 {

namespace {

// Large enough for a client list or a title, small enough to bound a hostile property.
constexpr uint32_t maxPropertyLongs = 1u << 20;

// xcb allocates replies with malloc and leaves them to the caller, so they must go back through
// free rather than delete.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

std::unique_ptr<X11Connection> X11Connection::open(const std::string& displayName) {
    int screenNumber = 0;
    xcb_connection_t* conn =
        xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    // xcb_connect reports failure through an error state on the object it returns, and even such
    // an object has to be released with xcb_disconnect.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn) xcb_disconnect(conn);
        return nullptr;
    }
    std::unique_ptr<X11Connection> self(new X11Connection);
    // From here on self owns the connection: the early returns below close it through the
    // destructor.
    self->conn_ = conn;
    self->screenNumber_ = screenNumber;

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    // The iterator has run out when the display names a screen number the server does not have,
    // for instance screen 2 of a server with two screens, numbered 0 and 1.
    if (!it.rem) return nullptr;
    self->root_ = it.data->root;
    // The size is the one sent at connection setup; nothing here updates it when the root is
    // resized later.
    self->rootWidth_ = it.data->width_in_pixels;
    self->rootHeight_ = it.data->height_in_pixels;

    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn, &self->ewmh_);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&self->ewmh_, cookies, nullptr)) return nullptr;
    // Set after the atoms are filled in, so that the destructor wipes the EWMH data just when
    // there is some.
    self->ewmhReady_ = true;

    self->helper_ = xcb_generate_id(conn);
    // Values follow the order of their mask bits: override-redirect first, then the event mask.
    // Override-redirect keeps the window manager's hands off the helper, and property changes must
    // be selected for serverTime to get its answer.
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, self->helper_, self->root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // The root's property changes carry activation and desktop switches.
    self->selectEvents(self->root_, XCB_EVENT_MASK_PROPERTY_CHANGE);
    self->flush();
    return self;
}

X11Connection::~X11Connection() {
    // Events still waiting here are owned by the queue, since dispatchEvents frees an event after
    // handing it out.
    for (auto* e : pending_)
        std::free(e);
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (conn_) {
        if (helper_ != XCB_WINDOW_NONE) xcb_destroy_window(conn_, helper_);
        xcb_flush(conn_);
        xcb_disconnect(conn_);
    }
}

int X11Connection::fileDescriptor() const {
    return xcb_get_file_descriptor(conn_);
}

bool X11Connection::hasExtension(xcb_extension_t& extension, std::string_view name,
                                 std::string_view standIn) {
    // The key is the address of xcb's extension object, so the answer is found again without
    // comparing names.
    if (auto it = extensions_.find(&extension); it != extensions_.end()) return it->second;
    const auto* data = xcb_get_extension_data(conn_, &extension);
    const bool present = data && data->present;
    extensions_.emplace(&extension, present);
    // A failed connection also yields no extension data; the message is held back then, as it
    // would blame the server for lacking something.
    if (!present && !xcb_connection_has_error(conn_)) {
        // Once per program, however many connections find it missing.
        static std::mutex mutex;
        static std::set<std::string, std::less<>> told;
        std::lock_guard lock(mutex);
        if (told.emplace(name).second)
            std::cerr << "Pivora: the X server has no " << name << " extension; " << standIn
                      << "\n";
    }
    return present;
}

bool X11Connection::hasRandr() {
    return hasExtension(xcb_randr_id, "RANDR", "one screen is taken from the root window");
}

bool X11Connection::hasResources() {
    return hasExtension(xcb_res_id, "X-Resource",
                        "the owner of a window is taken from _NET_WM_PID alone");
}

std::string connectionLostLine(int error) {
    std::string line = "Pivora: lost the connection to the X display";
    if (error != 0) line += " (xcb error " + std::to_string(error) + ")";
    return line + "; Pivora is ending\n";
}

bool X11Connection::isBroken() {
    const int error = xcb_connection_has_error(conn_);
    if (error == 0) return false;
    if (!brokenReported_) {
        brokenReported_ = true;
        std::cerr << connectionLostLine(error);
    }
    return true;
}

xcb_atom_t X11Connection::atom(std::string_view name) {
    std::string key(name);
    if (auto it = atoms_.find(key); it != atoms_.end()) return it->second;
    // The 0 means the atom is created if no client has named it yet. A refusal is cached like a
    // success, so the name is not asked again.
    auto cookie = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(key.size()), key.data());
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookie, nullptr));
    xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    atoms_.emplace(std::move(key), result);
    return result;
}

std::string X11Connection::atomName(xcb_atom_t a) {
    if (auto it = atomNames_.find(a); it != atomNames_.end()) return it->second;
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, a), nullptr));
    // Unlike in atom(), a failure is not cached, and the next call asks the server again.
    if (!reply) return {};
    std::string name(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
    atomNames_.emplace(a, name);
    return name;
}

bool X11Connection::wmSupports(xcb_atom_t a) {
    // The list is kept for the life of the connection, an empty one included.
    if (!supported_) supported_ = cardinals(root_, ewmh_._NET_SUPPORTED, XCB_ATOM_ATOM);
    return std::find(supported_->begin(), supported_->end(), a) != supported_->end();
}

std::optional<Property> X11Connection::property(WindowId window, xcb_atom_t name, xcb_atom_t type) {
    if (window == XCB_WINDOW_NONE || name == XCB_ATOM_NONE) return std::nullopt;
    return propertyReply(askProperty(window, name, type), type);
}

xcb_get_property_cookie_t X11Connection::askProperty(WindowId window, xcb_atom_t name,
                                                     xcb_atom_t type) {
    // The limit counts 32-bit units, so 1 << 20 of them allow 4 MiB; a longer property is cut
    // there. The first 0 leaves the property in place after reading.
    return xcb_get_property(conn_, 0, window, name, type, 0, maxPropertyLongs);
}

std::optional<Property> X11Connection::propertyReply(xcb_get_property_cookie_t cookie,
                                                     xcb_atom_t type) {
    // With no place given for the error, xcb frees it, so a vanished window shows up here as a
    // null reply and not as an event.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn_, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    // On a type mismatch the server answers with the actual type and no data. Without this test
    // that would pass for a property that is present but empty.
    if (type != XCB_ATOM_ANY && reply->type != type) return std::nullopt;
    Property p;
    p.type = reply->type;
    p.format = reply->format;
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    p.bytes.assign(data, data + std::max(length, 0));
    return p;
}

std::vector<uint32_t> X11Connection::cardinalsOf(const std::optional<Property>& p) {
    if (!p || p->format != 32) return {};
    // Format 32 takes four bytes an item: 12 bytes give 3 items. Copying avoids reading the byte
    // buffer through a pointer of another type.
    std::vector<uint32_t> items(p->bytes.size() / 4);
    if (!items.empty()) std::memcpy(items.data(), p->bytes.data(), items.size() * 4);
    return items;
}

std::vector<uint32_t> X11Connection::cardinals(WindowId window, xcb_atom_t name, xcb_atom_t type) {
    return cardinalsOf(property(window, name, type));
}

std::optional<uint32_t> X11Connection::cardinal(WindowId window, xcb_atom_t name, xcb_atom_t type) {
    auto items = cardinals(window, name, type);
    if (items.empty()) return std::nullopt;
    return items.front();
}

std::vector<xcb_get_property_cookie_t> X11Connection::askEach(const std::vector<WindowId>& windows,
                                                              xcb_atom_t name, xcb_atom_t type) {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    // Nothing is awaited in this loop, so the cost in waiting does not grow with the number of
    // windows. Cookies keep the order of the windows.
    for (WindowId w : windows)
        cookies.push_back(askProperty(w, name, type));
    return cookies;
}

std::vector<std::vector<uint32_t>>
X11Connection::cardinalsOfEach(const std::vector<xcb_get_property_cookie_t>& asked,
                               xcb_atom_t type) {
    std::vector<std::vector<uint32_t>> out;
    out.reserve(asked.size());
    // A window that fails adds an empty vector instead of being skipped, so that index i still
    // belongs to cookie i. A cookie's reply can be collected once.
    for (auto cookie : asked)
        out.push_back(cardinalsOf(propertyReply(cookie, type)));
    return out;
}

std::vector<std::vector<uint32_t>>
X11Connection::cardinalsOfEach(const std::vector<WindowId>& windows, xcb_atom_t name,
                               xcb_atom_t type) {
    return cardinalsOfEach(askEach(windows, name, type), type);
}

void X11Connection::sendRootMessage(WindowId window, xcb_atom_t type,
                                    std::array<uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    // The two substructure masks are what make the event reach the window manager, which selects
    // them on the root. The message stays in xcb's buffer until something flushes.
    xcb_send_event(conn_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

xcb_timestamp_t X11Connection::serverTime() {
    const xcb_atom_t marker = atom("_VANTORY_TIMESTAMP");
    xcb_change_property(conn_, XCB_PROP_MODE_APPEND, helper_, marker, XCB_ATOM_CARDINAL, 32, 0,
                        nullptr);
    // The append must leave the buffer before the wait below, which blocks until an event arrives.
    xcb_flush(conn_);
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn_)) {
        // The top bit marks events sent by another client; masking it off leaves the event type.
        const auto kind = event->response_type & 0x7f;
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* pn = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (pn->window == helper_ && pn->atom == marker) {
                lastTime_ = pn->time;
                std::free(event);
                // Told once the wait is over. With three other events read before the marker's,
                // pending_ holds three that no longer make the descriptor readable, and this call
                // is what gets them dispatched.
                if (!pending_.empty() && setAside_) setAside_();
                return lastTime_;
            }
        }
        noteTimestamp(*event);
        pending_.push_back(event);
    }
    // Reached when the wait returns null, which means that the connection has failed.
    return XCB_CURRENT_TIME;
}

xcb_timestamp_t X11Connection::lastTimestamp() {
    return lastTime_ != XCB_CURRENT_TIME ? lastTime_ : serverTime();
}

void X11Connection::noteTimestamp(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
        // Key, button and motion events carry their time at the same place, so one cast serves
        // them all.
        lastTime_ = reinterpret_cast<const xcb_key_press_event_t&>(event).time;
        break;
    case XCB_PROPERTY_NOTIFY:
        lastTime_ = reinterpret_cast<const xcb_property_notify_event_t&>(event).time;
        break;
    default:
        break;
    }
}

void X11Connection::flush() {
    xcb_flush(conn_);
}

void X11Connection::sync() {
    // The focus itself is of no interest. The server handles a connection's requests in order, so
    // a reply to this one proves that the earlier ones are done.
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

void X11Connection::peekEvents(const std::function<void(const xcb_generic_event_t&)>& peek) {
    const std::size_t before = pending_.size();
    // Starts behind the events an earlier peek has shown: with five pending and peeked_ at 3,
    // those at index 3 and 4 are shown here.
    for (std::size_t i = peeked_; i < pending_.size(); ++i)
        peek(*pending_[i]);
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
        noteTimestamp(*event);
        pending_.push_back(event);
        peek(*event);
    }
    peeked_ = pending_.size();
    // Told just when this call queued something new; older pending events were announced when they
    // were set aside.
    if (pending_.size() > before && setAside_) setAside_();
}

void X11Connection::dispatchEvents(const std::function<void(const xcb_generic_event_t&)>& handler) {
    while (!pending_.empty()) {
        xcb_generic_event_t* event = pending_.front();
        // Taken off the queue before the handler runs, because the handler may call serverTime or
        // peekEvents, which append to pending_. The count of peeked events shrinks with the front.
        pending_.pop_front();
        if (peeked_ > 0) --peeked_;
        handler(*event);
        std::free(event);
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
        noteTimestamp(*event);
        handler(*event);
        // The event ends with the handler's call, so a handler must copy what it wants to keep.
        std::free(event);
    }
}

void X11Connection::selectEvents(WindowId window, uint32_t mask) {
    uint32_t& selected = masks_[window];
    if ((selected | mask) == selected && selected != 0) return;
    // The server replaces this client's whole mask on a window, so the union is sent. With
    // property changes (0x400000) selected, adding structure changes (0x20000) sends 0x420000;
    // sending the new bit alone would drop the first.
    selected |= mask;
    xcb_change_window_attributes(conn_, window, XCB_CW_EVENT_MASK, &selected);
}

bool X11Connection::checked(xcb_void_cookie_t cookie) {
    // Waits for the server's verdict, so it can cost a round trip. The cookie must come from a
    // _checked variant of a request; the error of an unchecked one arrives as an event instead.
    if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

} // namespace vantory::x11
