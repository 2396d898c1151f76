/*
 * Draws a small mock desktop with a group's windows as tiles, and turns mouse input into callbacks
 * for selecting a slot, changing its app and moving the main split. Tile, button and handle
 * rectangles are computed on demand from the group, the selection, the hover and the widget's
 * size, and painting and hit testing share them. The callbacks change nothing here by themselves:
 * the owner answers by calling setGroup(). Painting goes through a cached picture, so new state
 * that affects the look must also set pictureStale_, or the old picture stays on screen.
 */
#include "ui/DesktopStagePreview.h"

#include "core/Color.h"
#include "ui/GlassStyle.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vantory {

namespace S = StageGeometry;

namespace {

QRectF toQ(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

const QString kChangeApp = QStringLiteral("Change app");
constexpr double kBarHeight = 20;
constexpr double kButtonHeight = 20;

QFont nameFont(const QWidget* w) {
    return kitFont(12, QFont::DemiBold, w);
}
QFont detailFont(const QWidget* w, bool terminal) {
    QFont f = kitFont(10.5, QFont::Medium, w);
    if (terminal) f.setFamily(QStringLiteral("DejaVu Sans Mono"));
    return f;
}
QFont buttonFont(const QWidget* w) {
    return kitFont(10.5, QFont::DemiBold, w);
}
// Label, gap of 4, chevron of 7 and 9 points of padding at each end: a 62-point label gives 91.
// paintTile places label and chevron by the same numbers, so both must change together.
double buttonWidth(const QWidget* w) {
    return QFontMetricsF(buttonFont(w), w).horizontalAdvance(kChangeApp) + 4 + 7 + 2 * 9;
}

// paintTile dereferences the result unchecked, so a new detail style needs its own case here.
std::optional<QString> detailSymbol(const S::TileDetail& d) {
    switch (d.style) {
    case S::DetailStyle::terminal:
        return QStringLiteral("chevron.right");
    case S::DetailStyle::browserProfile:
        return QStringLiteral("person.crop.circle.fill");
    case S::DetailStyle::browser:
        return QStringLiteral("globe");
    }
    return std::nullopt;
}

// The height of a wrapped, centred text in `width`.
double wrappedHeight(const QFont& font, const QString& text, double width, const QWidget* w) {
    // The floor of 1 keeps the box valid when a tile is narrower than its margins and the width
    // passed in is negative.
    return QFontMetricsF(font, w)
        .boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::AlignHCenter | Qt::TextWordWrap,
                      text)
        .height();
}

} // namespace

void paintStageWallpaper(QPainter& p, const QRectF& f) {
    p.save();
    const double m = std::max(f.width(), f.height());
    QLinearGradient base(f.topLeft(), f.bottomRight());
    base.setColorAt(0, qcolor({0.045, 0.06, 0.115, 1}));
    base.setColorAt(1, qcolor({0.07, 0.05, 0.095, 1}));
    fillInBands(p, f, base);
    // The centre is given in fractions of f, the radius as a fraction of its longer side. In a 400
    // by 250 stage the first glow sits at (72, 25) with a radius of 220. The last stop has to be
    // fully transparent, because Qt extends it over the rest of f.
    auto glow = [&](double cx, double cy, Rgba c, double radius) {
        QRadialGradient g(QPointF(f.left() + cx * f.width(), f.top() + cy * f.height()),
                          radius * m);
        g.setColorAt(0, qcolor(c));
        g.setColorAt(1, qcolor(c.withOpacity(0)));
        fillInBands(p, f, g);
    };
    glow(0.18, 0.10, {0.2, 0.27, 0.62, 0.7}, 0.55);
    glow(0.78, 0.18, {0.05, 0.34, 0.4, 0.5}, 0.42);
    glow(0.88, 0.98, {0.42, 0.16, 0.38, 0.55}, 0.5);
    fillInBands(p, f, verticalGradient(f, black(0), black(0.3)));
    p.restore();
}

DesktopStagePreview::DesktopStagePreview(AppIconSource icons, QWidget* parent)
    : QWidget(parent), icons_(std::move(icons)) {
    // Without tracking, Qt sends moves only while a button is held, and hovering would not be
    // noticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // A click here takes the focus from a text field, which then takes the store's value again.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumHeight(80);
}

void DesktopStagePreview::setGroup(const WorkspaceGroup& group, int selectedSlotIndex) {
    if (group == group_ && selectedSlotIndex == selected_) return;
    // Tiles keep their hover across renderings by slot identity.
    std::optional<Uuid> hoveredID;
    // Must be read before group_ is replaced, since the index means this slot only in the old
    // group. If the hovered slot moves from place 0 to 2, the hover follows to 2; if it is gone,
    // no tile is hovered until the next mouse move.
    if (hovered_ && *hovered_ < int(group_.slots.size())) hoveredID = group_.slots[*hovered_].id;
    group_ = group;
    // Not range-checked: the index is only ever compared, so one that matches no slot simply
    // leaves every tile unselected.
    selected_ = selectedSlotIndex;
    pictureStale_ = true;
    hovered_.reset();
    if (hoveredID)
        for (std::size_t i = 0; i < group_.slots.size(); ++i)
            if (group_.slots[i].id == *hoveredID) hovered_ = int(i);
    update();
}

S::Layout DesktopStagePreview::stageLayout() const {
    return S::layout(width(), height(), group_.gap);
}

QRectF DesktopStagePreview::tileRect(int index) const {
    const auto l = stageLayout();
    return toQ(S::tileFrame(group_.slots[std::size_t(index)].rect, l.workArea, l.tileGap));
}

bool DesktopStagePreview::highlighted(int index) const {
    return index == selected_ || hovered_ == index;
}

// Lays out icon, name, detail line and button as one centred column below the tile's title bar.
// Painting and changeAppRect() both use the result, so the button is clickable exactly where it is
// drawn. c.button is filled in even while hidden; callers have to check buttonShown.
DesktopStagePreview::TileContent DesktopStagePreview::tileContent(int index,
                                                                  const QRectF& tile) const {
    const auto& slot = group_.slots[std::size_t(index)];
    const bool compact = tile.height() < S::compactBelowHeight;
    const auto detail = S::tileDetail(slot);
    TileContent c;
    c.iconSide = compact ? 24 : detail ? 28 : 34;
    const double spacing = compact ? 3 : 5;
    const double nameWidth = tile.width() - 12;
    const QString name = QString::fromStdString(slot.appName);
    const double nameHeight = wrappedHeight(nameFont(this), name, nameWidth, this);
    double detailHeight = 0;
    // The 16 are the side margins, the 13 the symbol and its gap. paintTile needs 9 + 4 for
    // browser details but 8 + 4 for a terminal, so terminal text is measured a point narrower than
    // it is drawn.
    if (detail)
        detailHeight =
            wrappedHeight(detailFont(this, detail->style == S::DetailStyle::terminal),
                          QString::fromStdString(detail->text), tile.width() - 16 - 13, this);
    double total = c.iconSide + spacing + nameHeight + spacing;
    // Room for the button is counted whether or not it is shown, so icon and name stay put when
    // the pointer enters or leaves.
    if (compact)
        total += 20;
    else
        total += (detail ? detailHeight + spacing : 0) + kButtonHeight;
    const double top = tile.top() + kBarHeight;
    const double available = tile.height() - kBarHeight - 4;
    // For a full-size tile 160 high at top 0, without detail and with a 16-point name, total is 34
    // + 5 + 16 + 5 + 20 = 80 and available is 136. So y is 20 + 28 = 48 and the button ends at
    // 128. Content that is too tall gives a negative offset and spills equally at both ends.
    double y = top + (available - total) / 2;
    const double cx = tile.center().x();
    c.icon = QRectF(cx - c.iconSide / 2, y, c.iconSide, c.iconSide);
    y += c.iconSide + spacing;
    c.name = QRectF(tile.left() + 6, y, nameWidth, nameHeight);
    y += nameHeight + spacing;
    const double bw = buttonWidth(this);
    if (compact) {
        // One 20-point box: the button while highlighted, else the detail line.
        c.buttonShown = highlighted(index);
        c.button = QRectF(cx - bw / 2, y, bw, kButtonHeight);
        if (!c.buttonShown && detail) c.detail = QRectF(tile.left() + 8, y, tile.width() - 16, 20);
    } else {
        if (detail) {
            c.detail = QRectF(tile.left() + 8, y, tile.width() - 16, detailHeight);
            y += detailHeight + spacing;
        }
        c.button = QRectF(cx - bw / 2, y, bw, kButtonHeight);
        c.buttonShown = highlighted(index);
    }
    return c;
}

std::optional<QRectF> DesktopStagePreview::changeAppRect(int index) const {
    if (index < 0 || index >= int(group_.slots.size())) return std::nullopt;
    const auto c = tileContent(index, tileRect(index));
    if (!c.buttonShown) return std::nullopt;
    return c.button;
}

std::optional<QRectF> DesktopStagePreview::handleRect() const {
    const auto split = S::mainSplit(group_.slots);
    if (!split) return std::nullopt;
    return toQ(S::handleHitArea(stageLayout().workArea, *split));
}

// Uses the rounded outline with the same radius of 8 as paintTile, so a point in a cut-off corner
// belongs to whatever lies beneath.
std::optional<int> DesktopStagePreview::tileAt(QPointF point) const {
    // Later tiles lie over earlier ones.
    for (int i = int(group_.slots.size()) - 1; i >= 0; --i)
        if (continuousRoundedRect(tileRect(i), 8).contains(point)) return i;
    return std::nullopt;
}

// Asks for the handle before the tiles, in the order mousePressEvent does, so the tip names what a
// press would do.
QString DesktopStagePreview::toolTipAt(QPointF point) const {
    if (auto h = handleRect(); h && h->contains(point))
        return QStringLiteral("Drag to resize the main split");
    if (auto i = tileAt(point))
        return *i == selected_ ? QStringLiteral("Click again to change this app")
                               : QStringLiteral("Click to select this window");
    return {};
}

void DesktopStagePreview::setHovered(std::optional<int> index) {
    if (index == hovered_) return;
    hovered_ = index;
    pictureStale_ = true;
    update();
}

bool DesktopStagePreview::event(QEvent* e) {
    // Fonts change the measured text, but none of the comparisons in paintEvent would notice, so
    // the picture has to be marked here.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        pictureStale_ = true;
    if (showPointToolTip(this, e, [this](QPointF at) { return toolTipAt(at); })) return true;
    return QWidget::event(e);
}

// Starts each press from a clean state and then records either a drag on the handle or a pressed
// tile, never both. The handle is tried first because it is painted over the tiles. Other buttons
// return before the reset and leave a running left press alone.
void DesktopStagePreview::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF pos = e->position();
    pressedTile_.reset();
    pressedButton_ = false;
    dragStartX_.reset();
    dragging_ = false;
    if (auto h = handleRect(); h && h->contains(pos)) {
        dragStartX_ = pos.x();
        return;
    }
    pressedTile_ = tileAt(pos);
    if (pressedTile_) {
        const auto button = changeAppRect(*pressedTile_);
        pressedButton_ = button && capsule(*button).contains(pos);
    }
}

void DesktopStagePreview::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    if (dragStartX_) {
        // Movement under one point does not count as a drag. After a press at 200, a move to 200.6
        // is ignored and 201 starts the drag; from then on 200.5 is reported too, as dragging_
        // stays set. setGroup() leaves these fields alone, so the owner can apply each new split
        // while the drag goes on.
        if (!dragging_ && std::abs(pos.x() - *dragStartX_) < 1) return;
        dragging_ = true;
        if (onAdjustMainSplit) onAdjustMainSplit(S::splitPosition(pos.x(), stageLayout().workArea));
        return;
    }
    setHovered(tileAt(pos));
}

void DesktopStagePreview::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF pos = e->position();
    // The press is taken and cleared before any callback runs, so a callback may call setGroup()
    // freely. A handle drag left pressedTile_ empty and ends at the check below, as does a press
    // on one tile released over another.
    const auto pressed = std::exchange(pressedTile_, std::nullopt);
    dragStartX_.reset();
    dragging_ = false;
    if (!pressed || tileAt(pos) != pressed) return;
    const int index = *pressed;
    if (pressedButton_) {
        // Asked for again because the layout or highlight may have changed since the press.
        // Letting go beside the button cancels the click and does not select the tile instead.
        const auto button = changeAppRect(index);
        if (button && capsule(*button).contains(pos) && onChangeApp) onChangeApp(index);
        return;
    }
    // Also called for the slot that is already selected; telling a second click from a first is up
    // to the receiver.
    if (onSelectSlot) onSelectSlot(index);
}

void DesktopStagePreview::leaveEvent(QEvent* e) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(e);
}

// The stage is drawn once into a picture and only copied while nothing it shows has changed:
// windows passing over the Studio (the wheel) make it repaint often.
void DesktopStagePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The ratio of what is painted on: a render into an image may have its own.
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const double ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // A QImage's cache key changes with its contents, so an icon that replaces a placeholder is
    // noticed here without any signal. The keys are in slot order, and icons_ is asked once per
    // slot on every repaint.
    std::vector<qint64> iconKeys;
    if (icons_)
        for (const auto& slot : group_.slots)
            iconKeys.push_back(icons_(slot.bundleID).cacheKey());
    if (pictureStale_ || picture_.size() != pixels || picture_.devicePixelRatio() != ratio ||
        iconKeys != pictureIcons_) {
        // Drawn again into the same pixels where it can be: fresh pages cost a fault each.
        if (picture_.size() != pixels)
            picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(ratio);
        // Reused pixels still hold the last picture and new ones are uninitialised, so both need
        // clearing. The ratio set above lets paintStage draw in points: 400 by 250 at ratio 2
        // fills 800 by 500 pixels.
        picture_.fill(Qt::transparent);
        QPainter picture(&picture_);
        paintStage(picture);
        pictureIcons_ = std::move(iconKeys);
        pictureStale_ = false;
    }
    p.drawImage(QPointF(0, 0), picture_);
}

// The order is the stacking: bezel, wallpaper and menu bar, tiles by slot, then the handle on top.
// tileAt() searches the slots backwards to match. The stage's rounded clip is lifted before the
// tiles, so it cuts off neither their shadows nor the selection ring.
void DesktopStagePreview::paintStage(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF all(rect());
    const auto l = stageLayout();

    auto bezel = GlassShape::roundedRect(all, 15);
    drawShadow(p, bezel.path(), black(0.45), 16, QPointF(0, 8));
    p.fillPath(bezel.path(), verticalGradient(all, grey(0.085), grey(0.045)));
    strokeInside(p, bezel, 0.75, verticalGradient(all, white(0.16), white(0.04)));

    const QRectF stage = toQ(l.stage);
    p.save();
    p.setClipPath(continuousRoundedRect(stage, 10));
    paintStageWallpaper(p, stage);
    paintMenuBar(p, stage);
    p.restore();

    for (int i = 0; i < int(group_.slots.size()); ++i)
        paintTile(p, i);
    if (auto split = S::mainSplit(group_.slots)) paintHandle(p, *split);
}

void DesktopStagePreview::paintMenuBar(QPainter& p, const QRectF& stage) const {
    const QRectF bar(stage.left(), stage.top(), stage.width(), S::menuBarHeight);
    p.fillRect(bar, qcolor(black(0.28)));
    const QColor text = qcolor(white(0.82));
    double x = bar.left() + 10;
    // Draws at x and moves it past the text plus a gap of 10, so the order of the calls is the
    // order from left to right.
    auto drawText = [&](const QString& s, const QFont& f, const QColor& c) {
        const double w = QFontMetricsF(f, this).horizontalAdvance(s);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(x, bar.top(), w + 1, bar.height()), Qt::AlignLeft | Qt::AlignVCenter, s);
        x += w + 10;
    };
    drawSymbol(p, "apple.logo", QRectF(x, bar.top(), 8.5, bar.height()), 8.5, text);
    x += 8.5 + 10;
    drawText(QStringLiteral("Pivora"), kitFont(9, QFont::DemiBold, this), text);
    drawText(QStringLiteral("File"), kitFont(9, QFont::Normal, this), qcolor(white(0.55)));
    drawText(QStringLiteral("Window"), kitFont(9, QFont::Normal, this), qcolor(white(0.55)));
    const QFont clock = kitFont(9, QFont::Medium, this);
    // A fixed text, so the cached picture does not go stale as time passes.
    const QString time = QStringLiteral("9:41");
    const double clockWidth = QFontMetricsF(clock, this).horizontalAdvance(time);
    const double right = bar.right() - 10;
    p.setFont(clock);
    p.setPen(text);
    p.drawText(QRectF(right - clockWidth, bar.top(), clockWidth + 1, bar.height()),
               Qt::AlignLeft | Qt::AlignVCenter, time);
    drawSymbol(p, "wifi", QRectF(right - clockWidth - 10 - 8, bar.top(), 8, bar.height()), 8, text);
}

void DesktopStagePreview::paintTile(QPainter& p, int index) const {
    const auto& slot = group_.slots[std::size_t(index)];
    const QRectF tile = tileRect(index);
    const bool selected = index == selected_;
    const Rgba colour = GlassTokens::slotColor(std::size_t(index));
    auto shape = GlassShape::roundedRect(tile, 8);
    const QPainterPath path = shape.path();

    // Shadows come before the clip to the tile's outline, which would cut away the part that falls
    // outside it.
    if (selected) drawShadow(p, path, colour.withOpacity(0.45), 10, QPointF(0, 0));
    drawShadow(p, path, black(0.38), 8, QPointF(0, 4));

    p.save();
    p.setClipPath(path);
    p.fillPath(path, qcolor({0.06, 0.07, 0.1, 0.36}));
    p.fillPath(path,
               selected
                   ? verticalGradient(tile, colour.withOpacity(0.24), colour.withOpacity(0.07))
                   : verticalGradient(tile, colour.withOpacity(0.15), colour.withOpacity(0.03)));
    // The sheen ends at 55 percent of the height. On a 200-point tile it falls from 0.10 to 0.015
    // at 55 points and to nothing at 110.
    QLinearGradient sheen(QPointF(tile.center().x(), tile.top()),
                          QPointF(tile.center().x(), tile.top() + 0.55 * tile.height()));
    sheen.setColorAt(0, qcolor(white(0.10)));
    sheen.setColorAt(0.5, qcolor(white(0.015)));
    sheen.setColorAt(1, qcolor(white(0)));
    p.fillPath(path, sheen);

    const QRectF bar(tile.left(), tile.top(), tile.width(), kBarHeight);
    p.fillRect(
        bar, selected ? verticalGradient(bar, colour.withOpacity(0.30), colour.withOpacity(0.16))
                      : verticalGradient(bar, colour.withOpacity(0.20), colour.withOpacity(0.09)));
    p.fillRect(QRectF(bar.left(), bar.bottom() - 0.5, bar.width(), 0.5),
               qcolor(colour.withOpacity(0.22)));
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(white(selected ? 0.34 : 0.20)));
    for (int dot = 0; dot < 3; ++dot)
        p.drawEllipse(QRectF(bar.left() + 8 + dot * 9.5, bar.center().y() - 2.75, 5.5, 5.5));

    const auto c = tileContent(index, tile);
    QPainterPath iconShape;
    iconShape.addRoundedRect(c.icon, c.iconSide * 0.2, c.iconSide * 0.2);
    drawShadow(p, iconShape, black(0.4), 4, QPointF(0, 2));
    if (icons_) {
        const QImage icon = icons_(slot.bundleID);
        if (!icon.isNull()) p.drawImage(c.icon, icon);
    }
    p.setFont(nameFont(this));
    p.setPen(qcolor(white(0.95)));
    p.drawText(c.name, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromStdString(slot.appName));

    if (c.detail) {
        // c.detail is set only when tileDetail() gave a value for this slot, which is why the
        // result is dereferenced unchecked.
        const auto detail = S::tileDetail(slot);
        const bool terminal = detail->style == S::DetailStyle::terminal;
        const QFont f = detailFont(this, terminal);
        const QString text = QString::fromStdString(detail->text);
        const double symbolPoints = terminal ? 8 : 9;
        // Symbol and text are centred as one unit. In a 180-point tile the detail box is 164 wide
        // and leaves 164 - 9 - 4 = 151 for browser text; a 100-point text makes a row of 113,
        // starting 56.5 left of the centre. Longer text takes the full 151 and wraps.
        const double textWidth = std::min(QFontMetricsF(f, this).horizontalAdvance(text),
                                          c.detail->width() - symbolPoints - 4);
        const double rowWidth = symbolPoints + 4 + textWidth;
        const double left = c.detail->center().x() - rowWidth / 2;
        drawSymbol(p, detailSymbol(*detail)->toStdString(),
                   QRectF(left, c.detail->top(), symbolPoints, std::min(c.detail->height(), 14.0)),
                   symbolPoints, qcolor(terminal ? GlassTokens::accentGreen : colour));
        p.setFont(f);
        p.setPen(qcolor(white(0.66)));
        p.drawText(
            QRectF(left + symbolPoints + 4, c.detail->top(), textWidth + 1, c.detail->height()),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    if (c.buttonShown) {
        auto capsuleShape = GlassShape::capsuleIn(c.button);
        p.fillPath(capsuleShape.path(), qcolor(white(0.16)));
        strokeInside(p, capsuleShape, 0.75, QBrush(qcolor(white(0.26))));
        const QFont f = buttonFont(this);
        const double tw = QFontMetricsF(f, this).horizontalAdvance(kChangeApp);
        p.setFont(f);
        p.setPen(qcolor(white(0.95)));
        p.drawText(QRectF(c.button.left() + 9, c.button.top(), tw + 1, c.button.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, kChangeApp);
        drawSymbol(p, "chevron.down",
                   QRectF(c.button.left() + 9 + tw + 4, c.button.top(), 7, c.button.height()), 7,
                   qcolor(white(0.95)));
    }
    p.restore();

    strokeInside(p, shape, 0.75,
                 verticalGradient(tile, white(selected ? 0.34 : 0.22), white(0.04)));
    if (selected) {
        // Drawn after the clip is lifted because the ring lies outside the tile. It starts 2
        // points out and is 1.5 wide, leaving a gap of 0.5, and its radius grows by the same 2,
        // from 8 to 10. The unselected ring below is inset by 0.75 and its radius shrinks to 7.25.
        auto ring = GlassShape::roundedRect(tile.adjusted(-2, -2, 2, 2), 10);
        strokeInside(p, ring, 1.5, QBrush(qcolor(colour.withOpacity(0.95))));
    } else {
        auto ring = GlassShape::roundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), 7.25);
        strokeInside(p, ring, 0.75, QBrush(qcolor(colour.withOpacity(0.42))));
    }
}

// Paints only the visible capsule; the area that takes the mouse comes from handleRect(). Both
// start from the same work area and split, so they move together.
void DesktopStagePreview::paintHandle(QPainter& p, double split) const {
    const auto c = S::handleCenter(stageLayout().workArea, split);
    const QRectF body(c.x - S::handleWidth / 2, c.y - S::handleHeight / 2, S::handleWidth,
                      S::handleHeight);
    auto shape = GlassShape::capsuleIn(body);
    drawShadow(p, shape.path(), black(0.55), 4, QPointF(0, 1));
    p.fillPath(shape.path(), verticalGradient(body, white(1), grey(0.8)));
    strokeInside(p, shape, 0.5, QBrush(qcolor(black(0.25))));
}

} // namespace vantory
