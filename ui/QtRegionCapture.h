#pragma once

// The region capture in process: the whole screen is grabbed at once, then shown frozen in a
// full-screen overlay over every window, on which the user drags a rectangle. Releasing the
// button captures that rectangle; Escape cancels. The keyboard and the pointer belong to the
// overlay while it is up. The image is encoded off the main thread.

#include "port/RegionCapture.h"
#include "port/Scheduler.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace vantory {

// The frozen screen with the selection being drawn.
class RegionSelectionOverlay final : public QWidget {
public:
    // `screen` covers the overlay's whole area; finished gets the selection in the overlay's
    // points, or an empty rectangle when cancelled.
    RegionSelectionOverlay(QImage screen, std::function<void(QRectF)> finished);
    QRectF selection() const;
    const QImage& screen() const { return screen_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(QRectF selection);

    QImage screen_;
    std::function<void(QRectF)> finished_;
    std::optional<QPointF> anchor_;
    QPointF current_;
};

class QtRegionCapture final : public RegionCapture {
public:
    explicit QtRegionCapture(Scheduler& scheduler);
    ~QtRegionCapture() override;

    void captureRegion(std::function<void(std::optional<CapturedImage>)> done) override;

    // The whole screen as it looks now (by default the X11 root window); replaceable in tests.
    std::function<QImage()> grabScreen;
    // The overlay while the user selects.
    QPointer<RegionSelectionOverlay> overlay;

    // The part of `screen` under `selection` (in points of an area `area` points large), and
    // its size in points.
    static std::optional<std::pair<QImage, Size>> crop(const QImage& screen, QSizeF area,
                                                       QRectF selection);

private:
    Scheduler& scheduler_;
};

} // namespace vantory
