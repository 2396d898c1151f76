/*
 * Shows one pinned image as a rounded card with a bar of four buttons that fades in on hover. The
 * card holds the image data, opacity and callbacks; painting uses a decoded copy that setCard
 * renews when the image changes. Painting, hit tests and tooltips share the same button
 * rectangles, so what is drawn is what responds. A press goes to a button first, then to a resize
 * at the edges, and otherwise moves the window. Button actions are left to the card's callbacks.
 */
#include "ui/GlassPinView.h"

#include "core/TacticalOverlayRules.h"
#include "ui/CrystalGlassSurface.h"
#include "ui/GlassStyle.h"
#include "ui/Symbols.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace vantory {

namespace {

constexpr double barHeight = 28;
constexpr double barInset = 8;
constexpr double barPadding = 6;
constexpr double buttonSpacing = 2;
constexpr QSizeF buttonSize{24, 22};
constexpr double dividerWidth = 1 + 2 * 2;
constexpr double symbolPoints = 11.5;
// Presses this close to an edge resize the card instead of moving it.
constexpr double resizeMargin = 8;

struct ButtonLook {
    GlassPinView::Button button;
    std::string_view symbol;
    Rgba colour;
    const char* tooltip;
};

// The bar lays the buttons out in this order, left to right. The tooltip code also indexes the
// table by Button's numeric value, so rows must stay in the enum's order.
const std::array<ButtonLook, 4> buttons{{
    {GlassPinView::Button::cycleOpacity, "circle.lefthalf.filled", white(1), "Cycle opacity"},
    {GlassPinView::Button::copyImage, "doc.on.doc", white(1), "Copy image"},
    {GlassPinView::Button::savePNG, "square.and.arrow.down", white(1), "Save PNG"},
    {GlassPinView::Button::closePin, "xmark", GlassTokens::textPrimary, "Close pin"},
}};

// Missing data or a PNG that fails to load gives a null image, which paintCard skips while still
// drawing the shadow and rim.
QImage decode(const GlassPinCard& card) {
    QImage image;
    if (card.image)
        image.loadFromData(card.image->data(), static_cast<int>(card.image->size()), "PNG");
    return image;
}

} // namespace

// image_ is decoded from card_, because the parameter has already been moved from; card_ must
// therefore be declared before image_. Mouse tracking delivers moves with no button held, which
// the resize cursors depend on.
GlassPinView::GlassPinView(GlassPinCard card, QWidget* parent)
    : QWidget(parent), card_(std::move(card)), image_(decode(card_)),
      fade_([](double t) { return easeOut(0.15).value(t); }, 0.15, [this] { update(); }) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void GlassPinView::setCard(GlassPinCard card) {
    // Compared before the move below overwrites the old card. A change of opacity or callbacks
    // alone thus skips decoding the PNG again.
    const bool sameImage = card.image == card_.image;
    card_ = std::move(card);
    if (!sameImage) image_ = decode(card_);
    update();
}

// A card that forces its controls visible ignores the hover fade, for clicks as well as for
// painting, since buttonAt asks here too.
double GlassPinView::controlsOpacity() const {
    return card_.forcesControlsVisible ? 1.0 : fade_.value();
}

QRectF GlassPinView::controlBarRect(QSizeF size) {
    // The four gaps are the two between the first three buttons and one on each side of the
    // divider: 12 + 96 + 5 + 8 = 121 points. Changing the steps in buttonRect means changing this
    // sum as well.
    const double width = 2 * barPadding + 4 * buttonSize.width() + dividerWidth + 4 * buttonSpacing;
    return {size.width() - barInset - width, barInset, width, barHeight};
}

QRectF GlassPinView::buttonRect(QSizeF size, Button button) {
    const QRectF bar = controlBarRect(size);
    double x = bar.left() + barPadding;
    const double y = bar.center().y() - buttonSize.height() / 2;
    for (const auto& look : buttons) {
        if (look.button == button) return {QPointF(x, y), buttonSize};
        x += buttonSize.width() + buttonSpacing;
        // Runs only on the way to the close button. From the bar's left edge the buttons start at
        // 6, 32, 58 and 91, and the last ends at 115, leaving the 6 points of padding.
        if (look.button == Button::savePNG) x += dividerWidth + buttonSpacing;
    }
    return {};
}

// Hidden controls take no clicks, so a press there moves or resizes the card. As soon as the fade
// rises above zero the buttons respond.
std::optional<GlassPinView::Button> GlassPinView::buttonAt(QPointF point) const {
    if (controlsOpacity() <= 0) return std::nullopt;
    for (const auto& look : buttons)
        if (buttonRect(size(), look.button).contains(point)) return look.button;
    return std::nullopt;
}

void GlassPinView::paintCard(QPainter& painter, QSizeF size, const QImage& image, double opacity) {
    const QRectF card(QPointF(), size);
    const GlassShape shape = GlassShape::roundedRect(card, glasspin::cornerRadius);
    const QPainterPath outline = shape.path();
    painter.save();
    // Only around the card: a faded image shows what lies behind the card, not its shadow.
    QPainterPath around;
    around.addRect(card.adjusted(-40, -40, 40, 40));
    painter.setClipPath(around.subtracted(outline));
    drawShadow(painter, outline, black(0.38), 18, QPointF(0, 8));
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(outline);
    if (!image.isNull()) {
        // Fills the card, cropping what overflows, with the image's aspect ratio kept.
        const QSizeF imageSize = image.deviceIndependentSize();
        // A 400 by 200 image in a 100 by 100 card scales to 200 by 100 and starts at x = -50, so
        // the clip cuts 50 points from each side.
        const QSizeF filled = imageSize.scaled(size, Qt::KeepAspectRatioByExpanding);
        const QRectF target(
            QPointF((size.width() - filled.width()) / 2, (size.height() - filled.height()) / 2),
            filled);
        // Only the image takes the card's opacity; the shadow and rim keep their strength, so a
        // faint pin still shows its outline.
        painter.setOpacity(opacity);
        painter.drawImage(target, image);
        painter.setOpacity(1);
    }
    painter.restore();
    strokeInside(painter, shape, 0.75, verticalGradient(card, white(0.36), white(0.08)));
}

void GlassPinView::paintControlBar(QPainter& painter, QSizeF size, double opacity) {
    if (opacity <= 0) return;
    const QRectF bar = controlBarRect(size);
    painter.save();
    painter.setOpacity(opacity);
    drawShadow(painter, capsule(bar), black(0.35), 10, QPointF(0, 3));
    CrystalGlassSurface{GlassShape::capsuleIn(bar), false, 0.68}.paint(painter);
    for (const auto& look : buttons) {
        QColor colour = qcolor(look.colour);
        colour.setAlphaF(colour.alphaF() * 0.9f);
        drawSymbol(painter, look.symbol, buttonRect(size, look.button), symbolPoints, colour);
    }
    const QRectF save = buttonRect(size, Button::savePNG);
    // The 1 point line sits in the middle of its 5 point slot, with 2 points free on either side.
    const QRectF divider(save.right() + buttonSpacing + 2, bar.center().y() - 7, 1, 14);
    painter.fillRect(divider, qcolor(white(0.14)));
    painter.restore();
}

void GlassPinView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, size(), image_, card_.opacity);
    paintControlBar(painter, size(), controlsOpacity());
}

void GlassPinView::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    // Starting from the current value lets a pointer that leaves halfway through fade the bar back
    // from there without a jump.
    fade_.start(fade_.value(), hovering ? 1 : 0);
    update();
}

void GlassPinView::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void GlassPinView::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

// On a card 200 points wide, x below 8 is the left edge and x from 192 the right. A corner reports
// two edges, and the middle none, which mousePressEvent treats as a move.
Qt::Edges GlassPinView::edgesAt(QPointF p) const {
    Qt::Edges edges;
    if (p.x() < resizeMargin) edges |= Qt::LeftEdge;
    if (p.x() >= width() - resizeMargin) edges |= Qt::RightEdge;
    if (p.y() < resizeMargin) edges |= Qt::TopEdge;
    if (p.y() >= height() - resizeMargin) edges |= Qt::BottomEdge;
    return edges;
}

void GlassPinView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    if (auto button = buttonAt(at)) {
        press(*button);
        return;
    }
    // There is no handle until the native window exists. The window system carries out the drag
    // from here, so no drag state is kept.
    QWindow* window = this->window()->windowHandle();
    if (!window) return;
    if (auto edges = edgesAt(at))
        window->startSystemResize(edges);
    else
        window->startSystemMove();
}

void GlassPinView::mouseMoveEvent(QMouseEvent* event) {
    const auto edges = edgesAt(event->position());
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (horizontal && vertical)
        shape = (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                    ? Qt::SizeFDiagCursor
                    : Qt::SizeBDiagCursor;
    else if (horizontal)
        shape = Qt::SizeHorCursor;
    else if (vertical)
        shape = Qt::SizeVerCursor;
    // Matches the order in mousePressEvent, where buttons win over edges. On a card 120 points
    // wide the first button spans x from -3 to 21 and covers the left resize margin.
    if (buttonAt(event->position())) shape = Qt::ArrowCursor;
    setCursor(shape);
}

bool GlassPinView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (auto button = buttonAt(help->pos())) {
            QToolTip::showText(
                help->globalPos(),
                QString::fromUtf8(buttons[static_cast<std::size_t>(*button)].tooltip), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// Unset callbacks are skipped. Cycling passes on the next opacity without storing it, so the card
// looks the same until setCard brings the new value.
void GlassPinView::press(Button button) {
    // A handler may replace this card or close it: it runs from a copy.
    switch (button) {
    case Button::cycleOpacity:
        if (auto handler = card_.onOpacityChange) handler(glasspin::nextOpacity(card_.opacity));
        break;
    case Button::copyImage:
        if (auto handler = card_.onCopy) handler();
        break;
    case Button::savePNG:
        if (auto handler = card_.onSave) handler();
        break;
    case Button::closePin:
        if (auto handler = card_.onClose) handler();
        break;
    }
}

} // namespace vantory
