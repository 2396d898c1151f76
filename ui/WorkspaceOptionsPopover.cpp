/*
 * Builds one column of option rows for a single stored group and keeps it in step with the store.
 * The constructor makes the rows, wires their edits to the WorkspaceEditor and then calls
 * refresh(), which fills in the values. A user's edit goes to the editor under the current group
 * id, and a store change to the groups or the meeting group leads back to refresh(). The group id
 * and slot index are the only state that says what is shown, and setTarget() swaps them without
 * rebuilding a control.
 */
#include "ui/WorkspaceOptionsPopover.h"

#include "core/SlotDescriptions.h"
#include "core/WorkspaceEditRules.h"
#include "ui/GlassStyle.h"
#include "ui/StudioControls.h"
#include "ui/StudioEditorWidgets.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vantory {

namespace Rules = WorkspaceEditRules;

namespace {

// Shared by the fixed width and sizeHint(), which have to agree.
constexpr int kWidth = 330;

// One accent swatch: a 13-point disc with 3 points around it, ringed while selected.
class AccentSwatch final : public QAbstractButton {
public:
    AccentSwatch(std::string hex, QWidget* parent) : QAbstractButton(parent), hex_(std::move(hex)) {
        // 13 points of disc plus 3 on each side gives 19.
        setFixedSize(19, 19);
        setCheckable(true);
        setToolTip(QString::fromStdString(hex_));
    }
    const std::string& hex() const { return hex_; }

protected:
    // A click would normally flip the check mark at once. With this empty, the mark moves only
    // when refresh() calls setChecked().
    void nextCheckState() override {} // shows what the store says
    bool hitButton(const QPoint& pos) const override {
        // Tests the centre of the clicked pixel against the full 19-point circle, so the margin
        // around the disc is clickable but the corners are not. Pixel (0, 0) becomes (0.5, 0.5),
        // about 12.7 from the centre at (9.5, 9.5) and outside the 9.5 radius.
        return ellipse(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer(rect());
        const QRectF disc = outer.adjusted(3, 3, -3, -3);
        const Rgba c = colorFromHex(hex_);
        p.fillPath(ellipse(disc), qcolor(c.withOpacity(isChecked() ? 1 : 0.82)));
        // The highlight fades from the top of the disc to its centre, y 3 to 9.5. Below that the
        // gradient stays at its last, transparent stop, so the lower half keeps the plain colour.
        QLinearGradient shine(disc.topLeft(), QPointF(disc.left(), disc.center().y()));
        shine.setColorAt(0, qcolor(white(0.3)));
        shine.setColorAt(1, qcolor(white(0)));
        p.fillPath(ellipse(disc), shine);
        strokeInside(p, GlassShape::ellipseIn(disc), 0.5, QBrush(qcolor(black(0.25))));
        // The ring uses the outer bounds, so it sits in the margin and leaves the disc the same
        // size when selected.
        if (isChecked())
            strokeInside(p, GlassShape::ellipseIn(outer), 1.25, QBrush(qcolor(white(0.85))));
    }

private:
    std::string hex_;
};

// Title and subtitle of a switch row.
QWidget* optionLabel(const QString& title, QLabel*& subtitle, QWidget* parent) {
    // The subtitle starts empty and is handed back through the reference, because one caller sets
    // it once and the other changes it on every refresh.
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(makeStudioLabel(title, 12.5, QFont::Medium, GlassTokens::textPrimary, box));
    subtitle = makeStudioLabel({}, 11, QFont::Medium, GlassTokens::textSecondary, box, true);
    v->addWidget(subtitle);
    return box;
}

// Hands the new toggle back through the reference, which lets the constructor pass its member
// directly. The label takes all the spare width and so pushes the toggle to the right edge.
QWidget* switchRow(const QString& title, const QString& subtitle, StudioToggle*& toggle,
                   QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(10);
    QLabel* sub = nullptr;
    h->addWidget(optionLabel(title, sub, row), 1);
    sub->setText(subtitle);
    h->addSpacing(8);
    toggle = new StudioToggle({}, GlassTokens::accentBlue, row);
    toggle->setFixedSize(34, 20);
    h->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The editor is held by reference and must outlive this widget. The first refresh() comes last
// because it uses nearly every control created here.
WorkspaceOptionsPopover::WorkspaceOptionsPopover(WorkspaceEditor& editor, Uuid groupID,
                                                 int slotIndex, QWidget* parent)
    : QWidget(parent), editor_(editor), groupID_(groupID), slotIndex_(slotIndex) {
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // All rows live in this one child, so a missing group can hide them together while the popover
    // itself stays.
    body_ = new QWidget(this);
    outer->addWidget(body_);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* title = makeStudioLabel(QStringLiteral("Workspace options"), 13, QFont::DemiBold,
                                  GlassTokens::textPrimary, body_);
    title->setContentsMargins(14, 0, 14, 0);
    title->setFixedHeight(40);
    v->addWidget(title);
    v->addWidget(new StudioRowDividerWidget(0, body_));
    v->addWidget(switchRow(QStringLiteral("Keep apps together"),
                           QStringLiteral("Clicking one app brings the rest forward"), sticky_,
                           body_));
    v->addWidget(new StudioRowDividerWidget(14, body_));
    v->addWidget(switchRow(QStringLiteral("Use for Meeting Shield"),
                           QStringLiteral("Meeting Shield keeps only these apps visible"), meeting_,
                           body_));
    v->addWidget(new StudioRowDividerWidget(14, body_));

    auto* spacing = new QWidget(body_);
    auto* sv = new QVBoxLayout(spacing);
    sv->setContentsMargins(14, 10, 14, 10);
    sv->setSpacing(6);
    auto* spacingHeader = new QHBoxLayout;
    spacingHeader->addWidget(makeStudioLabel(QStringLiteral("Space between windows"), 12.5,
                                             QFont::Medium, GlassTokens::textPrimary, spacing));
    spacingHeader->addStretch(1);
    // Left empty here; only refresh() writes it, so the text shows the stored gap.
    spacingValue_ = makeStudioLabel({}, 11.5, QFont::Medium, GlassTokens::textSecondary, spacing);
    spacingHeader->addWidget(spacingValue_);
    sv->addLayout(spacingHeader);
    slider_ = new StudioStepSlider(StepSliderModel{0, 20, 2}, GlassTokens::accentBlue, spacing);
    sv->addWidget(slider_);
    v->addWidget(spacing);
    v->addWidget(new StudioRowDividerWidget(14, body_));

    auto* accent = new QWidget(body_);
    accent->setFixedHeight(44);
    auto* ah = new QHBoxLayout(accent);
    ah->setContentsMargins(14, 0, 14, 0);
    ah->setSpacing(10);
    ah->addWidget(makeStudioLabel(QStringLiteral("Accent color"), 12.5, QFont::Medium,
                                  GlassTokens::textPrimary, accent));
    ah->addStretch(1);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(7);
    for (auto hex : Rules::accentPalette) {
        auto* swatch = new AccentSwatch(std::string(hex), accent);
        // This list does not own the swatches; their parent widget does. Only AccentSwatch objects
        // may be added, since refresh() casts each entry to that type.
        swatches_.push_back(swatch);
        swatchRow->addWidget(swatch);
        // The lambda keeps its own copy of the colour but reads groupID_ at click time, so it
        // follows setTarget().
        connect(swatch, &QAbstractButton::clicked, this,
                [this, h = std::string(hex)] { editor_.setAccent(groupID_, h); });
    }
    ah->addLayout(swatchRow);
    v->addWidget(accent);

    titleDivider_ = new StudioRowDividerWidget(14, body_);
    v->addWidget(titleDivider_);
    // Always built, even without a valid slot; refresh() shows or hides it together with its
    // divider.
    titleSection_ = new QWidget(body_);
    auto* tv = new QVBoxLayout(titleSection_);
    tv->setContentsMargins(14, 10, 14, 10);
    tv->setSpacing(7);
    tv->addWidget(
        optionLabel(QStringLiteral("Match specific window title"), titleCaption_, titleSection_));
    titleField_ = new StudioTextField(QStringLiteral("Window title (optional)"), 12, QFont::Normal,
                                      GlassTokens::textPrimary, false);
    tv->addWidget(makeStudioFieldBox(titleField_, 26, nullptr, titleSection_));
    v->addWidget(titleSection_);

    noteDivider_ = new StudioRowDividerWidget(0, body_);
    v->addWidget(noteDivider_);
    noteSection_ = new QWidget(body_);
    auto* nh = new QHBoxLayout(noteSection_);
    nh->setContentsMargins(14, 10, 14, 10);
    nh->setSpacing(8);
    auto* noteIcon = new PaintedWidget(
        [](QPainter& p, const QRectF& r) {
            drawSymbol(p, "arrow.triangle.2.circlepath",
                       QRectF(r.left(), r.top() + 1, r.width(), 12), 10.5,
                       qcolor(GlassTokens::textTertiary));
        },
        noteSection_);
    noteIcon->setFixedSize(12, 14);
    // Top alignment keeps the icon beside the first line when the note takes several.
    nh->addWidget(noteIcon, 0, Qt::AlignTop);
    note_ = makeStudioLabel({}, 11, QFont::Medium, GlassTokens::textSecondary, noteSection_, true);
    nh->addWidget(note_, 1);
    v->addWidget(noteSection_);

    // clicked is sent for user actions, not for setChecked(), so refresh() can set the switches
    // without writing back to the store. Connecting to toggled would lose that separation.
    connect(sticky_, &QAbstractButton::clicked, this,
            [this](bool on) { editor_.setSticky(groupID_, on); });
    connect(meeting_, &QAbstractButton::clicked, this,
            [this](bool on) { editor_.setMeetingShieldGroup(groupID_, on); });
    slider_->onValueChanged = [this](double value) { editor_.setSpacing(groupID_, value); };
    titleField_->onEdited = [this](const std::string& text) {
        editor_.setWindowTitle(groupID_, slotIndex_, text);
    };

    auto& store = editor_.store();
    // The meeting group is a store property of its own, so watching the groups alone would leave
    // that switch stale. Passing this as context ends the connection when the popover is
    // destroyed.
    connect(&store, &VantoryStore::changed, this, [this](int property) {
        using P = VantoryStore::Property;
        if (property == int(P::groups) || property == int(P::meetingGroupID)) refresh();
    });
    refresh();
}

// Neither value is checked here: refresh() hides the body for an unknown group and the title
// section for an index out of range.
void WorkspaceOptionsPopover::setTarget(const Uuid& groupID, int slotIndex) {
    if (groupID == groupID_ && slotIndex == slotIndex_) return;
    groupID_ = groupID;
    slotIndex_ = slotIndex;
    refresh();
}

// While the body is visible, the height follows its rows and shrinks when the title or note
// section is hidden.
QSize WorkspaceOptionsPopover::sizeHint() const {
    return {kWidth, body_->isVisible() ? body_->sizeHint().height() : 0};
}

void WorkspaceOptionsPopover::refresh() {
    const auto group = editor_.storedGroup(groupID_);
    body_->setVisible(group.has_value());
    // Must come before the code below, which reads the group without checking it again.
    if (!group) {
        updateGeometry();
        return;
    }
    sticky_->setChecked(group->isSticky);
    // The store holds a single meeting group id, so turning this on for another group turns it off
    // here at the next refresh.
    meeting_->setChecked(editor_.store().meetingGroupID() == groupID_);
    slider_->setValue(group->gap);
    spacingValue_->setText(QString::fromStdString(Rules::gapValueText(group->gap)));
    for (auto* swatch : swatches_)
        swatch->setChecked(
            Rules::isSelectedAccent(static_cast<AccentSwatch*>(swatch)->hex(), group->accentHex));

    // With three slots, 0 to 2 pass, while -1 and 3 hide the section. The check also guards the
    // indexing below, as the group may have fewer slots than when the target was set.
    const bool hasSlot = slotIndex_ >= 0 && slotIndex_ < int(group->slots.size());
    titleDivider_->setVisible(hasSlot);
    titleSection_->setVisible(hasSlot);
    if (hasSlot) {
        const auto& slot = group->slots[std::size_t(slotIndex_)];
        titleCaption_->setText(QString::fromStdString(Rules::windowTitleCaption(slotIndex_)));
        // The slot's id goes with the text because the same index can stand for a different slot
        // after a change of target.
        titleField_->showStored(slot.preferredWindowTitle, slot.id.toString());
    }
    // Judged from the whole group, not the selected slot, so changing the slot within a group
    // leaves the note as it is.
    const auto note = Rules::sessionReuseNote(hasTerminalSetup(*group), hasBrowserSetup(*group));
    noteDivider_->setVisible(note.has_value());
    noteSection_->setVisible(note.has_value());
    // The length is passed explicitly, so the conversion does not rely on a terminating null.
    if (note) note_->setText(QString::fromUtf8(note->data(), qsizetype(note->size())));
    // Comes after all text and visibility changes so that the new size counts them.
    // updateGeometry() tells a surrounding layout, and adjustSize() resizes the popover itself.
    updateGeometry();
    adjustSize();
}

} // namespace vantory
