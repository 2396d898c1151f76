#pragma once

// Frame requests for client windows, sent at once and never awaited by the caller. A maximised
// window ignores geometry, so it is first asked to leave those states; the request proper then
// follows in a task on the scheduler, woken by the X events that announce the change (the
// window's state, its decorations, its configuration) and bounded, so a window manager that
// never acts costs no more than the bound and freezes nothing meanwhile.

#include "core/Geometry.h"
#include "linux/X11Connection.h"
#include "linux/X11Window.h"
#include "port/Scheduler.h"

#include <memory>
#include <optional>
#include <vector>

namespace vantory {

class X11Context;

class X11FrameRequests {
public:
    explicit X11FrameRequests(X11Context& context);
    ~X11FrameRequests();
    X11FrameRequests(const X11FrameRequests&) = delete;
    X11FrameRequests& operator=(const X11FrameRequests&) = delete;

    // Outer frames in root coordinates. A newer request for a window still settling takes the
    // place of the older one's position or size.
    void setFrame(x11::WindowId w, const Rect& outer);
    void setPosition(x11::WindowId w, Point topLeft);
    void setSize(x11::WindowId w, Size size);
    // Many requests at once, sent together. They are built on the decorations and states the
    // context keeps current, so no round trip comes first unless a window's properties changed
    // or a part is left out (it stays as the window has it, read for all such windows at once).
    struct Asked {
        x11::WindowId window = 0;
        std::optional<Point> position;
        std::optional<Size> size;
    };
    void requestEach(const std::vector<Asked>& asked);

    // Whether a follow-up for the window still waits for the window manager.
    bool isSettling(x11::WindowId w) const;

    // How long one step waits for the window manager before it goes on regardless.
    static constexpr Seconds settleLimit{1.0};

    struct State;

private:
    void request(x11::WindowId w, std::optional<Point> position, std::optional<Size> size);
    // false when a request for the window still settles (it took this one's parts).
    bool mergeIntoSettling(x11::WindowId w, std::optional<Point> position,
                           std::optional<Size> size);
    void request(x11::WindowId w, std::optional<Point> position, std::optional<Size> size,
                 const x11::FrameFacts& facts);

    std::shared_ptr<State> state_;
};

} // namespace vantory
