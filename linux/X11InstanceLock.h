#pragma once

// The instance lock on X11: an X selection per user, owned by a window of this process. The server
// drops the ownership when the process's connection closes, so a crash never leaves it held. A
// later start changes a property of the owner's window, asking it to come forward.

#include "linux/X11Context.h"
#include "port/HandlerList.h"
#include "port/InstanceLock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vantory {

class X11InstanceLock : public InstanceLock {
public:
    // The selection's name defaults to this user's; tests hand in one of their own.
    explicit X11InstanceLock(X11Context& context, std::string selectionName = userSelectionName());
    static std::string userSelectionName();
    ~X11InstanceLock() override;

    bool acquireOrSignal() override;
    Subscription onActivationRequest(std::function<void()> handler) override;

private:
    void onEvent(const xcb_generic_event_t& event);

    X11Context& context_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t request_ = XCB_ATOM_NONE;
    x11::WindowId window_ = XCB_WINDOW_NONE;
    bool held_ = false;
    Subscription events_;
    HandlerList<std::function<void()>> handlers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
