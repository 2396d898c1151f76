#pragma once

// Accessibility on X11: an application element per pid, a window element per client window.
// Position and size are the outer frame (decorations included) in the top-left space, so that a
// tiled window fills its slot exactly. There is no permission to ask for: trust always holds.

#include "linux/X11Context.h"
#include "linux/X11FrameRequests.h"
#include "port/Accessibility.h"

namespace vantory {

class X11Accessibility final : public Accessibility {
public:
    explicit X11Accessibility(X11Context& context) : ctx_(context), frames_(context) {}
    ~X11Accessibility() override;

    bool isProcessTrusted() override { return true; }
    bool requestTrust(bool) override { return true; }
    bool trustCanChange() override { return false; }

    AXElement applicationElement(Pid pid) override;
    std::optional<AXValue> copyAttribute(const AXElement& element,
                                         std::string_view attribute) override;
    bool setAttribute(const AXElement& element, std::string_view attribute,
                      const AXValue& value) override;
    bool performAction(const AXElement& element, std::string_view action) override;
    std::uint32_t windowNumber(const AXElement& element) override;
    std::unique_ptr<AXObserver> createObserver(Pid pid, AXNotificationHandler handler) override;

    static AXElement windowElement(x11::WindowId window);

private:
    std::optional<AXValue> applicationAttribute(Pid pid, std::string_view attribute);
    std::optional<AXValue> windowAttribute(const ClientWindow& window, std::string_view attribute);
    std::vector<AXElement> windowsOf(Pid pid);

    std::optional<Rect> outerFrame(x11::WindowId window);
    // Position and size writes wait for the end of the turn, so that the writes of one placing
    // (size, position, size again) reach the window manager as one request per window, built
    // on what one round trip read of all the windows. Any other request, and a read of a
    // window written to, sends them first: requests keep their order.
    void queueFrame(x11::WindowId window, std::optional<Point> position, std::optional<Size> size);
    void sendFrames();

    X11Context& ctx_;
    X11FrameRequests frames_;
    // The frame read last: a window's position and size are asked for one after the other, and
    // share one read when nothing was written in between and no time passed to speak of.
    struct LastFrame {
        x11::WindowId window = 0;
        std::optional<Rect> frame;
        MonotonicTime scheduled;
        std::chrono::steady_clock::time_point real;
    };
    static constexpr Seconds lastFrameLife{0.002};
    std::optional<LastFrame> lastFrame_;
    std::vector<X11FrameRequests::Asked> queued_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
