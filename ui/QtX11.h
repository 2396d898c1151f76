#pragma once

// The one place in ui/ that speaks to the X server itself, always on Qt's own xcb connection.
//
// Two connections talk to the server, and X orders requests only within a connection:
// - Qt's (here and in Qt): the windows Qt makes. Qt creates, maps, moves, shapes and unmaps them;
//   what the program adds to such a window (its desktop hints, its stacking beside another of our
//   windows, the area blurred behind it) goes out on the same connection, so it reaches the server
//   in the order it was written: hints and stacking before Qt's map, a shape before the first
//   frame. The same holds for questions that must be answered after Qt's own requests (whether the
//   windows Qt hid are unmapped yet), and for the compositor's selection, whose change events Qt's
//   event loop reads anyway.
// - linux/'s (X11Context): other programs' windows, the root's grabs and input events, monitors,
//   desktops. It writes nothing to a window Qt made: what it moves, hides and shields belongs to
//   other programs, and of ours it only reads the owner and the parent, which a read taken before
//   or after one of Qt's requests gives alike. So nothing orders one connection after the other,
//   and nothing needs to.
//
// Off X11 (Qt's offscreen or another platform) there is no connection: every call does nothing and
// every question answers "no".

#include <QImage>
#include <QRect>
#include <QtGui/qwindowdefs.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QByteArray;

namespace vantory::qtx11 {

// Qt runs on an X server.
bool available();

// What a floating panel tells the desktop about itself.
struct PanelHints {
    // On every desktop (sticky), rather than on the current one.
    bool allDesktops = false;
    // Written when below 1, so a window made again starts as faint as it was left.
    double opacity = 1;
};
// Kept above, out of the task bar and the pager. Written before Qt maps the window: Qt merges its
// own states into the list when it maps it.
void writePanelHints(WId window, const PanelHints& hints);

// Stops the server telling Qt's connection of changes to the window's properties. Qt follows
// them only for the states a window manager keeps; for a window no manager handles, each is a
// wake-up of Qt's event thread and loop for nothing, and a panel fading in or out writes its
// opacity on every frame. The rest of what Qt listens for stays: one round trip to read it.
void ignorePropertyChanges(WId window);

// Drops the transient-for hint Qt gives a parentless tool window.
void dropTransientFor(WId window);

// Stacks `window` right above or below `sibling`, both Qt's; before a map it decides where the
// window first shows.
void stackBeside(WId window, WId sibling, bool above);

// The area a compositor blurs behind the window, in the window's device pixels; empty for none.
void setBlurBehind(WId window, const std::vector<QRect>& deviceRects);

// Whether a compositing manager owns its selection now: one round trip.
bool compositorRunning();

// Changes of the compositing manager, reported by XFixes as events Qt's loop reads.
class CompositorSelection {
public:
    // Starts the reports and tells whether a compositor runs now; nullopt when the server cannot
    // report changes.
    std::optional<bool> watch();
    // The compositor's new state when a native event Qt read reports a change of owner.
    std::optional<bool> ownerChange(const QByteArray& eventType, const void* message) const;

private:
    std::uint32_t selection_ = 0;
    std::uint8_t selectionNotify_ = 0;
};

// The root window's pixels, when the display keeps them as 32-bit true colour (24 or 32 deep);
// null when it does not. nullopt off X11.
std::optional<QImage> rootWindowPixels();

// Returns once the server has done every request Qt sent before (the unmap of a window it hid,
// say): one round trip.
void roundTrip();

// A window's pixels kept by us, in memory the X server shares, for a panel that paints every
// pixel of each area it repaints, a frame at a time. Qt's own store clears each area before the
// paint, handing a large clear to its thread pool and waiting for it, and before every paint
// waits for the server to have read the frame before (a round trip). Here the server says when
// it has read a frame, and a paint that comes sooner is put off until then: nothing blocks.
class SharedPixels {
public:
    SharedPixels();
    ~SharedPixels();
    SharedPixels(const SharedPixels&) = delete;
    SharedPixels& operator=(const SharedPixels&) = delete;

    // Whether the display can share memory with us for any window Qt makes: MIT-SHM 1.2 (memory
    // passed as a file), and 24 and 32 deep pixels both held in 32 bits in this processor's byte
    // order. Asked of the server once.
    static bool supported();

    // The buffer for `window` at its size in device pixels, at the ratio it is painted at; made
    // again for another window or size (its pixels are then undefined). Null where the server
    // refused it.
    QImage* image(WId window, QSize deviceSize, double ratio);
    // Counts the buffers made: another once the image was made again.
    std::uint64_t buffer() const;
    // True while the server has not yet read all that was sent: the image must not change.
    bool busy() const;
    // Sends the image's pixels in the rectangles (device pixels) to the window; busy or not,
    // as long as the image has not changed since.
    void send(const std::vector<QRect>& deviceRects);
    // Runs on the main thread once the server has read what was sent while busy.
    std::function<void()> read;
    // Gives back the buffer and what the server holds for it (before the window goes).
    void release();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vantory::qtx11
