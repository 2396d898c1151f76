/*
 * Reads what the server, the clients and the window manager say about windows: titles, classes,
 * kinds, states, places, decorations, process ids and size hints. Single-window functions serve
 * occasional questions, while the batch functions send the requests for all windows before reading
 * replies, so that the wait does not grow with the number of windows. Raw properties pass through
 * small decoders shared by both kinds. An outer frame is computed from the client area, the window
 * manager's decorations and the client's own GTK shadow. Windows may vanish at any moment, so a
 * missing reply is an ordinary result.
 */
#include "linux/X11Window.h"

#include "linux/TextProperty.h"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vantory::x11 {

namespace {

// Replies come from malloc inside xcb and belong to the caller, hence free.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// The IconicState value that ICCCM defines for WM_STATE.
constexpr uint32_t iconicState = 3;

// Text properties have 8-bit units, so any other format is refused. Type STRING means Latin-1 by
// ICCCM; every other type is decoded as UTF-8.
std::optional<std::string> text(const std::optional<Property>& p) {
    if (!p || p->format != 8) return std::nullopt;
    const auto encoding = p->type == XCB_ATOM_STRING ? TextEncoding::latin1 : TextEncoding::utf8;
    return decodeTextProperty(
        std::string_view(reinterpret_cast<const char*>(p->bytes.data()), p->bytes.size()),
        encoding);
}

std::optional<std::string> textProperty(X11Connection& x, WindowId w, xcb_atom_t name) {
    return text(x.property(w, name));
}

// Fewer than four values count as no extents at all. Each value is judged by itself: 10000 is
// kept, while 10001 or 4294967295 (a stored -1) becomes 0 and leaves the other three sides as they
// are.
Extents extents(const std::vector<uint32_t>& v) {
    if (v.size() < 4) return {};
    // Stored as CARDINAL; a hostile value must not wrap into a huge negative frame.
    auto clamp = [](uint32_t c) { return static_cast<int>(c > 10000 ? 0 : c); };
    return {clamp(v[0]), clamp(v[1]), clamp(v[2]), clamp(v[3])};
}

Extents extentsProperty(X11Connection& x, WindowId w, xcb_atom_t name) {
    return extents(x.cardinals(w, name, XCB_ATOM_CARDINAL));
}

// Windows the window manager has not told its decorations of yet: asked, it publishes them (an
// estimate until the window is mapped), which a PropertyNotify announces, so the next read has
// them. Reads go on meanwhile with none, as before.
void askFrameExtents(X11Connection& x, const std::vector<WindowId>& windows) {
    if (windows.empty() || !x.wmSupports(x.ewmh()->_NET_REQUEST_FRAME_EXTENTS)) return;
    for (WindowId w : windows)
        x.sendRootMessage(w, x.ewmh()->_NET_REQUEST_FRAME_EXTENTS, {0, 0, 0, 0, 0});
    // No reply is awaited here, so without the flush the messages could sit in xcb's output
    // buffer.
    x.flush();
}

// WM_CLASS holds two strings, the instance name and then the class name. A property with fewer
// strings still gives a result, with the missing fields left at their defaults; only an absent
// property or one of the wrong format gives none.
std::optional<WmClass> wmClassOf(const std::optional<Property>& p) {
    if (!p || p->format != 8) return std::nullopt;
    auto items = splitTextList(
        std::string_view(reinterpret_cast<const char*>(p->bytes.data()), p->bytes.size()),
        p->type == XCB_ATOM_STRING ? TextEncoding::latin1 : TextEncoding::utf8);
    WmClass c;
    if (!items.empty()) c.instance = items[0];
    if (items.size() > 1) c.className = items[1];
    return c;
}

// The client area from the replies of a geometry and a translation request.
std::optional<Rect> clientRectOf(X11Connection& x, xcb_get_geometry_cookie_t geometryCookie,
                                 xcb_translate_coordinates_cookie_t translateCookie) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.xcb(), geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(x.xcb(), translateCookie, nullptr));
    // Tested only after both replies are fetched, so that neither is left in the queue when the
    // other request failed.
    if (!geometry || !origin) return std::nullopt;
    // The position comes from the translation, because the geometry's own x and y are relative to
    // the parent, which under a reparenting window manager is the frame and not the root.
    return Rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

} // namespace

std::vector<WindowId> clientList(X11Connection& x) {
    return x.cardinals(x.root(), x.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
}

std::vector<WindowId> stackingBottomToTop(X11Connection& x) {
    return x.cardinals(x.root(), x.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
}

std::optional<WindowId> activeWindow(X11Connection& x) {
    auto w = x.cardinal(x.root(), x.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    // The window manager stores None (0) when no window is active, which is treated like a missing
    // property.
    if (!w || *w == XCB_WINDOW_NONE) return std::nullopt;
    return w;
}

// Both names are requested before either reply is read, which costs one round trip. The old
// WM_NAME is used only when _NET_WM_NAME gives no text.
std::optional<std::string> windowTitle(X11Connection& x, WindowId w) {
    const auto ewmhName = x.askProperty(w, x.ewmh()->_NET_WM_NAME);
    const auto icccmName = x.askProperty(w, XCB_ATOM_WM_NAME);
    auto name = text(x.propertyReply(ewmhName));
    auto old = text(x.propertyReply(icccmName));
    return name ? name : old;
}

std::optional<WmClass> wmClass(X11Connection& x, WindowId w) {
    return wmClassOf(x.property(w, XCB_ATOM_WM_CLASS));
}

std::optional<std::string> gtkApplicationId(X11Connection& x, WindowId w) {
    return textProperty(x, w, x.atom("_GTK_APPLICATION_ID"));
}

WindowKind windowKind(X11Connection& x, WindowId w) {
    return windowKindFromTypes(x, x.cardinals(w, x.ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM));
}

// A list with an unknown type followed by DIALOG gives dialog. A list of unknown types only gives
// other, while an empty list, as from a window that sets no type, gives normal.
WindowKind windowKindFromTypes(X11Connection& x, const std::vector<uint32_t>& types) {
    auto* e = x.ewmh();
    // The first type we understand decides, as for the window manager.
    for (xcb_atom_t t : types) {
        if (t == e->_NET_WM_WINDOW_TYPE_NORMAL) return WindowKind::normal;
        if (t == e->_NET_WM_WINDOW_TYPE_DIALOG) return WindowKind::dialog;
        if (t == e->_NET_WM_WINDOW_TYPE_UTILITY || t == e->_NET_WM_WINDOW_TYPE_TOOLBAR ||
            t == e->_NET_WM_WINDOW_TYPE_MENU)
            return WindowKind::utility;
        if (t == e->_NET_WM_WINDOW_TYPE_SPLASH) return WindowKind::splash;
        if (t == e->_NET_WM_WINDOW_TYPE_DOCK) return WindowKind::dock;
        if (t == e->_NET_WM_WINDOW_TYPE_DESKTOP) return WindowKind::desktop;
    }
    return types.empty() ? WindowKind::normal : WindowKind::other;
}

// The value is passed on as read, with no check that it names an existing window or a client.
std::optional<WindowId> transientFor(X11Connection& x, WindowId w) {
    auto t = x.cardinal(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    if (!t) return std::nullopt;
    return t;
}

std::vector<xcb_atom_t> netStates(X11Connection& x, WindowId w) {
    return x.cardinals(w, x.ewmh()->_NET_WM_STATE, XCB_ATOM_ATOM);
}

// Reads the property from the server on each call, so a caller testing several states does better
// to fetch netStates once.
bool hasState(X11Connection& x, WindowId w, xcb_atom_t state) {
    for (xcb_atom_t s : netStates(x, w))
        if (s == state) return true;
    return false;
}

bool isIconic(X11Connection& x, WindowId w) {
    const xcb_atom_t wmState = x.atom("WM_STATE");
    // WM_STATE is also the type of the property, hence the same atom twice.
    auto state = x.cardinal(w, wmState, wmState);
    return state && *state == iconicState;
}

// _NET_WM_STATE_HIDDEN decides alone when the window manager supports it; WM_STATE is looked at
// only otherwise. areMinimized follows the same rule and must be changed along with this.
bool isMinimized(X11Connection& x, WindowId w) {
    if (x.wmSupports(x.ewmh()->_NET_WM_STATE_HIDDEN))
        return hasState(x, w, x.ewmh()->_NET_WM_STATE_HIDDEN);
    return isIconic(x, w);
}

// Entry i of the result belongs to windows[i]. With a window manager that supports the hidden
// state, all windows are read as one batch; the fallback asks for them one at a time.
std::vector<bool> areMinimized(X11Connection& x, const std::vector<WindowId>& windows) {
    std::vector<bool> out;
    out.reserve(windows.size());
    const xcb_atom_t hidden = x.ewmh()->_NET_WM_STATE_HIDDEN;
    if (!x.wmSupports(hidden)) {
        for (WindowId w : windows)
            out.push_back(isIconic(x, w));
        return out;
    }
    // Relies on cardinalsOfEach giving one list for each window, in the order of windows.
    for (const auto& states : x.cardinalsOfEach(windows, x.ewmh()->_NET_WM_STATE, XCB_ATOM_ATOM))
        out.push_back(std::find(states.begin(), states.end(), hidden) != states.end());
    return out;
}

// Viewable means that the window and all its ancestors are mapped, so a mapped window inside an
// unmapped frame is not viewable. A window that no longer exists gives false.
bool isViewable(X11Connection& x, WindowId w) {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(x.xcb(), xcb_get_window_attributes(x.xcb(), w), nullptr));
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Translating the window's own point 0, 0 to the root gives the top-left corner of its client
// area, whatever frames lie in between.
std::optional<Rect> clientRect(X11Connection& x, WindowId w) {
    const auto geometry = xcb_get_geometry(x.xcb(), w);
    const auto translate = xcb_translate_coordinates(x.xcb(), w, x.root(), 0, 0);
    return clientRectOf(x, geometry, translate);
}

// Zero extents can mean either an unset property or a window without decorations. Code that must
// tell the two apart, such as outerFrame, looks at the property reply itself.
Extents frameExtents(X11Connection& x, WindowId w) {
    return extentsProperty(x, w, x.ewmh()->_NET_FRAME_EXTENTS);
}

Extents gtkFrameExtents(X11Connection& x, WindowId w) {
    return extentsProperty(x, w, x.atom("_GTK_FRAME_EXTENTS"));
}

// Decorations lie outside the client area and add to it, while a GTK shadow lies inside it and is
// taken off. A client area at 100, 130 of 800x600 with decorations of 5 left, right and bottom and
// 30 on top gives 95, 100 and 810x635. The same area with no decorations and a shadow of 20 on
// each side gives 120, 150 and 760x560.
Rect outerFromClient(const Rect& c, const Extents& f, const Extents& s) {
    return {c.x - f.left + s.left, c.y - f.top + s.top,
            c.width + f.left + f.right - s.left - s.right,
            c.height + f.top + f.bottom - s.top - s.bottom};
}

// The exact inverse of outerFromClient for the same extents: 95, 100 and 810x635 with the
// decorations of that example leads back to 100, 130 and 800x600. The two must be changed
// together.
Rect clientFromOuter(const Rect& o, const Extents& f, const Extents& s) {
    return {o.x + f.left - s.left, o.y + f.top - s.top,
            o.width - f.left - f.right + s.left + s.right,
            o.height - f.top - f.bottom + s.top + s.bottom};
}

std::optional<Rect> outerFrame(X11Connection& x, WindowId w) {
    // One round trip.
    const auto geometry = xcb_get_geometry(x.xcb(), w);
    const auto translate = xcb_translate_coordinates(x.xcb(), w, x.root(), 0, 0);
    const auto frame = x.askProperty(w, x.ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
    const auto shadow = x.askProperty(w, x.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    auto client = clientRectOf(x, geometry, translate);
    // Kept as an optional and not only as extents, because an absent property is what triggers the
    // request to the window manager below, while reported zeros do not.
    const auto reported = x.propertyReply(frame, XCB_ATOM_CARDINAL);
    const Extents f = extents(x.cardinalsOf(reported));
    const Extents s = extents(x.cardinalsOf(x.propertyReply(shadow, XCB_ATOM_CARDINAL)));
    if (!client) return std::nullopt;
    // The frame returned now still counts the missing decorations as zero. This comes after the
    // check of client, so nothing is asked for a window that is gone.
    if (!reported) askFrameExtents(x, {w});
    return outerFromClient(*client, f, s);
}

// None when the geometry could not be read, as for a destroyed window; extents alone do not place
// a frame.
std::optional<Rect> FrameFacts::outer() const {
    if (!client) return std::nullopt;
    return outerFromClient(*client, frame, shadow);
}

FrameFacts frameFacts(X11Connection& x, WindowId w) {
    // One window in gives one entry out, so front() has an element to return.
    return frameFactsOfEach(x, {w}).front();
}

// The result has one entry for each window, in the same order, including windows that have
// vanished; those have no client.
std::vector<FrameFacts> frameFactsOfEach(X11Connection& x, const std::vector<WindowId>& windows) {
    struct Asked {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t translate;
        xcb_get_property_cookie_t frame, shadow, states;
    };
    // Looked up before the loop, so that a lookup that has to wait for the server cannot fall
    // between the requests of the batch.
    const xcb_atom_t gtkFrame = x.atom("_GTK_FRAME_EXTENTS");
    std::vector<Asked> asked(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        const WindowId w = windows[i];
        asked[i].geometry = xcb_get_geometry(x.xcb(), w);
        asked[i].translate = xcb_translate_coordinates(x.xcb(), w, x.root(), 0, 0);
        asked[i].frame = x.askProperty(w, x.ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
        asked[i].shadow = x.askProperty(w, gtkFrame, XCB_ATOM_CARDINAL);
        asked[i].states = x.askProperty(w, x.ewmh()->_NET_WM_STATE, XCB_ATOM_ATOM);
    }
    std::vector<FrameFacts> out(windows.size());
    std::vector<WindowId> unreported;
    for (size_t i = 0; i < windows.size(); ++i) {
        const Asked& a = asked[i];
        FrameFacts& facts = out[i];
        facts.client = clientRectOf(x, a.geometry, a.translate);
        const auto reported = x.propertyReply(a.frame, XCB_ATOM_CARDINAL);
        facts.frame = extents(x.cardinalsOf(reported));
        facts.shadow = extents(x.cardinalsOf(x.propertyReply(a.shadow, XCB_ATOM_CARDINAL)));
        facts.states = x.cardinalsOf(x.propertyReply(a.states, XCB_ATOM_ATOM));
        // A window without a client area is gone, so there is nothing to ask the window manager
        // about.
        if (!reported && facts.client) unreported.push_back(windows[i]);
    }
    askFrameExtents(x, unreported);
    return out;
}

std::optional<Rect> WindowFacts::outer() const {
    if (!client) return std::nullopt;
    return outerFromClient(*client, frame, shadow);
}

namespace {

// Every request first, then every reply: one round trip for all windows, whichever parts.
void readWindowsInto(X11Connection& x, const std::vector<WindowId>& windows, bool properties,
                     bool places, std::vector<WindowFacts>& out) {
    // places selects client and viewable, properties selects all the other fields. Fields of a
    // part that is not selected keep whatever out already holds.
    auto* e = x.ewmh();
    const xcb_atom_t gtkFrame = x.atom("_GTK_FRAME_EXTENTS");
    const xcb_atom_t gtkId = x.atom("_GTK_APPLICATION_ID");
    struct Asked {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t translate;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t frame, shadow, ewmhName, icccmName, states, desktop, cls, gtk,
            strutPartial, strut, transient;
    };
    // The cookies of a part that is not selected stay zero and belong to no request, so the loop
    // that reads replies must test the same flags as the loop that sends requests.
    std::vector<Asked> asked(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        const WindowId w = windows[i];
        Asked& a = asked[i];
        if (places) {
            a.geometry = xcb_get_geometry(x.xcb(), w);
            a.translate = xcb_translate_coordinates(x.xcb(), w, x.root(), 0, 0);
            a.attributes = xcb_get_window_attributes(x.xcb(), w);
        }
        if (properties) {
            a.frame = x.askProperty(w, e->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
            a.shadow = x.askProperty(w, gtkFrame, XCB_ATOM_CARDINAL);
            a.ewmhName = x.askProperty(w, e->_NET_WM_NAME);
            a.icccmName = x.askProperty(w, XCB_ATOM_WM_NAME);
            a.states = x.askProperty(w, e->_NET_WM_STATE, XCB_ATOM_ATOM);
            a.desktop = x.askProperty(w, e->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
            a.cls = x.askProperty(w, XCB_ATOM_WM_CLASS);
            a.gtk = x.askProperty(w, gtkId);
            a.strutPartial = x.askProperty(w, e->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL);
            a.strut = x.askProperty(w, e->_NET_WM_STRUT, XCB_ATOM_CARDINAL);
            a.transient = x.askProperty(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        }
    }
    out.resize(windows.size());
    std::vector<WindowId> unreported;
    for (size_t i = 0; i < windows.size(); ++i) {
        const Asked& a = asked[i];
        WindowFacts& f = out[i];
        if (places) {
            f.client = clientRectOf(x, a.geometry, a.translate);
            Reply<xcb_get_window_attributes_reply_t> attrs(
                xcb_get_window_attributes_reply(x.xcb(), a.attributes, nullptr));
            f.viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        }
        if (properties) {
            const auto reported = x.propertyReply(a.frame, XCB_ATOM_CARDINAL);
            // A window is left out only when its place was read and found missing. When places
            // were not read, an empty client says nothing about whether the window exists, so the
            // request is made anyway.
            if (!reported && !(places && !f.client)) unreported.push_back(windows[i]);
            f.frame = extents(x.cardinalsOf(reported));
            f.shadow = extents(x.cardinalsOf(x.propertyReply(a.shadow, XCB_ATOM_CARDINAL)));
            auto name = text(x.propertyReply(a.ewmhName));
            auto old = text(x.propertyReply(a.icccmName));
            f.title = name ? name : old;
            f.states = x.cardinalsOf(x.propertyReply(a.states, XCB_ATOM_ATOM));
            // Cleared first, so that an entry reused from an earlier read would not keep a desktop
            // that the window has since lost. The same holds for transientFor below.
            f.desktop.reset();
            if (auto d = x.cardinalsOf(x.propertyReply(a.desktop, XCB_ATOM_CARDINAL)); !d.empty())
                f.desktop = d.front();
            f.wmClass = wmClassOf(x.propertyReply(a.cls));
            f.gtkApplicationId = text(x.propertyReply(a.gtk));
            f.strut = x.cardinalsOf(x.propertyReply(a.strutPartial, XCB_ATOM_CARDINAL));
            // The plain strut's reply is fetched even when the partial one has values, since it
            // was requested and must not stay queued.
            auto plain = x.cardinalsOf(x.propertyReply(a.strut, XCB_ATOM_CARDINAL));
            // strut therefore holds either form, normally twelve values for a partial strut and
            // four for a plain one, and whoever decodes it has to accept both.
            if (f.strut.empty()) f.strut = std::move(plain);
            f.transientFor.reset();
            if (auto t = x.cardinalsOf(x.propertyReply(a.transient, XCB_ATOM_WINDOW)); !t.empty())
                f.transientFor = t.front();
        }
    }
    // Done once after all replies, so that one flush covers all windows.
    askFrameExtents(x, unreported);
}

} // namespace

std::vector<WindowFacts> readWindows(X11Connection& x, const std::vector<WindowId>& windows) {
    std::vector<WindowFacts> out;
    readWindowsInto(x, windows, true, true, out);
    return out;
}

// client and viewable stay at their defaults here, so outer() gives none until readWindowPlaces
// has filled them in.
std::vector<WindowFacts> readWindowProperties(X11Connection& x,
                                              const std::vector<WindowId>& windows) {
    std::vector<WindowFacts> out;
    readWindowsInto(x, windows, true, false, out);
    return out;
}

// Entries are matched by index alone, so windows must be in the order in which facts was read.
// Surplus entries are cut off and missing ones appended with defaults; in the others only client
// and viewable change.
void readWindowPlaces(X11Connection& x, const std::vector<WindowId>& windows,
                      std::vector<WindowFacts>& facts) {
    const auto places = readWindowPlaces(x, windows);
    facts.resize(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        facts[i].client = places[i].client;
        facts[i].viewable = places[i].viewable;
    }
}

// Without withViewable one request for each window is saved, and viewable keeps its default, which
// then says nothing about the window.
std::vector<WindowPlace> readWindowPlaces(X11Connection& x, const std::vector<WindowId>& windows,
                                          bool withViewable) {
    struct Asked {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t translate;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Asked> asked(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        asked[i].geometry = xcb_get_geometry(x.xcb(), windows[i]);
        asked[i].translate = xcb_translate_coordinates(x.xcb(), windows[i], x.root(), 0, 0);
        if (withViewable) asked[i].attributes = xcb_get_window_attributes(x.xcb(), windows[i]);
    }
    std::vector<WindowPlace> out(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        out[i].client = clientRectOf(x, asked[i].geometry, asked[i].translate);
        // Must mirror the condition under which the attributes were requested, as there is no
        // cookie to redeem otherwise.
        if (!withViewable) continue;
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(x.xcb(), asked[i].attributes, nullptr));
        out[i].viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    return out;
}

// EWMH uses 0xFFFFFFFF for a window on all desktops. It is returned as it is, so callers must test
// for it before using the value as an index.
std::optional<uint32_t> desktopOf(X11Connection& x, WindowId w) {
    return x.cardinal(w, x.ewmh()->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
}

// Prefers the pid that the X server itself knows through the XRes extension, and falls back to the
// _NET_WM_PID property, which the client sets and may get wrong. Entry i belongs to windows[i] and
// is empty when neither source gives a pid.
std::vector<std::optional<pid_t>> windowPids(X11Connection& x,
                                             const std::vector<WindowId>& windows) {
    const bool resources = x.hasResources();
    std::vector<xcb_res_query_client_ids_cookie_t> asked;
    if (resources) {
        asked.reserve(windows.size());
        for (WindowId w : windows) {
            // Any resource id identifies its client to XRes, so the window id serves as the client
            // here.
            xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            asked.push_back(xcb_res_query_client_ids(x.xcb(), 1, &spec));
        }
    }
    // Sent after the XRes requests but before their replies are awaited, so that both reads can
    // share the wait.
    const auto claimed = x.cardinalsOfEach(windows, x.ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL);
    std::vector<std::optional<pid_t>> out(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        if (resources) {
            Reply<xcb_res_query_client_ids_reply_t> reply(
                xcb_res_query_client_ids_reply(x.xcb(), asked[i], nullptr));
            // A failed query gives a zeroed iterator whose rem is 0, so the loop body does not run
            // and the fallback applies.
            for (auto it = reply ? xcb_res_query_client_ids_ids_iterator(reply.get())
                                 : xcb_res_client_id_value_iterator_t{};
                 it.rem; xcb_res_client_id_value_next(&it)) {
                // The mask says which kind of id an entry carries, and the length is checked
                // before the first value is read.
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    const uint32_t pid = *xcb_res_client_id_value_value(it.data);
                    // The first pid above 0 wins; later entries do not replace it.
                    if (pid > 0 && !out[i]) out[i] = static_cast<pid_t>(pid);
                }
            }
        }
        // A remote client has no local pid; the window's own claim is all there is.
        if (!out[i] && !claimed[i].empty() && claimed[i][0] > 0 && claimed[i][0] <= INT32_MAX)
            out[i] = static_cast<pid_t>(claimed[i][0]);
    }
    return out;
}

std::optional<pid_t> windowPid(X11Connection& x, WindowId w) {
    return windowPids(x, {w}).front();
}

// None means that the hints could not be read. Hints that are present but lack a flag leave the
// matching fields at the defaults of SizeIncrements.
std::optional<SizeIncrements> sizeIncrements(X11Connection& x, WindowId w) {
    xcb_size_hints_t hints{};
    if (!xcb_icccm_get_wm_normal_hints_reply(x.xcb(), xcb_icccm_get_wm_normal_hints(x.xcb(), w),
                                             &hints, nullptr))
        return std::nullopt;
    SizeIncrements s;
    if (hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) {
        // Kept at 1 or more even when the client announces 0, so that the increment can serve as a
        // step or a divisor.
        s.widthInc = std::max(1, hints.width_inc);
        s.heightInc = std::max(1, hints.height_inc);
    }
    // Sizes count from the base in whole increments: a base width of 4 with an increment of 9
    // allows 4, 13, 22 and so on.
    if (hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) {
        s.baseWidth = hints.base_width;
        s.baseHeight = hints.base_height;
    } else if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) {
        // ICCCM: the minimum size stands in for a missing base size.
        s.baseWidth = hints.min_width;
        s.baseHeight = hints.min_height;
    }
    // Set apart from the base, as a window may announce both. When it announces only a minimum,
    // base and minimum end up equal.
    if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) {
        s.minWidth = hints.min_width;
        s.minHeight = hints.min_height;
    }
    return s;
}

} // namespace vantory::x11
