/*
 * Shows one of several permission states as an icon, text and buttons, and passes clicks on to the
 * host's callbacks. setFlags() turns the flags into a PermissionCardState and, when that differs
 * from the one shown, rebuild() replaces the whole content widget. The background and icon are no
 * widgets: paintEvent() draws them from the same state, finding the icon's place through an empty
 * placeholder in the content. The constructor already sets flags, so there is content from the
 * start.
 */
#include "ui/PermissionStatusCard.h"

#include "ui/GlassStyle.h"
#include "ui/KitViews.h"
#include "ui/StudioControls.h"
#include "ui/StudioViewParts.h"
#include "ui/Symbols.h"

#include <QBoxLayout>
#include <QPainter>

namespace vantory {

namespace {

// Ties rebuild() to paintEvent(): without a child of this name the card paints its background and
// no icon.
constexpr const char* kIconTileName = "stateIcon";

// A numbered badge beside the step's text.
QWidget* stepRow(int number, const std::string& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The number is captured by value because the painting happens long after this function has
    // returned. The badge gets its parent when the layout takes it in.
    auto* badge = new PaintedBox(QSizeF(17, 17), [number](QPainter& p, const QRectF& box) {
        auto circle = GlassShape::ellipseIn(box);
        p.fillPath(circle.path(), qcolor(white(0.1)));
        strokeInside(p, circle, 0.5, QBrush(qcolor(white(0.12))));
        p.setFont(kitFont(10, QFont::DemiBold, p.device()));
        p.setPen(qcolor(GlassTokens::textPrimary));
        p.drawText(box, Qt::AlignCenter, QString::number(number));
    });
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    layout->addWidget(studioLabel(QString::fromStdString(text), 12, QFont::Normal,
                                  GlassTokens::textPrimary, false, row),
                      0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QWidget* textColumn(const PermissionCardState& s, QWidget* parent) {
    const bool active = s.kind == PermissionCardKind::active;
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(active ? 1 : 3);
    layout->addWidget(studioLabel(QString::fromStdString(s.title), active ? 13 : 13.5,
                                  QFont::DemiBold, GlassTokens::textPrimary, false, column));
    layout->addWidget(studioLabel(QString::fromStdString(s.subtitle), 11, QFont::Medium,
                                  GlassTokens::textSecondary, !active, column));
    return column;
}

} // namespace

PermissionStatusCard::PermissionStatusCard(PermissionCardPlatform platform, QWidget* parent)
    : QWidget(parent), platform_(platform) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Starts as if all were granted, until the host reports otherwise.
    setFlags(true, true);
}

void PermissionStatusCard::setFlags(bool accessibilityGranted, bool eventTapActive,
                                    bool waylandSession) {
    auto next =
        permissionCardState(accessibilityGranted, eventTapActive, platform_, waylandSession);
    // The first call must build even if the new state equals the default one, hence built_; after
    // that an equal state keeps the present widgets.
    if (built_ && next == state_) return;
    state_ = std::move(next);
    built_ = true;
    rebuild();
}

void PermissionStatusCard::raise(PermissionAction action) {
    const std::function<void()>* target = nullptr;
    switch (action) {
    case PermissionAction::grant:
        target = &onGrant;
        break;
    case PermissionAction::openSettings:
        target = &onOpenSettings;
        break;
    case PermissionAction::relaunch:
        target = &onRelaunch;
        break;
    }
    // A callback the host left empty makes the click do nothing.
    if (target && *target) (*target)();
}

void PermissionStatusCard::rebuild() {
    // Takes the old labels, buttons and layout item along with it; on the first build the pointer
    // is null and this does nothing.
    delete content_;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    const auto& s = state_;
    const bool active = s.kind == PermissionCardKind::active;

    auto* row = new QHBoxLayout(content_);
    // The icon alone sets a least height: 10 + 26 + 10 = 46 when active, 14 + 32 + 14 = 60
    // otherwise.
    row->setContentsMargins(14, active ? 10 : 14, 14, active ? 10 : 14);
    row->setSpacing(active ? 12 : 14);

    // The card paints the icon under this place holder (its glow may reach past it).
    auto* icon = new QWidget(content_);
    icon->setObjectName(kIconTileName);
    icon->setFixedSize(active ? QSize(26, 26) : QSize(32, 32));

    // Has no parent yet: each branch of the switch below must add it to a layout, or the buttons
    // stay unplaced.
    auto buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const auto& b : s.buttons) {
        auto* button = new StudioButton(QString::fromStdString(b.label),
                                        {b.kind, b.height, b.horizontalPadding, false}, content_);
        if (!b.trailingSymbol.empty())
            button->setLabel({std::nullopt, StudioButtonSymbol{b.trailingSymbol, 9.5, std::nullopt},
                              std::nullopt, 5});
        // Copied, since b refers into state_, which a later setFlags() replaces.
        const auto action = b.action;
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this, action] { raise(action); });
        buttons->addWidget(button);
    }

    switch (s.kind) {
    // The one kind that lists steps: the text goes on top, with the steps at the left below it and
    // the buttons at the right.
    case PermissionCardKind::accessNeeded: {
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(11);
        column->addWidget(textColumn(s, content_));
        auto* lower = new QHBoxLayout;
        lower->setSpacing(12);
        auto* steps = new QVBoxLayout;
        steps->setSpacing(6);
        // Badges count from 1, so steps[0] gets the number 1.
        for (std::size_t i = 0; i < s.steps.size(); ++i)
            steps->addWidget(stepRow(int(i) + 1, s.steps[i], content_));
        lower->addLayout(steps);
        lower->addStretch(1);
        lower->addLayout(buttons);
        // Must follow addLayout(), as the alignment is set on an item already in this layout. It
        // keeps the buttons level with the last step.
        lower->setAlignment(buttons, Qt::AlignBottom);
        column->addLayout(lower);
        row->addLayout(column, 1);
        break;
    }
    case PermissionCardKind::relaunchNeeded:
    case PermissionCardKind::x11SessionNeeded:
    case PermissionCardKind::active:
        row->addWidget(icon, 0, Qt::AlignVCenter);
        // The stretch of 1 gives the text the spare width and pushes the buttons to the right
        // edge.
        row->addWidget(textColumn(s, content_), 1);
        row->addLayout(buttons);
        break;
    }
    // A widget created under a parent already on screen starts hidden. The two calls after it let
    // the outer layout take up the new size and repaint the tint and icon, which belong to the
    // card itself.
    content_->show();
    updateGeometry();
    update();
}

// Searches the widgets now shown and returns the first exact match. The pointer lasts only until
// the next change of state, which deletes the buttons.
StudioButton* PermissionStatusCard::button(const QString& label) const {
    for (auto* b : findChildren<StudioButton*>())
        if (b->text() == label) return b;
    return nullptr;
}

void PermissionStatusCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintStudioPanelBackground(p, QRectF(rect()), 12, state_.tint);
    auto* icon = content_ ? content_->findChild<QWidget*>(kIconTileName) : nullptr;
    if (!icon) return;
    // The placeholder's position is relative to content_, so it is mapped to the card. With steps
    // shown, left to right, the margins put it at (14, 14), 32 by 32.
    const QRectF box(icon->mapTo(this, QPoint(0, 0)), QSizeF(icon->size()));
    if (state_.kind == PermissionCardKind::active) {
        p.fillPath(GlassShape::ellipseIn(box).path(),
                   qcolor(GlassTokens::accentGreen.withOpacity(0.16)));
        drawSymbol(p, state_.symbol, box, 13, qcolor(GlassTokens::accentGreen));
        return;
    }
    // A state without a tint still needs a tile colour, and takes the blue accent.
    const Rgba colour = state_.tint.value_or(GlassTokens::accentBlue);
    auto tile = GlassShape::roundedRect(box, 8);
    // Painted from back to front: shadow, tile, rim, then the symbol on top.
    drawShadow(p, tile.path(), colour.withOpacity(0.35), 6, QPointF(0, 2));
    p.fillPath(tile.path(), verticalGradient(box, colour, colour.withOpacity(0.72)));
    strokeInside(p, tile, 0.75, verticalGradient(box, white(0.4), white(0.06)));
    drawSymbol(p, state_.symbol, box, 14, Qt::white);
}

} // namespace vantory
