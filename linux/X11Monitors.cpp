#include "linux/X11Monitors.h"

#include "linux/X11Window.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vantory::x11 {

namespace {
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;
} // namespace

std::vector<Strut> clientStruts(X11Connection& x) {
    const Size root{double(x.rootWidth()), double(x.rootHeight())};
    std::vector<Strut> struts;
    // Both properties of every window in one round trip.
    const auto windows = clientList(x);
    const auto partialAsked =
        x.askEach(windows, x.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL);
    const auto plainAsked = x.askEach(windows, x.ewmh()->_NET_WM_STRUT, XCB_ATOM_CARDINAL);
    const auto partial = x.cardinalsOfEach(partialAsked, XCB_ATOM_CARDINAL);
    const auto plain = x.cardinalsOfEach(plainAsked, XCB_ATOM_CARDINAL);
    for (size_t i = 0; i < windows.size(); ++i) {
        Strut s;
        if (Strut::fromCardinals(partial[i].empty() ? plain[i] : partial[i], root, s))
            struts.push_back(s);
    }
    return struts;
}

std::vector<Monitor> monitors(X11Connection& x) {
    return monitors(x, clientStruts(x));
}

std::vector<Monitor> monitors(X11Connection& x, const std::vector<Strut>& struts) {
    std::vector<Monitor> result;
    Reply<xcb_randr_get_monitors_reply_t> reply;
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
            m.number = outputs > 0 ? *xcb_randr_monitor_info_outputs(it.data)
                                   : static_cast<uint32_t>(result.size() + 1);
            result.push_back(std::move(m));
        }
    }
    if (result.empty()) {
        Monitor m;
        m.name = "screen";
        m.number = 1;
        m.primary = true;
        m.frame = Rect(0, 0, x.rootWidth(), x.rootHeight());
        result.push_back(m);
    }
    std::stable_partition(result.begin(), result.end(), [](const Monitor& m) { return m.primary; });
    // Without a RandR primary (Xvfb, some setups) the first monitor serves as the primary.
    result.front().primary = true;
    const Size root{double(x.rootWidth()), double(x.rootHeight())};
    for (Monitor& m : result)
        m.usable = usableArea(m.frame, struts, root);
    return result;
}

std::optional<PointerState> queryPointer(X11Connection& x) {
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(x.xcb(), xcb_query_pointer(x.xcb(), x.root()), nullptr));
    if (!reply) return std::nullopt;
    PointerState p;
    p.position = {double(reply->root_x), double(reply->root_y)};
    if (reply->mask & XCB_BUTTON_MASK_1) p.buttons |= 1;
    if (reply->mask & XCB_BUTTON_MASK_3) p.buttons |= 2;
    if (reply->mask & XCB_BUTTON_MASK_2) p.buttons |= 4;
    return p;
}

} // namespace vantory::x11
