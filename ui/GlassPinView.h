#pragma once

// A Glass Pin card: the captured image filling the card (cropped to keep its aspect), at the
// pin's opacity, in a rounded frame with a light inner border; while the pointer is over the card
// (or when forced) a glass control bar in its top-right corner offers Cycle opacity, Copy image,
// Save PNG and Close pin. Dragging the card moves its window and dragging near an edge resizes
// it, both through the window manager.

#include "port/TacticalPanels.h"
#include "ui/StudioControls.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <optional>

namespace vantory {

class GlassPinView final : public QWidget {
public:
    enum class Button { cycleOpacity, copyImage, savePNG, closePin };

    explicit GlassPinView(GlassPinCard card, QWidget* parent = nullptr);

    // A new card for the same view: the image is decoded again only when it changed.
    void setCard(GlassPinCard card);
    const GlassPinCard& card() const { return card_; }
    bool isHovering() const { return hovering_; }
    // How far the control bar has faded in, 0 to 1.
    double controlsOpacity() const;

    // The control bar and its buttons, for a card of `size` points.
    static QRectF controlBarRect(QSizeF size);
    static QRectF buttonRect(QSizeF size, Button button);
    // The nearest button under a point, when the bar is shown.
    std::optional<Button> buttonAt(QPointF point) const;

    static void paintCard(QPainter& painter, QSizeF size, const QImage& image, double opacity);
    static void paintControlBar(QPainter& painter, QSizeF size, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void press(Button button);
    Qt::Edges edgesAt(QPointF point) const;

    GlassPinCard card_;
    QImage image_;
    bool hovering_ = false;
    CurveAnimation fade_;
};

} // namespace vantory
