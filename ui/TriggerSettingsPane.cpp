/*
 * Lays out the trigger and permission settings as one column and keeps it in step with the store.
 * Data runs in a circle: a choice or click writes to the store, the store's changed signal brings
 * a property number to refresh, and refresh sets the widgets that show that property. The
 * constructor builds the widgets, connects the signal and then calls refresh once for everything,
 * so the first values come by the same path as later ones. The pane keeps a reference to the
 * store, which therefore has to outlive it.
 */
#include "ui/TriggerSettingsPane.h"

#include "ui/GlassStyle.h"
#include "ui/KitViews.h"
#include "ui/PermissionStatusCard.h"
#include "ui/StudioControls.h"
#include "ui/StudioViewParts.h"
#include "ui/Symbols.h"

#include <QBoxLayout>
#include <QPainter>

namespace vantory {

namespace ts = triggersettings;

namespace {

using Property = VantoryStore::Property;

// The length is passed along, so the view need not end in a zero byte; the result is a decoded
// copy.
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A widget that paints the Studio's card surface behind its children.
class PanelBox final : public QWidget {
public:
    explicit PanelBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintStudioPanelBackground(p, QRectF(rect()), 12, std::nullopt);
    }
};

// Sets the keys beside a title and a wrapping subtitle. The keys arrive with another parent and
// are taken over by the card, which then deletes them. Only the text column has a stretch, so it
// gets the spare width while the keys keep their size.
QWidget* ringCard(QWidget* keys, const QString& title, const QString& subtitle, QWidget* parent) {
    auto* card = new PanelBox(parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    keys->setParent(card);
    row->addWidget(keys, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(
        studioLabel(title, 13, QFont::DemiBold, GlassTokens::textPrimary, false, card));
    column->addWidget(
        studioLabel(subtitle, 11, QFont::Medium, GlassTokens::textSecondary, true, card));
    row->addLayout(column, 1);
    return card;
}

PaintedBox* shortcutKeys(const QString& glyph, QWidget* parent) {
    StudioShortcutKeys keys{glyph, 13};
    // The box paints long after this function has returned, so the function it stores holds its
    // own copy of the keys.
    return new PaintedBox(
        keys.size(), [keys](QPainter& p, const QRectF& box) { keys.paint(p, box.topLeft()); },
        parent);
}

// Builds one settings row and hands its switch back through the reference. The switch is not
// connected to anything here; the caller does that, and the row owns it.
QWidget* toggleRow(const ts::ToggleRowSpec& spec, StudioToggle*& toggle, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    // Copied into a string that the painter captures by value, because it is needed on every
    // paint, after this call has ended.
    const std::string symbol(spec.symbol);
    layout->addWidget(new PaintedBox(
        QSizeF(22, 22),
        [symbol](QPainter& p, const QRectF& box) {
            p.fillPath(GlassShape::roundedRect(box, 6).path(), qcolor(white(0.07)));
            drawSymbol(p, symbol, box, 12, qcolor(GlassTokens::textSecondary));
        },
        row));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(
        studioLabel(qtext(spec.title), 12.5, QFont::Medium, GlassTokens::textPrimary, false, row));
    text->addWidget(studioLabel(qtext(spec.subtitle), 11, QFont::Medium, GlassTokens::textSecondary,
                                false, row));
    layout->addLayout(text, 1);
    // The switch has no text of its own since the label beside it shows the title; the accessible
    // name gives screen readers that same title.
    toggle = new StudioToggle(QString(), GlassTokens::accentBlue, row);
    toggle->setAccessibleName(qtext(spec.title));
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The trigger picker's block; its picker is ringed in the accent while the card's button points
// the user at it.
class TriggerPickerBlock final : public QWidget {
public:
    // With click focus the block is no stop for the Tab key. It needs the focus only so that
    // losing it can put the ring out.
    explicit TriggerPickerBlock(QWidget* parent) : QWidget(parent), ring_(new Ring(this)) {
        setFocusPolicy(Qt::ClickFocus);
    }
    void setPicker(QWidget* picker) { picker_ = picker; }
    // Asks whether the ring was hidden by a call, not whether it can be seen, so the answer is
    // also right while the pane itself is not on the screen.
    bool highlighted() const { return !ring_->isHidden(); }
    // The picker's place is read anew each time, as the layout may have moved it since. The ring
    // is made before the picker and so lies below it among the siblings; without raise the picker
    // would cover it.
    void setHighlighted(bool on) {
        if (on && picker_) {
            ring_->setGeometry(picker_->geometry());
            ring_->raise();
        }
        ring_->setVisible(on);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // Resizes can come before setPicker was called, hence the check. The ring follows even
        // while hidden.
        if (picker_) ring_->setGeometry(picker_->geometry());
        QWidget::resizeEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        // Moving on to another widget ends the hint, and so does switching to another window,
        // since Qt takes the focus away then too.
        setHighlighted(false);
        QWidget::focusOutEvent(e);
    }

private:
    class Ring final : public QWidget {
    public:
        explicit Ring(QWidget* parent) : QWidget(parent) {
            // The ring lies over the whole picker, so without this it would swallow the clicks
            // meant for the segments.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            // An explicit hide is needed: Qt shows a child together with its parent unless it was
            // hidden by a call.
            hide();
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            strokeInside(p, GlassShape::roundedRect(QRectF(rect()), 9), 1.5,
                         QBrush(qcolor(GlassTokens::accentBlue)));
        }
    };
    QWidget* picker_ = nullptr;
    Ring* ring_;
};

TriggerSettingsPane::TriggerSettingsPane(VantoryStore& store, PermissionCardPlatform platform,
                                         QWidget* parent)
    : QWidget(parent), store_(store), platform_(platform) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // With no spacing of its own the layout leaves each gap to the addSpacing calls, which range
    // from 2 to 20.
    column->setSpacing(0);

    // Header.
    column->addSpacing(20);
    column->addWidget(studioLabel(QStringLiteral("Trigger and permissions"), 19, QFont::DemiBold,
                                  GlassTokens::textPrimary, false, this));
    column->addSpacing(2);
    column->addWidget(studioLabel(QStringLiteral("Shortcuts, wheel style, and system access"), 11.5,
                                  QFont::Normal, GlassTokens::textSecondary, false, this));
    column->addSpacing(14);

    // Permission card.
    card_ = new PermissionStatusCard(platform_, this);
    // Passes which store hook to run, not the hook itself, so it is looked up at the click and may
    // be set or replaced after the pane was built.
    card_->onGrant = [this] { callStoreAction(&VantoryStore::onRequestAccessibility); };
    card_->onOpenSettings = [this] {
        // On X11 the button leads to the trigger picker in this pane; on the other platforms it
        // runs the store's hook for the settings.
        if (platform_ == PermissionCardPlatform::linuxX11)
            revealTriggerPicker();
        else
            callStoreAction(&VantoryStore::onOpenAccessibilitySettings);
    };
    card_->onRelaunch = [this] { callStoreAction(&VantoryStore::onRelaunchApp); };
    column->addWidget(card_);

    // Ring cards.
    column->addSpacing(14);
    auto* rings = new QHBoxLayout;
    rings->setSpacing(14);
    workspacesGlyph_ = qtext(ts::workspacesKeys(store_.triggerMode()));
    workspacesKeys_ = shortcutKeys(workspacesGlyph_, this);
    rings->addWidget(ringCard(workspacesKeys_, QStringLiteral("Workspaces"),
                              QStringLiteral("Hold, flick to a group, release"), this),
                     1);
    rings->addWidget(ringCard(shortcutKeys(qtext(ts::tacticalKeys), this),
                              QStringLiteral("Tactical"),
                              QStringLiteral("Hold, flick to an action, release"), this),
                     1);
    column->addLayout(rings);

    // Trigger picker.
    column->addSpacing(18);
    triggerBlock_ = new TriggerPickerBlock(this);
    auto* trigger = new QVBoxLayout(triggerBlock_);
    trigger->setContentsMargins(0, 0, 0, 0);
    trigger->setSpacing(7);
    trigger->addWidget(studioLabel(QStringLiteral("Workspaces trigger"), 12.5, QFont::DemiBold,
                                   GlassTokens::textPrimary, false, triggerBlock_));
    // The labels follow the order of allTriggerModes, so segment i stands for entry i. refresh
    // selects by the mode's numeric value, so the enum's values have to equal the positions in
    // that list. The wheel styles below depend on the same rule.
    std::vector<QString> modeLabels;
    for (auto mode : allTriggerModes)
        modeLabels.push_back(qtext(title(mode)));
    triggerPicker_ = new StudioSegmentedControl(modeLabels, 28, {}, triggerBlock_);
    // Every choice is written, also the current one: the store persists it and the trigger is
    // installed again.
    triggerPicker_->onSelect = [this](int i) {
        // Put out here as well, so that a choice ends the hint whether or not the block loses the
        // focus.
        triggerBlock_->setHighlighted(false);
        store_.setTriggerMode(allTriggerModes.at(std::size_t(i)));
    };
    trigger->addWidget(triggerPicker_);
    triggerBlock_->setPicker(triggerPicker_);
    help_ =
        studioLabel(QString(), 11, QFont::Medium, GlassTokens::textSecondary, true, triggerBlock_);
    trigger->addWidget(help_);
    column->addWidget(triggerBlock_);

    // Wheel style picker.
    column->addSpacing(16);
    auto* style = new QVBoxLayout;
    style->setSpacing(7);
    style->addWidget(studioLabel(QStringLiteral("Wheel style"), 12.5, QFont::DemiBold,
                                 GlassTokens::textPrimary, false, this));
    std::vector<QString> styleLabels;
    for (auto s : allWheelVisualStyles)
        styleLabels.push_back(qtext(title(s)));
    stylePicker_ = new StudioSegmentedControl(
        styleLabels, 28,
        [](QPainter& p, const QRectF& box, int option, bool selected) {
            drawSymbol(p, ts::wheelStyleSymbol(allWheelVisualStyles.at(std::size_t(option))), box,
                       11, qcolor(selected ? GlassTokens::textPrimary : GlassTokens::textTertiary));
        },
        this);
    stylePicker_->onSelect = [this](int i) {
        store_.setWheelVisualStyle(allWheelVisualStyles.at(std::size_t(i)));
    };
    style->addWidget(stylePicker_);
    column->addLayout(style);

    // Behaviour switches.
    column->addSpacing(18);
    auto* panel = new PanelBox(this);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto& specs = ts::toggleRows();
    // The index ties each row to its switch: refresh and toggle look up toggles_[i] for specs[i],
    // so toggles_ needs a slot for each row and the rows must keep their order.
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Dividers go between rows only: three rows would get two, before the second and the
        // third.
        if (i > 0)
            rows->addWidget(new PaintedBox(
                QSizeF(0, 1),
                [](QPainter& p, const QRectF& box) { paintStudioRowDivider(p, box, 48); }, panel));
        rows->addWidget(toggleRow(specs[i], toggles_[i], panel));
        const auto flag = specs[i].flag;
        // clicked comes from the user's action and not from setChecked, so refresh can set a
        // switch without the value being written back to the store.
        QObject::connect(toggles_[i], &QAbstractButton::clicked, this,
                         [this, flag](bool on) { ts::writeStoreFlag(store_, flag, on); });
    }
    // The dividers stretch across the panel.
    for (auto* divider : panel->findChildren<PaintedBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The box's constructor fixed the width at 0, which would leave the line unseen. Freeing
        // the width lets the layout stretch it, while the height stays fixed at 1. Looking at
        // direct children only leaves the icon boxes inside the rows at their size.
        divider->setMinimumWidth(0);
        divider->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    column->addWidget(panel);
    column->addStretch(1);

    // Naming the pane as context drops the connection when the pane is destroyed. The refresh
    // after it needs all the widgets above to exist.
    QObject::connect(&store_, &VantoryStore::changed, this, [this](int p) { refresh(p); });
    refresh(-1);
}

// Brings the widgets in line with the store, for one property or, with a negative number, for all.
// With the number of Property::triggerMode only the keys, the trigger picker and the help text are
// set; the card, the style picker and the switches are left alone.
void TriggerSettingsPane::refresh(int property) {
    const auto is = [property](Property p) { return property < 0 || property == int(p); };
    // The card takes its three flags in one call, so a change of any one of them passes all three
    // again.
    if (is(Property::accessibilityGranted) || is(Property::eventTapActive) ||
        is(Property::waylandSession))
        card_->setFlags(store_.accessibilityGranted(), store_.eventTapActive(),
                        store_.waylandSession());
    if (is(Property::triggerMode)) {
        const TriggerMode mode = store_.triggerMode();
        workspacesGlyph_ = qtext(ts::workspacesKeys(mode));
        // The old painter holds a copy of the old keys, and another glyph text can need another
        // width, so the box's size and its painter are replaced together.
        StudioShortcutKeys keys{workspacesGlyph_, 13};
        workspacesKeys_->setBoxSize(keys.size(workspacesKeys_));
        workspacesKeys_->setPainter(
            [keys](QPainter& p, const QRectF& box) { keys.paint(p, box.topLeft()); });
        triggerPicker_->setSelection(int(mode));
        help_->setText(qtext(hint(mode)));
    }
    if (is(Property::wheelVisualStyle)) stylePicker_->setSelection(int(store_.wheelVisualStyle()));
    const auto& specs = ts::toggleRows();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto flag = specs[i].flag;
        // Pairs each flag with its property. A flag added to the rows needs a line here too;
        // without one its switch is skipped even when everything is refreshed.
        const bool mine =
            (flag == ts::StoreFlag::hideOtherAppsOnApply && is(Property::hideOtherAppsOnApply)) ||
            (flag == ts::StoreFlag::hapticsEnabled && is(Property::hapticsEnabled)) ||
            (flag == ts::StoreFlag::showDesktopGhostPreview &&
             is(Property::showDesktopGhostPreview));
        if (mine) toggles_[i]->setChecked(ts::readStoreFlag(store_, flag));
    }
}

// Runs the given hook of the store, or does nothing if it is empty, as calling an empty function
// would throw. The brackets around store_.*action are required because the call binds tighter.
void TriggerSettingsPane::callStoreAction(std::function<void()> VantoryStore::*action) {
    if (store_.*action) (store_.*action)();
}

// Takes the focus along with the highlight, so that the block's later loss of focus puts the ring
// out again.
void TriggerSettingsPane::revealTriggerPicker() {
    triggerBlock_->setHighlighted(true);
    triggerBlock_->setFocus(Qt::OtherFocusReason);
}

bool TriggerSettingsPane::triggerPickerHighlighted() const {
    return triggerBlock_->highlighted();
}

// Gives null when no row has this flag, so callers have to check.
StudioToggle* TriggerSettingsPane::toggle(triggersettings::StoreFlag flag) const {
    const auto& specs = ts::toggleRows();
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].flag == flag) return toggles_[i];
    return nullptr;
}

// The painted box cannot be asked for its text, so the string kept beside it is returned; refresh
// updates both together.
QString TriggerSettingsPane::workspacesKeys() const {
    return workspacesGlyph_;
}

QString TriggerSettingsPane::helpText() const {
    return help_->text();
}

} // namespace vantory
