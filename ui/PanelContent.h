#pragma once

// What a floating panel and the view it holds know of each other. The panel owns the view and
// calls it through the painting interfaces below; when the view is put in, the panel hands it
// the window it shows in, and the view speaks to that window through PanelWindow alone, never
// through the panel's own type.

#include "core/Color.h"

#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class QImage;
class QPainter;
class QWidget;

namespace vantory {

// The opaque underlay a panel draws without a compositor.
inline constexpr Rgba kPanelUnderlay{0.078, 0.082, 0.092, 1};

// The part of a transparent image covered at least `threshold` (0-255) opaque, in its pixels.
QRegion opaqueRegion(const QImage& image, int threshold);

// The window a view is shown in, as the view may use it.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    // True while the window stands in opaque for missing translucency: drawn over the underlay
    // and cut to its content's shape.
    virtual bool usesOpaqueFallback() const = 0;
    // True while the window's translucent pixels reach the screen through a compositor (or,
    // while hidden, would as the compositor stands now).
    virtual bool translucent() const = 0;
    // The content's outline changed: the window is cut again (without a compositor) and the
    // area blurred behind marked again (with one).
    virtual void refreshShape() = 0;
    // A second window of the same kind and frame, or null: a view fades between two windows'
    // opacity, which a compositor applies without a repaint.
    virtual PanelWindow* companionWindow() const = 0;
    // Stacks the companion right above or below this window, shown if it was hidden, while this
    // one is shown.
    virtual void showCompanion(bool above) = 0;
    // The view shown in the window; the window owns it.
    virtual void setContentWidget(QWidget* content) = 0;
    // The top-level widget, for what every window does (opacity, visibility, events).
    virtual QWidget& widget() = 0;

    // True while the window keeps its view's pixels itself (a view that asks for it, on a
    // display that shares memory with us): Qt then paints nothing of the view, and the view
    // paints through the two calls below.
    virtual bool keepsOwnPixels() const = 0;
    // The image a paint of `region` (in the window's points) goes into, the region cleared as
    // Qt clears it before a paint (over the underlay without a compositor), unless the view
    // sets every pixel of it itself. Null while the server still reads the frame sent before,
    // or where the window stopped keeping its own pixels: the region is then painted again
    // when it can be.
    virtual QImage* beginOwnPaint(const QRegion& region, bool setsEveryPixel) = 0;
    // Sends the region of the window's own pixels to the screen: what was just painted there,
    // or, to show it again, what they hold (at any time).
    virtual void endOwnPaint(const QRegion& region) = 0;
    // Which buffer holds the window's own pixels: another once they are made again, for another
    // size or native window, their content undefined until painted.
    virtual std::uint64_t ownPixelsBuffer() const = 0;
};

// A view a panel holds.
class PanelContent {
public:
    virtual ~PanelContent() = default;
    // The window the view is shown in; null while the view is in none.
    PanelWindow* panelWindow() const { return window_; }
    // Called by the panel the view is put in, and with null when it is taken out.
    void placeIn(PanelWindow* window) { window_ = window; }
    // A view that repaints parts of itself on every frame asks its window to keep its pixels
    // (see PanelWindow::keepsOwnPixels).
    virtual bool wantsOwnPixels() const { return false; }

private:
    PanelWindow* window_ = nullptr;
};

// A view whose first frames animate in (and so paint little or nothing) paints here what it
// shows once settled: a panel without a compositor is cut to that as well as to what it paints
// now, so it is seen whole from its first frame.
class SettledPainting : public PanelContent {
public:
    virtual void paintSettled(QPainter& painter) = 0;
    // Equal keys paint the same outline: the shape is then reused, not painted again.
    virtual std::size_t settledKey() const = 0;
    // What the area blurred behind must follow: by default all the settled key does. A view
    // whose blur need not follow part of it leaves that part out; raised again while shown with
    // this unchanged, it keeps the blur it has rather than being painted whole to find it.
    virtual std::size_t blurKey() const { return settledKey(); }
    // How covered (0-255) a pixel must be to belong to the window's shape.
    virtual int shapeThreshold() const { return 128; }
};

// A view whose picture is made off the main thread. The panel shows it only once the picture
// of what it shows now is made, a few milliseconds later: the show's turn then copies it and
// cuts the window to the shape found with it, and paints nothing.
class PreparedPainting : public PanelContent {
public:
    // Whether the picture of what the view shows now is made at this ratio, over the opaque
    // underlay or not. If not, it is made, and `ready` (unless empty, which keeps the one given
    // before) runs on the main thread once it is.
    virtual bool isPrepared(double ratio, bool opaque, std::function<void()> ready) = 0;
    // Found with the picture shown now, in points: the part at least half covered (the cut
    // without a compositor), and, for a picture made without the underlay, the area blurred
    // behind.
    virtual QRegion preparedCut() const = 0;
    virtual std::optional<QRegion> preparedBlur() const = 0;
};

} // namespace vantory
