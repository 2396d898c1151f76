#pragma once

// One xcb connection with the EWMH atoms, cached atom names and typed property reads. Every read
// that fails (window gone, property missing, wrong format) answers "no value".

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantory::x11 {

using WindowId = xcb_window_t;

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    std::vector<uint8_t> bytes;
};

class X11Connection {
public:
    // Opens the named display (empty: $DISPLAY); none when it cannot be opened.
    static std::unique_ptr<X11Connection> open(const std::string& displayName);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return conn_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    WindowId root() const { return root_; }
    int screenNumber() const { return screenNumber_; }
    uint16_t rootWidth() const { return rootWidth_; }
    uint16_t rootHeight() const { return rootHeight_; }
    int fileDescriptor() const;

    // Whether the server has the extension, asked before its first request: a request of a
    // missing extension would close the connection. The first time one is missing, standard
    // error says so once, with what stands in for it.
    bool hasExtension(xcb_extension_t& extension, std::string_view name, std::string_view standIn);
    bool hasRandr();
    bool hasResources();

    // The connection failed (the server went away, or a request broke it); standard error says
    // so once. Reads then answer nothing, which callers must not take for an empty desktop.
    bool isBroken();

    // Interned once and cached; XCB_ATOM_NONE when the server refuses.
    xcb_atom_t atom(std::string_view name);
    // The name of an atom, asked once (an atom names the same string while the server runs);
    // empty when the server refuses.
    std::string atomName(xcb_atom_t atom);
    // Whether the window manager lists the atom in _NET_SUPPORTED (read once).
    bool wmSupports(xcb_atom_t atom);

    std::optional<Property> property(WindowId window, xcb_atom_t name,
                                     xcb_atom_t type = XCB_ATOM_ANY);
    // The same in two steps, so that many requests go out before the first reply is read.
    xcb_get_property_cookie_t askProperty(WindowId window, xcb_atom_t name,
                                          xcb_atom_t type = XCB_ATOM_ANY);
    std::optional<Property> propertyReply(xcb_get_property_cookie_t cookie,
                                          xcb_atom_t type = XCB_ATOM_ANY);
    static std::vector<uint32_t> cardinalsOf(const std::optional<Property>& p);
    // The 32-bit items of a property of the given type (empty when absent or not 32-bit).
    std::vector<uint32_t> cardinals(WindowId window, xcb_atom_t name, xcb_atom_t type);
    std::optional<uint32_t> cardinal(WindowId window, xcb_atom_t name, xcb_atom_t type);
    // The same property of many windows in one round trip (requests first, then replies).
    std::vector<std::vector<uint32_t>> cardinalsOfEach(const std::vector<WindowId>& windows,
                                                       xcb_atom_t name, xcb_atom_t type);
    std::vector<xcb_get_property_cookie_t> askEach(const std::vector<WindowId>& windows,
                                                   xcb_atom_t name, xcb_atom_t type);
    std::vector<std::vector<uint32_t>>
    cardinalsOfEach(const std::vector<xcb_get_property_cookie_t>& asked, xcb_atom_t type);

    // A client message to the root window, as EWMH asks for requests to the window manager.
    void sendRootMessage(WindowId window, xcb_atom_t type, std::array<uint32_t, 5> data);

    // A real server timestamp: a zero-length append to a property of our own window answers
    // with a PropertyNotify that carries the time. Activation with a stale time is refused.
    // Events read meanwhile are kept, in order, for the next dispatchEvents, and the handler
    // below is told, so that they reach their listeners without waiting for more traffic.
    xcb_timestamp_t serverTime();
    void onEventsSetAside(std::function<void()> handler) { setAside_ = std::move(handler); }
    // The most recent timestamp seen in an event; serverTime() when none.
    xcb_timestamp_t lastTimestamp();

    // An unmapped window of our own (for timestamps and as a message source).
    WindowId helperWindow() const { return helper_; }

    void flush();
    // One round trip: every request sent before has been handled by the server.
    void sync();

    // Hands every queued event to handler (events a wait set aside first).
    void dispatchEvents(const std::function<void(const xcb_generic_event_t&)>& handler);
    // Reads the events that arrived without handing them out: each new one is shown to peek and
    // kept, in order, for the next dispatchEvents (the set-aside handler is told). Caches kept
    // by events see a change this way before the event loop's next turn dispatches it.
    void peekEvents(const std::function<void(const xcb_generic_event_t&)>& peek);
    // Adds to the events we select on a window (ours are per connection, other clients keep
    // theirs).
    void selectEvents(WindowId window, uint32_t mask);
    // The window is gone: its id may be given out again, with nothing selected on it.
    void forgetWindow(WindowId window) { masks_.erase(window); }

    // Checks a request that may fail (BadWindow) and swallows its error.
    bool checked(xcb_void_cookie_t cookie);

private:
    X11Connection() = default;
    void noteTimestamp(const xcb_generic_event_t& event);

    xcb_connection_t* conn_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    WindowId root_ = XCB_WINDOW_NONE;
    WindowId helper_ = XCB_WINDOW_NONE;
    int screenNumber_ = 0;
    uint16_t rootWidth_ = 0;
    uint16_t rootHeight_ = 0;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
    std::unordered_map<xcb_atom_t, std::string> atomNames_;
    std::optional<std::vector<uint32_t>> supported_;
    std::unordered_map<WindowId, uint32_t> masks_;
    std::deque<xcb_generic_event_t*> pending_;
    // How many events at the front of pending_ a peek has already seen.
    std::size_t peeked_ = 0;
    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;
    std::function<void()> setAside_;
    std::unordered_map<const xcb_extension_t*, bool> extensions_;
    bool brokenReported_ = false;
};

} // namespace vantory::x11
