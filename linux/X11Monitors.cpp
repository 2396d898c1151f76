/*
 * Finds the monitors and the part of each that windows may use, the windows that reserve screen
 * edges, and the state of the pointer. The one-argument monitors() runs topLevelStruts and
 * workAreaHints and hands both results to its overload, so a caller that already holds them can
 * skip those reads. Both of these send a group of requests before reading the first reply, since
 * each wait costs a round trip to the server. All positions are root coordinates.
 */
#include "linux/X11Monitors.h"

#include "linux/X11Window.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace vantory::x11 {

namespace {
// xcb allocates replies with malloc, so they must be released with free, not delete. A failed
// request yields a null reply, for which unique_ptr does not call the deleter.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;
} // namespace

// Walks the window tree breadth first. A window's strut and its entry in withStrut are appended
// together, so the two lists match by index as long as the caller passes an empty vector.
std::vector<Strut> topLevelStruts(X11Connection& x, const std::function<void(WindowId)>& follow,
                                  std::vector<WindowId>* withStrut) {
    // Deep enough for a client inside a frame inside a frame (IceWM's taskbar); a client's own
    // children are never looked at.
    constexpr int deepest = 4;
    const Size root{double(x.rootWidth()), double(x.rootHeight())};
    const xcb_atom_t wmState = x.atom("WM_STATE");
    // A window destroyed since it was listed gives no reply and counts as having no children, so
    // the walk goes on. The ids are copied because the reply that holds them is freed on return.
    auto childrenOf = [&](xcb_query_tree_cookie_t cookie) {
        std::vector<WindowId> out;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.xcb(), cookie, nullptr));
        if (!tree) return out;
        const WindowId* children = xcb_query_tree_children(tree.get());
        out.assign(children, children + xcb_query_tree_children_length(tree.get()));
        return out;
    };
    std::vector<Strut> struts;
    std::vector<WindowId> level = childrenOf(xcb_query_tree(x.xcb(), x.root()));
    // One round trip a level: every request of the level first, then every reply.
    for (int depth = 1; depth <= deepest && !level.empty(); ++depth) {
        struct Asked {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t state, partial, plain;
            xcb_query_tree_cookie_t tree;
        };
        std::vector<Asked> asked(level.size());
        for (std::size_t i = 0; i < level.size(); ++i) {
            const WindowId w = level[i];
            if (follow) follow(w);
            asked[i] = {xcb_get_window_attributes(x.xcb(), w), x.askProperty(w, wmState),
                        x.askProperty(w, x.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL),
                        x.askProperty(w, x.ewmh()->_NET_WM_STRUT, XCB_ATOM_CARDINAL),
                        xcb_query_tree(x.xcb(), w)};
        }
        std::vector<WindowId> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const Asked& a = asked[i];
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(x.xcb(), a.attributes, nullptr));
            // Only the presence of WM_STATE matters here; its value is not looked at.
            const bool client = x.propertyReply(a.state).has_value();
            const auto partial = x.cardinalsOf(x.propertyReply(a.partial, XCB_ATOM_CARDINAL));
            const auto plain = x.cardinalsOf(x.propertyReply(a.plain, XCB_ATOM_CARDINAL));
            // All five replies are collected before the window can be skipped below, because a
            // reply nobody fetches stays queued in the connection.
            auto children = childrenOf(a.tree);
            // An unmapped panel reserves nothing, nor does anything inside an unmapped frame.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            Strut s;
            // The partial strut takes precedence, as EWMH asks; the plain one counts only when the
            // partial one is missing or empty.
            if (Strut::fromCardinals(partial.empty() ? plain : partial, root, s)) {
                struts.push_back(s);
                if (withStrut) withStrut->push_back(level[i]);
            }
            // Only windows that are not clients, such as frames, lead one level deeper.
            if (!client) next.insert(next.end(), children.begin(), children.end());
        }
        level = std::move(next);
    }
    return struts;
}

// Takes two steps, because the name of the GTK property contains the desktop number: with desktop
// 2 current it reads _GTK_WORKAREAS_D2. When the current desktop is unknown, monitorAreas stays as
// constructed and gtkAtom is not written.
WorkAreaHints workAreaHints(X11Connection& x, xcb_atom_t* gtkAtom) {
    const auto desktopAsked =
        x.askProperty(x.root(), x.ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    const auto areaAsked = x.askProperty(x.root(), x.ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
    const auto desktop = x.cardinalsOf(x.propertyReply(desktopAsked, XCB_ATOM_CARDINAL));
    const auto area = x.cardinalsOf(x.propertyReply(areaAsked, XCB_ATOM_CARDINAL));
    WorkAreaHints hints;
    std::optional<uint32_t> current;
    if (!desktop.empty()) current = desktop.front();
    hints.workArea = WorkAreaHints::workAreaOf(area, current);
    if (current) {
        const xcb_atom_t gtk = x.atom("_GTK_WORKAREAS_D" + std::to_string(*current));
        if (gtkAtom) *gtkAtom = gtk;
        if (gtk != XCB_ATOM_NONE)
            hints.monitorAreas =
                WorkAreaHints::rectanglesOf(x.cardinals(x.root(), gtk, XCB_ATOM_CARDINAL));
    }
    return hints;
}

std::vector<Monitor> monitors(X11Connection& x) {
    return monitors(x, topLevelStruts(x), workAreaHints(x));
}

// The result holds at least one monitor and its first entry is marked primary; callers use front()
// without a check.
std::vector<Monitor> monitors(X11Connection& x, const std::vector<Strut>& struts,
                              const WorkAreaHints& hints) {
    std::vector<Monitor> result;
    Reply<xcb_randr_get_monitors_reply_t> reply;
    // The last argument, 1, asks for active monitors only. Without RandR the reply stays null and
    // the fallback below applies.
    if (x.hasRandr())
        reply.reset(xcb_randr_get_monitors_reply(
            x.xcb(), xcb_randr_get_monitors(x.xcb(), x.root(), 1), nullptr));
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t& info = *it.data;
            Monitor m;
            m.name = x.atomName(info.name);
            m.primary = info.primary != 0;
            m.frame = Rect(info.x, info.y, info.width, info.height);
            const int outputs = xcb_randr_monitor_info_outputs_length(it.data);
            // A monitor without outputs is numbered by its place in the server's list, counted
            // from 1, so the third one gets 3.
            m.number = outputs > 0 ? *xcb_randr_monitor_info_outputs(it.data)
                                   : static_cast<uint32_t>(result.size() + 1);
            result.push_back(std::move(m));
        }
    }
    // Covers a server without RandR, a failed request and an empty list alike.
    if (result.empty()) {
        Monitor m;
        m.name = "screen";
        m.number = 1;
        m.primary = true;
        m.frame = Rect(0, 0, x.rootWidth(), x.rootHeight());
        result.push_back(m);
    }
    // Stable, so the others keep the server's order: A, B (primary), C becomes B, A, C.
    std::stable_partition(result.begin(), result.end(), [](const Monitor& m) { return m.primary; });
    // Without a RandR primary (Xvfb, some setups) the first monitor serves as the primary.
    result.front().primary = true;
    const Size root{double(x.rootWidth()), double(x.rootHeight())};
    for (Monitor& m : result)
        m.usable = usableArea(m.frame, struts, root, hints);
    return result;
}

std::optional<PointerState> queryPointer(X11Connection& x) {
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(x.xcb(), xcb_query_pointer(x.xcb(), x.root()), nullptr));
    if (!reply) return std::nullopt;
    PointerState p;
    p.position = {double(reply->root_x), double(reply->root_y)};
    // X numbers the middle button 2 and the right button 3, while PointerState has right before
    // middle, hence the crossed masks. Left and right held together give 3, middle alone gives 4.
    if (reply->mask & XCB_BUTTON_MASK_1) p.buttons |= 1;
    if (reply->mask & XCB_BUTTON_MASK_3) p.buttons |= 2;
    if (reply->mask & XCB_BUTTON_MASK_2) p.buttons |= 4;
    return p;
}

} // namespace vantory::x11
