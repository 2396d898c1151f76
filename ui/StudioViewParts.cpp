/*
 * Makes the text labels and the small painted boxes used in the Studio's views; a box runs its
 * stored function on each paint, so a new look needs only a new function.
 */
#include "ui/StudioViewParts.h"

#include "ui/GlassStyle.h"

#include <QPainter>

#include <cmath>

namespace vantory {

QLabel* studioLabel(const QString& text, double points, QFont::Weight weight, const Rgba& color,
                    bool wrap, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(points, weight, label));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, qcolor(color));
    label->setPalette(palette);
    // The default format guesses, and text that looks like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    if (wrap) {
        // Wrapped text keeps its full height and gives way in width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    return label;
}

PaintedBox::PaintedBox(QSizeF size, Painter painter, QWidget* parent)
    : QWidget(parent), painter_(std::move(painter)) {
    setBoxSize(size);
}

void PaintedBox::setPainter(Painter painter) {
    painter_ = std::move(painter);
    update();
}

void PaintedBox::setBoxSize(QSizeF size) {
    // Rounds up so that a fraction is not cut off: a width of 20.2 gives 21, and the painter then
    // gets a box slightly larger than asked.
    setFixedSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void PaintedBox::paintEvent(QPaintEvent*) {
    // Calling an empty std::function throws, so a box without a painter stays blank.
    if (!painter_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    painter_(p, QRectF(rect()));
}

} // namespace vantory
