#include "linux/X11InstanceLock.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace vantory {

std::string X11InstanceLock::userSelectionName() {
    // Per user: two users sharing one display each have their own instance.
    return "_VANTORY_INSTANCE_" + std::to_string(::getuid());
}

X11InstanceLock::X11InstanceLock(X11Context& context, std::string selectionName)
    : context_(context) {
    auto& x = context_.x();
    selection_ = x.atom(selectionName);
    request_ = x.atom("_VANTORY_COME_FORWARD");
    events_ = context_.listen([this](const xcb_generic_event_t& event) { onEvent(event); });
}

X11InstanceLock::~X11InstanceLock() {
    events_.cancel();
    if (window_ != XCB_WINDOW_NONE) {
        // Destroying the owner window gives the selection up, once the server has read it: the
        // round trip makes that so before this returns, or a start right after this one ends
        // could find the selection still held (the server serves the new start first) and
        // signal a program that is gone instead of starting.
        xcb_destroy_window(context_.x().xcb(), window_);
        context_.x().sync();
    }
}

bool X11InstanceLock::acquireOrSignal() {
    if (held_) return true;
    auto* c = context_.x().xcb();
    if (window_ == XCB_WINDOW_NONE) {
        window_ = xcb_generate_id(c);
        // Later starts ask for us by changing a property of this window.
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, context_.x().root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    const xcb_timestamp_t time = context_.x().serverTime();

    // Reading the owner and taking the selection must be one step, or two starts at the same
    // moment could both find it free and both run.
    xcb_grab_server(c);
    x11::WindowId owner = XCB_WINDOW_NONE;
    if (auto* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr)) {
        owner = reply->owner;
        std::free(reply);
    }
    if (owner == XCB_WINDOW_NONE) xcb_set_selection_owner(c, window_, selection_, time);
    xcb_ungrab_server(c);
    context_.x().flush();

    if (owner == XCB_WINDOW_NONE) {
        if (auto* reply =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr)) {
            held_ = reply->owner == window_;
            std::free(reply);
        }
        if (held_) return true;
        return false;
    }

    // A property change on the owner's window reaches the holder, which watches that window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner, request_, XCB_ATOM_CARDINAL, 32, 1, &time);
    context_.x().flush();
    return false;
}

Subscription X11InstanceLock::onActivationRequest(std::function<void()> handler) {
    return handlers_.add(std::move(handler));
}

void X11InstanceLock::onEvent(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (!held_ || change.window != window_ || change.atom != request_ ||
        change.state != XCB_PROPERTY_NEW_VALUE)
        return;
    // The handlers may start anything; run them on the main queue, outside the event dispatch.
    std::weak_ptr<bool> alive = alive_;
    context_.scheduler().post([this, alive] {
        if (!alive.lock()) return;
        handlers_.forEach([](const auto& handler) { handler(); });
    });
}

} // namespace vantory
