/*
 * Builds the small pieces of an editor panel: scroll area styling, labels, dividers, a text field,
 * its box and a popover. The text field reports typing through onEdited and takes values back
 * through showStored, which tells by the owner string whether the user is still editing the same
 * value. The popover picks its side and arrow position in placeAt, and its painting depends on
 * both, so placing comes before showing. Its background is painted into an image that is reused
 * until the size, pixel ratio, side or arrow changes.
 */
#include "ui/StudioEditorWidgets.h"

#include "ui/GlassStyle.h"
#include "ui/KitViews.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantory {

void styleStudioScrollArea(QScrollArea* area) {
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px;"
        " min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // The viewport is a widget of its own, which the QScrollArea selector above does not match, so
    // it needs its own sheet.
    area->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
}

QLabel* makeStudioLabel(const QString& text, double points, QFont::Weight weight,
                        const Rgba& colour, QWidget* parent, bool wraps) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(points, weight, label));
    label->setWordWrap(wraps);
    // Keeps markup in the text from being interpreted: "<b>" is shown as typed.
    label->setTextFormat(Qt::PlainText);
    setLabelColour(label, colour);
    return label;
}

// Changes one role in a copy of the label's palette, so its other colours stay. It can be called
// again at any time to recolour the label.
void setLabelColour(QLabel* label, const Rgba& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, qcolor(colour));
    label->setPalette(palette);
}

StudioRowDividerWidget::StudioRowDividerWidget(double leading, QWidget* parent)
    : QWidget(parent), leading_(leading) {
    setFixedHeight(1);
}

void StudioRowDividerWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintStudioRowDivider(p, QRectF(rect()), leading_);
}

PaintedWidget::PaintedWidget(Painter painter, QWidget* parent)
    : QWidget(parent), painter_(std::move(painter)) {}

// The painter is kept and called on each repaint, so whatever it captures by reference must live
// as long as it is set. An empty one paints nothing.
void PaintedWidget::setPainter(Painter painter) {
    painter_ = std::move(painter);
    update();
}

void PaintedWidget::paintEvent(QPaintEvent*) {
    if (!painter_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    painter_(p, QRectF(rect()));
}

StudioTextField::StudioTextField(const QString& placeholder, double points, QFont::Weight weight,
                                 const Rgba& colour, bool monospaced, QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setFrame(false);
    QFont f = kitFont(points, weight, this);
    // Only the family is replaced; the size and weight from kitFont stay.
    if (monospaced) f.setFamily(QStringLiteral("DejaVu Sans Mono"));
    setFont(f);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, qcolor(colour));
    palette.setColor(QPalette::PlaceholderText, qcolor(white(0.3)));
    palette.setColor(QPalette::Highlight, qcolor(GlassTokens::accentBlue.withOpacity(0.6)));
    palette.setColor(QPalette::HighlightedText, qcolor(white(1)));
    setPalette(palette);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // textEdited is emitted for the user's changes but not for setText(), so showing a stored
    // value does not come back as an edit.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onEdited) onEdited(text.toStdString());
    });
}

// Call this after an edit is stored as well: focusOutEvent() goes back to the last value given
// here. While the user types in the same owner's field, only stored_ changes. If "12" is typed and
// "1" arrives, "12" stays until the focus leaves.
void StudioTextField::showStored(const std::optional<std::string>& value,
                                 const std::string& owner) {
    // Compared before owner_ is overwritten on the next line; afterwards the two would be equal in
    // every case.
    const bool sameOwner = owner == owner_;
    owner_ = owner;
    // Must be set before clearFocus() below, which runs focusOutEvent() at once: that handler then
    // puts in the new owner's value instead of the old one.
    stored_ = QString::fromStdString(value.value_or(std::string()));
    if (sameOwner && hasFocus()) return;
    // What was being typed belonged to a value that is no longer shown here: the keys that
    // follow must not land in the new one.
    if (!sameOwner && hasFocus()) clearFocus();
    // Skipping an equal text matters, as setText() moves the cursor to the end and clears the
    // selection and the undo history.
    if (text() != stored_) setText(stored_);
}

void StudioTextField::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A pop-up or another window taking the keyboard for a moment does not end the edit.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
    // Text that was never given back through showStored() is dropped here.
    if (text() != stored_) setText(stored_);
}

// The box becomes the parent of both widgets and so deletes them with itself. The leading widget
// may be null; the field takes all the width that is left.
QWidget* makeStudioFieldBox(QWidget* field, int height, QWidget* leading, QWidget* parent) {
    auto* box = new PaintedWidget(
        [](QPainter& p, const QRectF& r) {
            p.fillPath(continuousRoundedRect(r, 6), qcolor(black(0.24)));
        },
        parent);
    box->setFixedHeight(height);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(8, 0, 8, 0);
    h->setSpacing(6);
    if (leading) {
        leading->setParent(box);
        h->addWidget(leading);
    }
    field->setParent(box);
    h->addWidget(field, 1);
    return box;
}

StudioPopover::StudioPopover(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A click outside only closes the popover; the control under it does not get it too (the
    // Options button would open it again at once).
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, arrowHeight, 0, 0);
    // Ties the window's size to the layout's size hint, so the popover follows its content when
    // that grows or shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content_);
}

void StudioPopover::showAt(const QRect& anchor, Side side) {
    placeAt(anchor, side);
    show();
}

void StudioPopover::placeAt(const QRect& anchor, Side side) {
    adjustSize();
    // Measured before the side is chosen. This works because the arrow's margin is the same height
    // above or below, so changing sides does not change the size.
    const QSize s = sizeHint().expandedTo(size());
    QRect available(0, 0, 100000, 100000);
    if (auto* screen = QGuiApplication::screenAt(anchor.center()))
        available = screen->availableGeometry();
    // Below gives way to above only if the popover fits there; above gives way whenever it does
    // not fit. With too little room on both sides it ends up below. On a screen from 0 to 799, an
    // anchor from 670 to 700 and a height of 200 give 900 below and 470 above, so it goes above.
    if (side == Side::below && anchor.bottom() + s.height() > available.bottom() &&
        anchor.top() - s.height() >= available.top())
        side = Side::above;
    else if (side == Side::above && anchor.top() - s.height() < available.top())
        side = Side::below;
    side_ = side;
    layout()->setContentsMargins(0, side_ == Side::below ? arrowHeight : 0, 0,
                                 side_ == Side::above ? arrowHeight : 0);
    adjustSize();
    int x = anchor.center().x() - width() / 2;
    // The inner max keeps the bounds in order when the popover is wider than the screen; its left
    // edge then stays visible.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() - width()));
    // QRect::bottom() is the last row inside the anchor, hence the 1; both sides then touch the
    // anchor without covering it.
    const int y = side_ == Side::below ? anchor.bottom() + 1 : anchor.top() - height();
    move(x, y);
    // Relative to the popover, so the arrow still points at the anchor after clamping. With a
    // right edge of 999, a width of 240 and an anchor centre of 950, x goes from 830 to 759 and
    // the arrow to 191.
    arrowX_ = anchor.center().x() - x;
}

void StudioPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The ratio of what is painted into: the window's buffer, or an image when rendered offscreen.
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const double ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    // The canvas's gradients clipped to the rounded shape take longer than a frame to fill the
    // first time: the outcome is kept per size, ratio, side and arrow.
    const BackgroundKey key{size(), ratio, side_, arrowX_};
    if (!(background_.key == key) || background_.image.isNull()) {
        // Sized in device pixels and rounded up, so no edge is lost: 241 at a ratio of 1.25 gives
        // 302. The ratio set on the image lets paintBackground() go on drawing in widget
        // coordinates.
        QImage image(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        paintBackground(ip);
        // The painter must let go of the image before it is moved into the cache.
        ip.end();
        background_ = {key, std::move(image)};
    }
    p.drawImage(QPointF(0, 0), background_.image);
}

void StudioPopover::paintBackground(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0, side_ == Side::below ? arrowHeight : 0, 0,
                                                side_ == Side::above ? -arrowHeight : 0);
    QPainterPath shape = continuousRoundedRect(body, 10);
    // Keeps the arrow away from the rounded corners, even if the anchor's centre lies near or
    // beyond the popover's edge.
    const double ax = std::clamp(arrowX_, 18.0, width() - 18.0);
    QPainterPath arrow;
    if (side_ == Side::below) {
        // The arrow's base reaches 0.5 into the body, so that united() merges the two into one
        // outline without a line between them.
        arrow.moveTo(ax - arrowHeight, body.top() + 0.5);
        arrow.lineTo(ax, 0);
        arrow.lineTo(ax + arrowHeight, body.top() + 0.5);
    } else {
        arrow.moveTo(ax - arrowHeight, body.bottom() - 0.5);
        arrow.lineTo(ax, height());
        arrow.lineTo(ax + arrowHeight, body.bottom() - 0.5);
    }
    arrow.closeSubpath();
    shape = shape.united(arrow);
    p.setClipPath(shape);
    paintStudioCanvasBackground(p, QRectF(rect()));
    // The outline is centred on the shape's edge; with the clip still on, its outer half would be
    // cut away.
    p.setClipping(false);
    p.setPen(QPen(qcolor(white(0.12)), 0.75));
    p.drawPath(shape);
}

// Runs for each way of hiding, an outside click as much as a call to hide(), so the caller needs
// no other signal for closing.
void StudioPopover::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (onClosed) onClosed();
}

} // namespace vantory
