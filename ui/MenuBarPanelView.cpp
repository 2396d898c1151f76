/*
 * Draws the panel as one painted widget and turns pointer, tool-tip and accessibility events into
 * requests to its model. layout() computes the rectangles and click targets from the model's state
 * and keeps them until the model reports a change; painting, hit testing and the accessible parts
 * all read that one result. Targets carry a kind and an index into the state, which activate()
 * maps to a request. References and pointers into the layout end with the next change, so code
 * that calls the model copies what it still needs first.
 */
#include "ui/MenuBarPanelView.h"

#include "app/VantoryStore.h"
#include "ui/CrystalGlassSurface.h"
#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"
#include "ui/KitViews.h"
#include "ui/Symbols.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vantory {

namespace {

// Inner borders are this wide everywhere in the panel.
constexpr double borderWidth = 0.75;
constexpr double padding = 14;
constexpr double sectionSpacing = 12;
constexpr double contentX = MenuBarPanelView::marginSide + padding;
constexpr double contentWidth = MenuBarPanelView::cardWidth - 2 * padding;

QString text(std::string_view s) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

Rgba tintColor(PanelTint tint) {
    switch (tint) {
    case PanelTint::white:
        return white(1);
    case PanelTint::textPrimary:
        return GlassTokens::textPrimary;
    case PanelTint::textSecondary:
        return GlassTokens::textSecondary;
    case PanelTint::textTertiary:
        return GlassTokens::textTertiary;
    case PanelTint::accentBlue:
        return GlassTokens::accentBlue;
    case PanelTint::accentGreen:
        return GlassTokens::accentGreen;
    case PanelTint::accentOrange:
        return GlassTokens::accentOrange;
    }
    // Reached only by a value outside the listed tints; without a default case, compilers can warn
    // when a new tint is not handled.
    return white(1);
}

QColor color(PanelColor c) {
    return qcolor(tintColor(c.tint).withOpacity(c.opacity));
}
QColor color(PanelTint t, double opacity = 1) {
    return color(PanelColor{t, opacity});
}
QColor color(const Rgba& c) {
    return qcolor(c);
}

// layout() and paintEvent() both build this from the widget, so text is measured in the same fonts
// it is drawn in. A size changed here changes both.
struct Fonts {
    explicit Fonts(const QPaintDevice* d)
        : brand(kitFont(14, QFont::DemiBold, d)), status(kitFont(11, QFont::Normal, d)),
          pillGlyph(kitFont(11.5, QFont::DemiBold, d)),
          pillTitle(kitFont(12.5, QFont::DemiBold, d)),
          noticeTitle(kitFont(12.5, QFont::DemiBold, d)),
          noticeDetail(kitFont(11, QFont::Normal, d)),
          noticeButton(kitFont(12, QFont::DemiBold, d)),
          stageTitle(kitFont(12, QFont::DemiBold, d)), stageButton(kitFont(11.5, QFont::Medium, d)),
          rowName(kitFont(13, QFont::DemiBold, d)), rowSummary(kitFont(11, QFont::Normal, d)),
          tileTitle(kitFont(12, QFont::DemiBold, d)), tileDetail(kitFont(10.5, QFont::Normal, d)),
          hotkey(kitFont(11.5, QFont::Medium, d)) {}
    QFont brand, status, pillGlyph, pillTitle, noticeTitle, noticeDetail, noticeButton, stageTitle,
        stageButton, rowName, rowSummary, tileTitle, tileDetail, hotkey;
};

// Rounded up so that stacked lines add up to whole points: a font height of 13.2 counts as 14.
double lineHeight(const QFont& f) {
    return std::ceil(QFontMetricsF(f).height());
}

// Up to two lines of `s` in `width`; the second ends in an ellipsis when the text goes on.
QStringList twoLines(const QString& s, const QFont& font, double width) {
    // The first line breaks where the text layout puts it. The second takes all the remaining text
    // and elides it, so the loop ends after two lines at most.
    QStringList lines;
    QTextLayout layout(s, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides how much text the line holds, so it must be set before textLength() is
        // read and before the next line is created.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // simplified() turns line breaks in the remainder into spaces, so that it stays on one
            // line.
            lines << QFontMetricsF(font).elidedText(s.mid(line.textStart()).simplified(),
                                                    Qt::ElideRight, width);
            break;
        }
        lines << s.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// For example, a centre of (50, 20) with a size of 18 by 18 gives a rectangle from (41, 11).
QRectF centred(QPointF c, double w, double h) {
    return {c.x() - w / 2, c.y() - h / 2, w, h};
}

void fillPath(QPainter& p, const QPainterPath& path, const QBrush& brush) {
    p.fillPath(path, brush);
}

// Leaves its font and pen set on the painter. Later calls set both again, so their order does not
// matter.
void drawText(QPainter& p, const QRectF& r, const QFont& f, const QColor& c, const QString& s,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, int(align), s);
}

} // namespace

// Where everything is, for the current state (widget coordinates, points).
struct MenuBarPanelView::Layout {
    double height = 0;
    QRectF card;
    QRectF mark, brandText, pills[2];
    // The rectangles of the three notices and their buttons stay null when the state has no such
    // notice; painting asks the state, not the rectangle.
    QRectF sessionNotice;
    QRectF accessibilityNotice, accessibilityButton;
    QRectF stageNotice, stageButton;
    QRectF section;
    // Name and summary are stored already elided and wrapped, so painting draws the very text
    // whose height was measured.
    struct Row {
        QRectF rect;
        QString name;
        QStringList summary;
        double nameHeight = 0;
    };
    std::vector<Row> rows;
    QRectF tiles[4];
    QRectF hairline, hotkey, studio, quit;
    // targetAt() takes the first entry whose hit area holds the point, so where areas overlap the
    // earlier one would win.
    std::vector<Target> targets;
};

MenuBarPanelView::MenuBarPanelView(VantoryStore& store, MenuBarPanelActions actions,
                                   MenuBarPanelPlatform platform, AppIconSource icons,
                                   QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<MenuBarPanelModel>(store, std::move(actions), platform)),
      icons_(std::move(icons)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    // Without tracking, moves would arrive only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    connect(model_.get(), &MenuBarPanelModel::changed, this, [this] {
        // The layout is only dropped here; the next call that needs it builds it from the new
        // state.
        layout_.reset();
        update();
    });
    // sizeHint() runs a full layout from the model's state, so model_ has to exist by now.
    resize(sizeHint());
    installPaintedAccessibility();
}

// Defined here because destroying the cached layout needs the complete Layout type, which the
// header does not have.
MenuBarPanelView::~MenuBarPanelView() = default;

double MenuBarPanelView::fittingHeight() const {
    return layout().height;
}

QSize MenuBarPanelView::sizeHint() const {
    // The height is rounded up so that a fractional layout is not cut off at the bottom.
    return {int(panelWidth), int(std::ceil(fittingHeight()))};
}

// The reference holds until the next change of the model, which discards the layout behind it.
const std::vector<MenuBarPanelView::Target>& MenuBarPanelView::targets() const {
    return layout().targets;
}

QRectF MenuBarPanelView::cardRect() const {
    return layout().card;
}

// Works from top to bottom with y as the running edge: a block takes its place at y, then moves y
// past itself and the gap below. An absent notice leaves y alone, so later blocks close up.
const MenuBarPanelView::Layout& MenuBarPanelView::layout() const {
    if (layout_) return *layout_;
    layout_ = std::make_unique<Layout>();
    auto& L = *layout_;
    const auto& s = model_->state();
    const Fonts f(this);
    using K = Target::Kind;
    // The hit area is separate from the rectangle: a click in the corner of a capsule's rectangle
    // misses it, while tool tips and accessibility use the whole rectangle.
    auto addTarget = [&](K kind, int index, QRectF r, QPainterPath hit, std::string tip = {}) {
        L.targets.push_back({kind, index, r, std::move(hit), text(tip)});
    };

    double y = marginTop + padding;

    // Header: the brand row, then the pills.
    const double textStack = lineHeight(f.brand) + 1 + lineHeight(f.status);
    const double brandHeight = std::max(30.0, textStack);
    // The taller of mark and text sets the height and the other is centred. With lines of 18 and
    // 14 the text is 33 high, so the mark of 30 starts 1.5 down.
    L.mark = {contentX, y + (brandHeight - 30) / 2, 30, 30};
    // The 40 is the mark's 30 and a gap of 10; the text ends 8 short of the content's right edge.
    L.brandText = {contentX + 40, y + (brandHeight - textStack) / 2, contentWidth - 48, textStack};
    y += brandHeight + 11;
    // Two equal pills with 8 between them: a content width of 300 would give 146 for one and start
    // the second at 154.
    const double pillWidth = (contentWidth - 8) / 2;
    for (int i = 0; i < 2; ++i) {
        L.pills[i] = {contentX + i * (pillWidth + 8), y, pillWidth, 30};
        addTarget(K::pill, i, L.pills[i], capsule(L.pills[i]), s.pills[i].tooltip);
    }
    y += 30 + sectionSpacing;

    if (s.sessionNotice) {
        // Measured with the title font that paintEvent() uses for this notice. Lines of 15 and 14
        // make 30, which beats the minimum of 24, so the notice is 48 high with its 9 above and
        // below.
        const double h =
            9 + std::max(24.0, lineHeight(f.stageTitle) + 1 + lineHeight(f.noticeDetail)) + 9;
        L.sessionNotice = {contentX, y, contentWidth, h};
        y += h + sectionSpacing;
    }
    if (s.accessibilityNotice) {
        // The minimum of 26 is the height of both the symbol's circle and the button.
        const double h =
            9 + std::max(26.0, lineHeight(f.noticeTitle) + 1 + lineHeight(f.noticeDetail)) + 9;
        L.accessibilityNotice = {contentX, y, contentWidth, h};
        const double w =
            std::ceil(QFontMetricsF(f.noticeButton)
                          .horizontalAdvance(text(s.accessibilityNotice->buttonTitle))) +
            22;
        // The width includes 11 on either side of the title, and the right edge stays 11 inside
        // the notice. The button grows to the left, and paintEvent() ends the texts before it.
        L.accessibilityButton = {contentX + contentWidth - 11 - w, y + (h - 26) / 2, w, 26};
        addTarget(K::noticeButton, 0, L.accessibilityButton, capsule(L.accessibilityButton));
        y += h + sectionSpacing;
    }
    if (s.stageManagerNotice) {
        const double h =
            9 + std::max(24.0, lineHeight(f.stageTitle) + 1 + lineHeight(f.noticeDetail)) + 9;
        L.stageNotice = {contentX, y, contentWidth, h};
        // The text measured here must stay the same as the one painted on the button.
        const double w = std::ceil(QFontMetricsF(f.stageButton).horizontalAdvance("Settings")) + 18;
        L.stageButton = {contentX + contentWidth - 11 - w, y + (h - 24) / 2, w, 24};
        addTarget(K::stageManagerButton, 0, L.stageButton, capsule(L.stageButton));
        y += h + sectionSpacing;
    }

    // Workspace rows: badge, miniature, name and summary, a spacer of at least 4, the glyph.
    const double textX = 10 + 19 + 10 + 44 + 10;
    // textX comes to 93, an offset paintEvent() repeats as a plain number. The terms after it keep
    // 52 free on the right for the spacer, the glyph of 18 and the gaps around them.
    const double textWidth = contentWidth - textX - 10 - 4 - 10 - 18 - 10;
    const double sectionTop = y;
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        const auto& row = s.rows[i];
        Layout::Row r;
        // An active sticky row gives up 11 of its name's width: a gap of 5 and the dot of 6 that
        // follows the name.
        r.name = QFontMetricsF(f.rowName).elidedText(text(row.group.name), Qt::ElideRight,
                                                     textWidth - (row.isActiveSticky ? 11 : 0));
        r.summary = twoLines(text(row.summary), f.rowSummary, textWidth);
        r.nameHeight = lineHeight(f.rowName);
        const double stack = r.nameHeight + 1.5 +
                             lineHeight(f.rowSummary) * std::max<qsizetype>(1, r.summary.size());
        // The badge needs 19 and the miniature 28, so a row is at least 44 high. A name of 16 with
        // two summary lines of 14 stacks to 45.5 and gives 61.5.
        const double h = 8 + std::max({19.0, 28.0, stack}) + 8;
        r.rect = {contentX, y, contentWidth, h};
        // The target copies the rectangle, so it has to be added before the row is moved into the
        // list.
        addTarget(
            K::row, int(i), r.rect,
            [&] {
                QPainterPath p;
                p.addRect(r.rect);
                return p;
            }(),
            row.tooltip);
        L.rows.push_back(std::move(r));
        // Leaves half a point for the separator between rows, but none after the last. Two rows of
        // 44 make a section of 88.5.
        y += h + (i + 1 < s.rows.size() ? 0.5 : 0);
    }
    L.section = {contentX, sectionTop, contentWidth, y - sectionTop};
    y += sectionSpacing;

    // Tiles, two by two.
    const double tileWidth = (contentWidth - 8) / 2;
    const double tileHeight =
        9 + std::max(26.0, lineHeight(f.tileTitle) + 1 + lineHeight(f.tileDetail)) + 9;
    for (int i = 0; i < 4; ++i) {
        // The remainder picks the column and the quotient the row: tile 3 lands in the second
        // column of the second row.
        L.tiles[i] = {contentX + (i % 2) * (tileWidth + 8), y + (i / 2) * (tileHeight + 8),
                      tileWidth, tileHeight};
        addTarget(K::tile, i, L.tiles[i], continuousRoundedRect(L.tiles[i], 11));
    }
    y += 2 * tileHeight + 8 + sectionSpacing;

    L.hairline = {contentX, y, contentWidth, 1};
    y += 1 + sectionSpacing;

    // Footer: the hotkey status, a spacer, Studio and Quit.
    const double statusWidth =
        7 + 6 + std::ceil(QFontMetricsF(f.hotkey).horizontalAdvance(text(s.hotkey.text)));
    // In the width, 7 is the dot and 6 its gap; together they are the 13 by which paintEvent()
    // shifts the text.
    L.hotkey = {contentX, y + (28 - lineHeight(f.hotkey)) / 2, statusWidth, lineHeight(f.hotkey)};
    // Placed from the right edge inwards: Quit first, then Studio 8 to the left of it.
    L.quit = {contentX + contentWidth - 28, y, 28, 28};
    L.studio = {L.quit.x() - 8 - 28, y, 28, 28};
    {
        QPainterPath hit;
        hit.addRect(L.hotkey);
        addTarget(K::hotkeyStatus, 0, L.hotkey, hit);
    }
    addTarget(K::studio, 0, L.studio, ellipse(L.studio), "Open Pivora Studio");
    addTarget(K::quit, 0, L.quit, ellipse(L.quit), "Quit Pivora");
    y += 28 + padding;

    // y already includes the lower padding, so the card ends here. The bottom margin lies outside
    // it and counts towards the widget's height only.
    L.card = {marginSide, marginTop, cardWidth, y - marginTop};
    L.height = y + marginBottom;
    return L;
}

// Paints from back to front: the card, then the blocks in the order of the layout. Sizes come from
// layout() and wording mostly from the state, so the two must belong to the same state; dropping
// the layout on a change sees to that.
void MenuBarPanelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto& L = layout();
    const auto& s = model_->state();
    const Fonts f(this);

    // The card: a dark rounded rectangle with its shadow, the glass over it.
    const auto cardShape = continuousRoundedRect(L.card, 18);
    // The shadow comes first so that the card's fill and glass cover the part of it that falls
    // inside the card.
    drawShadow(p, cardShape, black(0.42), 14, {0, 6});
    fillPath(p, cardShape, color(black(0.3)));
    CrystalGlassSurface{GlassShape::roundedRect(L.card, 18), false, 0.72}.paint(p);

    // Header.
    {
        auto mark = GlassShape::roundedRect(L.mark, 8);
        fillPath(p, mark.path(),
                 verticalGradient(L.mark, {0.16, 0.19, 0.26, 1}, {0.08, 0.09, 0.12, 1}));
        strokeInside(p, mark, borderWidth, color(white(0.2)));
        drawSymbol(p, "scope", L.mark, 14, color(GlassTokens::accentBlue));
        const double nameHeight = lineHeight(f.brand);
        drawText(p, {L.brandText.x(), L.brandText.y(), L.brandText.width(), nameHeight}, f.brand,
                 color(GlassTokens::textPrimary), "Pivora");
        drawText(p,
                 {L.brandText.x(), L.brandText.y() + nameHeight + 1, L.brandText.width(),
                  lineHeight(f.status)},
                 f.status, color(GlassTokens::textSecondary),
                 QFontMetricsF(f.status).elidedText(text(s.statusText), Qt::ElideRight,
                                                    L.brandText.width()));
    }
    for (int i = 0; i < 2; ++i) {
        const auto& pill = s.pills[i];
        const bool hovered = hovered_ == std::pair{Target::Kind::pill, i};
        auto shape = GlassShape::capsuleIn(L.pills[i]);
        fillPath(p, shape.path(), color(white(hovered ? 0.15 : 0.09)));
        strokeInside(p, shape, borderWidth, color(white(0.16)));
        const double gw = QFontMetricsF(f.pillGlyph).horizontalAdvance(text(pill.glyph));
        const double tw = QFontMetricsF(f.pillTitle).horizontalAdvance(text(pill.title));
        // Glyph, gap and title are centred as one run: widths of 10 and 60 make 77, so the run
        // starts 38.5 left of the middle.
        double x = L.pills[i].center().x() - (gw + 7 + tw) / 2;
        drawText(p, {x, L.pills[i].y(), gw + 1, 30}, f.pillGlyph, color(GlassTokens::textSecondary),
                 text(pill.glyph));
        drawText(p, {x + gw + 7, L.pills[i].y(), tw + 1, 30}, f.pillTitle, color(white(1)),
                 text(pill.title));
    }

    // Notices.
    auto paintNotice = [&](const QRectF& r, double radius, double fill, double border) {
        auto shape = GlassShape::roundedRect(r, radius);
        fillPath(p, shape.path(), color(GlassTokens::accentOrange.withOpacity(fill)));
        strokeInside(p, shape, borderWidth, color(GlassTokens::accentOrange.withOpacity(border)));
    };
    // `right` is the edge where both texts must end: the notice's inner margin, or a point 14
    // before the button. Longer texts are elided to fit.
    auto paintTexts = [&](double x, const QRectF& r, const QFont& titleFont, const QString& title,
                          const QString& detail, double right) {
        const double th = lineHeight(titleFont), dh = lineHeight(f.noticeDetail);
        const double top = r.center().y() - (th + 1 + dh) / 2;
        const double w = right - x;
        drawText(p, {x, top, w, th}, titleFont, color(GlassTokens::textPrimary),
                 QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, w));
        drawText(p, {x, top + th + 1, w, dh}, f.noticeDetail, color(GlassTokens::textSecondary),
                 QFontMetricsF(f.noticeDetail).elidedText(detail, Qt::ElideRight, w));
    };
    // A dot beside the two lines, as on the Stage Manager notice.
    auto paintDot = [&](const QRectF& r) {
        QRectF dot{r.x() + 11, r.center().y() - 3.5, 7, 7};
        fillPath(p, ellipse(dot), color(GlassTokens::accentOrange));
        // Gives back where the texts begin, 28 from the notice's left edge: 11 of margin, the dot
        // of 7 and a gap of 10. Callers can therefore draw the dot while passing the start to
        // paintTexts.
        return dot.right() + 10;
    };
    if (const auto& n = s.sessionNotice) {
        const auto& r = L.sessionNotice;
        paintNotice(r, 11, 0.11, 0.28);
        paintTexts(paintDot(r), r, f.stageTitle, text(n->title), text(n->detail), r.right() - 11);
    }
    if (const auto& n = s.accessibilityNotice) {
        const auto& r = L.accessibilityNotice;
        paintNotice(r, 12, 0.12, 0.34);
        QRectF circle{r.x() + 11, r.center().y() - 13, 26, 26};
        fillPath(p, ellipse(circle), color(GlassTokens::accentOrange.withOpacity(0.16)));
        drawSymbol(p, n->symbol, circle, 12.5, color(GlassTokens::accentOrange));
        paintTexts(circle.right() + 10, r, f.noticeTitle, text(n->title), text(n->detail),
                   L.accessibilityButton.x() - 10 - 4);
        fillPath(p, capsule(L.accessibilityButton), color(GlassTokens::accentBlue));
        drawText(p, L.accessibilityButton, f.noticeButton, color(white(1)), text(n->buttonTitle),
                 Qt::AlignCenter);
    }
    if (s.stageManagerNotice) {
        const auto& r = L.stageNotice;
        paintNotice(r, 11, 0.11, 0.28);
        paintTexts(paintDot(r), r, f.stageTitle, "Stage Manager is on",
                   "Turn off for full multi-app tiling", L.stageButton.x() - 10 - 4);
        fillPath(p, capsule(L.stageButton), color(white(0.11)));
        drawText(p, L.stageButton, f.stageButton, color(white(1)), "Settings", Qt::AlignCenter);
    }

    // Workspace rows, clipped to their frame so the hover follows its corners.
    {
        auto section = GlassShape::roundedRect(L.section, 12);
        fillPath(p, section.path(), color(white(0.055)));
        p.save();
        // The clip must be lifted again before the border is stroked. The border comes last so
        // that a row's background cannot cover it.
        p.setClipPath(section.path());
        for (std::size_t i = 0; i < s.rows.size(); ++i) {
            const auto& row = s.rows[i];
            const auto& r = L.rows[i];
            // Rows are compared by group, not by position, because the model keeps their hover;
            // pills and tiles use hovered_ instead.
            const bool hovered = model_->hoveredGroupID() == row.group.id;
            const auto look = menupanel::rowLook(row, hovered, i + 1 == s.rows.size());
            if (look.background) p.fillRect(r.rect, color(*look.background));
            const double cy = r.rect.center().y();
            // The state counts rows from 0 and the badge from 1, so index 0 shows 1.
            WheelIndexBadge{row.index + 1, look.badgeEmphasized}.paint(
                p, {r.rect.x() + 10, cy - WheelIndexBadge::side / 2});
            // The 39 is the row's margin of 10, the badge's 19 and a gap of 10, as added up in
            // layout().
            MiniLayoutPreview{&row.group, {44, 28}, look.miniatureEmphasized, false}.paint(
                p, {r.rect.x() + 39, cy - 14}, icons_);
            const double tx = r.rect.x() + 93;
            const double sh = lineHeight(f.rowSummary);
            // Must stay the same sum as in layout(), or the text would no longer fit the row's
            // height. An empty summary still counts as one line.
            const double stack = r.nameHeight + 1.5 + sh * std::max<qsizetype>(1, r.summary.size());
            double ty = cy - stack / 2;
            // The width of 400 does not limit the text; layout() has already cut it to the column.
            drawText(p, {tx, ty, 400, r.nameHeight}, f.rowName, color(white(1)), r.name);
            if (look.showsStickyDot) {
                const double nw = QFontMetricsF(f.rowName).horizontalAdvance(r.name);
                // The centre lies 5 for the gap and 3 for the radius past the name, which uses up
                // the 11 reserved in layout().
                fillPath(p, ellipse(centred({tx + nw + 5 + 3, ty + r.nameHeight / 2}, 6, 6)),
                         color(GlassTokens::accentGreen));
            }
            ty += r.nameHeight + 1.5;
            for (const auto& line : r.summary) {
                drawText(p, {tx, ty, 400, sh}, f.rowSummary, color(GlassTokens::textSecondary),
                         line);
                ty += sh;
            }
            drawSymbol(p, look.trailingSymbol, centred({r.rect.right() - 10 - 9, cy}, 18, 18),
                       look.trailingPointSize, color(look.trailingColor));
            // Drawn just below the row, in the half point layout() left free, and starting at the
            // text column rather than at the edge.
            if (look.separatorBelow)
                p.fillRect(QRectF(r.rect.x() + 93, r.rect.bottom(), r.rect.width() - 93, 0.5),
                           color(GlassTokens::hairline));
        }
        p.restore();
        // Stroked with the clip gone, over the rows.
        strokeInside(p, section, borderWidth, color(white(0.09)));
    }

    // Action tiles.
    for (int i = 0; i < 4; ++i) {
        const auto& tile = s.tiles[i];
        const auto& r = L.tiles[i];
        const auto look = menupanel::tileLook(tile, hovered_ == std::pair{Target::Kind::tile, i});
        auto shape = GlassShape::roundedRect(r, 11);
        fillPath(p, shape.path(), color(look.fill));
        strokeInside(p, shape, borderWidth, color(look.border));
        // The 13 is half of the circle's 26, which centres it on the tile's height.
        QRectF circle{r.x() + 9, r.center().y() - 13, 26, 26};
        fillPath(p, ellipse(circle), color(look.symbolCircle));
        drawSymbol(p, tile.symbol, circle, 13, color(look.symbol));
        const double th = lineHeight(f.tileTitle), dh = lineHeight(f.tileDetail);
        const double tx = circle.right() + 8, top = r.center().y() - (th + 1 + dh) / 2;
        // What remains for the detail after 9 on the left, the circle of 26, a gap of 8 and 9 on
        // the right: the tile's width less 52.
        const double w = r.right() - 9 - tx;
        drawText(p, {tx, top, w + 20, th}, f.tileTitle, color(white(1)), text(tile.title));
        drawText(p, {tx, top + th + 1, w, dh}, f.tileDetail, color(look.detail),
                 QFontMetricsF(f.tileDetail).elidedText(text(tile.detail), Qt::ElideRight, w));
    }

    p.fillRect(L.hairline, color(GlassTokens::hairline));

    // Footer.
    fillPath(p, ellipse(centred({L.hotkey.x() + 3.5, L.hotkey.center().y()}, 7, 7)),
             color(s.hotkey.dot));
    drawText(p, L.hotkey.adjusted(13, 0, 0, 0), f.hotkey, color(s.hotkey.textTint),
             text(s.hotkey.text));
    // Both round buttons share one drawing path and differ in place, symbol, symbol size and tint.
    for (const auto& [r, symbol, points, tint] :
         {std::tuple{L.studio, "slider.horizontal.3", 13.0, GlassTokens::textPrimary},
          std::tuple{L.quit, "power", 12.5, GlassTokens::textSecondary}}) {
        fillPath(p, ellipse(r), color(white(0.08)));
        drawSymbol(p, symbol, r, points, color(tint));
    }
}

// Gives null between targets. The pointer leads into the cached layout and must not be kept across
// a call that may change the model.
const MenuBarPanelView::Target* MenuBarPanelView::targetAt(QPointF point) const {
    for (const auto& t : layout().targets)
        if (t.hitArea.contains(point)) return &t;
    return nullptr;
}

// Splits the hover in two: a row is reported to the model by its group, while a pill or tile is
// kept in hovered_. A null target ends both.
void MenuBarPanelView::hover(const Target* target) {
    // Taken first: a change of the hover repaints, and a change of the state lays out anew.
    std::optional<std::pair<Target::Kind, int>> hit;
    if (target) hit = std::pair{target->kind, target->index};
    std::optional<Uuid> row;
    if (hit && hit->first == Target::Kind::row)
        row = model_->state().rows.at(std::size_t(hit->second)).group.id;
    // Rows: the pointer enters the new row before it leaves the old one; the model keeps the
    // hover of the row entered last.
    const auto before = model_->hoveredGroupID();
    if (row) model_->rowHover(*row, true);
    // Going from row A to row B reports B entered, then A left. Moving within A reports no
    // leaving, and moving off the rows does, because an empty `row` differs from A.
    if (before && before != row) model_->rowHover(*before, false);
    // Other kinds have no hover kept here, so dropping them avoids needless repaints.
    if (hit && hit->first != Target::Kind::pill && hit->first != Target::Kind::tile) hit.reset();
    if (hit != hovered_) {
        hovered_ = hit;
        update();
    }
}

void MenuBarPanelView::mouseMoveEvent(QMouseEvent* e) {
    hover(targetAt(e->position()));
}

void MenuBarPanelView::leaveEvent(QEvent*) {
    // No move event follows once the pointer is outside, so the hover has to be ended here.
    hover(nullptr);
}

void MenuBarPanelView::mousePressEvent(QMouseEvent* e) {
    // A new press of any button cancels the one before it.
    pressed_.reset();
    if (e->button() != Qt::LeftButton) return;
    // Kept as kind and index, not as a pointer, because the layout may be rebuilt before the
    // button is released.
    if (const auto* t = targetAt(e->position())) pressed_ = std::pair{t->kind, t->index};
}

void MenuBarPanelView::mouseReleaseEvent(QMouseEvent* e) {
    // Cleared before anything is requested, so a press can lead to one activation at most, and a
    // release of another button cancels it.
    auto pressed = std::exchange(pressed_, std::nullopt);
    if (e->button() != Qt::LeftButton || !pressed) return;
    const auto* t = targetAt(e->position());
    // The button must be released on the target it was pressed on; dragging off before letting go
    // calls the click off.
    if (!t || std::pair{t->kind, t->index} != *pressed) return;
    // A copy: the request may change the state and with it the layout.
    activate(Target(*t));
}

// Mouse clicks and accessible presses both end here. The target's index is looked up in the
// current state, so it must come from a layout of that same state.
void MenuBarPanelView::activate(const Target& t) {
    const auto& s = model_->state();
    using K = Target::Kind;
    switch (t.kind) {
    case K::pill:
        model_->request(s.pills[std::size_t(t.index)].action);
        break;
    case K::noticeButton:
        // The notice is optional in the state and has to be present before its action is read.
        if (s.accessibilityNotice) model_->request(s.accessibilityNotice->action);
        break;
    case K::stageManagerButton:
        model_->request(PanelRequest::openStageManagerSettings);
        break;
    case K::row:
        model_->applyRow(s.rows.at(std::size_t(t.index)).group.id);
        break;
    case K::tile:
        model_->request(s.tiles[std::size_t(t.index)].action);
        break;
    case K::hotkeyStatus:
        model_->hotkeyStatusClicked();
        break;
    case K::studio:
        model_->request(PanelRequest::openStudio);
        break;
    case K::quit:
        model_->request(PanelRequest::quit);
        break;
    }
}

// A part's number is its position in this list, so the three functions below depend on the same
// order: rows first, then tiles. With three rows, part 4 is the tile with index 1.
std::vector<const MenuBarPanelView::Target*> MenuBarPanelView::accessibleTargets() const {
    std::vector<const Target*> found;
    for (const auto& t : layout().targets)
        if (t.kind == Target::Kind::row) found.push_back(&t);
    for (const auto& t : layout().targets)
        if (t.kind == Target::Kind::tile) found.push_back(&t);
    return found;
}

int MenuBarPanelView::accessiblePartCount() const {
    return int(accessibleTargets().size());
}

PaintedPart MenuBarPanelView::accessiblePart(int index) const {
    // An index past the end throws here instead of reading beyond the list.
    const Target& t = *accessibleTargets().at(std::size_t(index));
    const auto& s = model_->state();
    PaintedPart part;
    part.role = QAccessible::Button;
    // Rounded outwards to whole units, so the part covers its entire target.
    part.rect = t.rect.toAlignedRect();
    part.actions << QAccessibleActionInterface::pressAction();
    // accessibleTargets() yields rows and tiles only, so whatever is not a row is a tile. A new
    // kind there needs its own branch.
    if (t.kind == Target::Kind::row) {
        const auto& row = s.rows.at(std::size_t(t.index));
        part.name = text(row.group.name);
        part.description = text(row.summary);
    } else {
        const auto& tile = s.tiles[std::size_t(t.index)];
        part.name = text(tile.title);
        part.description = text(tile.detail);
    }
    return part;
}

void MenuBarPanelView::doAccessibleAction(int index, const QString& action) {
    // Parts offer the press action alone; other names are ignored.
    if (action != QAccessibleActionInterface::pressAction()) return;
    // A copy: the request may change the state and with it the layout.
    activate(Target(*accessibleTargets().at(std::size_t(index))));
}

// Tool tips are handled here because the targets are painted areas, not child widgets with tips of
// their own.
bool MenuBarPanelView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const auto* t = targetAt(help->pos());
        if (t && !t->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), t->tooltip, this, t->rect.toAlignedRect());
        else
            QToolTip::hideText();
        // Reported as handled even where there is no tip, so QWidget's own tool-tip handling does
        // not run.
        return true;
    }
    return QWidget::event(e);
}

} // namespace vantory
