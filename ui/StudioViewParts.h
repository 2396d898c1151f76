#pragma once

// Small pieces the Studio's views are built from: a text label in the kit's font and colour, and
// a fixed-size box that paints itself with a function.

#include "core/Color.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <functional>

namespace vantory {

// A label of `points` in the kit's font; `wrap` lets it take as many lines as its width needs.
QLabel* studioLabel(const QString& text, double points, QFont::Weight weight, const Rgba& color,
                    bool wrap, QWidget* parent = nullptr);

class PaintedBox final : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;
    PaintedBox(QSizeF size, Painter painter, QWidget* parent = nullptr);
    void setPainter(Painter painter);
    void setBoxSize(QSizeF size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Painter painter_;
};

} // namespace vantory
