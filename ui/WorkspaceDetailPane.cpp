/*
 * Builds the page that shows the selected workspace group and keeps it in step with the state. The
 * widgets are made once, and refresh() then writes the current group into them whenever the store
 * or the editor state reports a change that matters here. User input goes to editor_ together with
 * shownID_ and shownSlot_, which refresh() sets and the callbacks read at the moment of the click
 * or keystroke. Popovers follow flags in the state: syncPopovers() opens, updates or closes them
 * to match. The app picker's popover is also built ahead of time, in small steps, while the pane
 * is visible.
 */
#include "ui/WorkspaceDetailPane.h"

#include "core/SlotDescriptions.h"
#include "core/WorkspaceEditRules.h"
#include "ui/BrowserProfilePickerPopover.h"
#include "ui/DesktopStagePreview.h"
#include "ui/GlassStyle.h"
#include "ui/StudioControls.h"
#include "ui/StudioEditorWidgets.h"
#include "ui/Symbols.h"
#include "ui/VisualAppPickerPopover.h"
#include "ui/WorkspaceOptionsPopover.h"

#include <QFontMetricsF>
#include <QImage>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vantory {

namespace Rules = WorkspaceEditRules;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Popovers are placed in screen coordinates, so their anchor button is handed over as a rectangle
// on the screen.
QRect globalRect(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// editor_ takes its services from the services_ member, because the parameter has already been
// moved from. Members are initialised in the order of their declaration, so services_ has to be
// declared before editor_.
WorkspaceDetailPane::WorkspaceDetailPane(GroupEditorState& state,
                                         WorkspaceDetailPaneServices services, QWidget* parent)
    : QWidget(parent), state_(state), services_(std::move(services)),
      editor_(state, services_.editor) {
    pages_ = new QStackedLayout(this);

    empty_ = new QWidget(this);
    auto* ev = new QVBoxLayout(empty_);
    ev->setSpacing(8);
    ev->addStretch(1);
    auto* emptyTitle = new QLabel(QStringLiteral("No workspace groups yet"), empty_);
    emptyTitle->setFont(GlassFonts::titleFont(emptyTitle));
    setLabelColour(emptyTitle, GlassTokens::textPrimary);
    auto* emptyBody = new QLabel(
        QStringLiteral("Create a group or capture your open windows from the sidebar."), empty_);
    emptyBody->setFont(GlassFonts::bodyFont(emptyBody));
    setLabelColour(emptyBody, GlassTokens::textSecondary);
    ev->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    ev->addWidget(emptyBody, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    pages_->addWidget(empty_);

    detail_ = buildDetail();
    pages_->addWidget(detail_);

    // These three properties feed what refresh() shows: the group itself, and the trigger mode and
    // sticky group used in the summary and the footer hint. A property added to the store is
    // ignored here until it is listed.
    connect(&state_.store(), &VantoryStore::changed, this, [this](int property) {
        using P = VantoryStore::Property;
        switch (static_cast<P>(property)) {
        case P::groups:
        case P::triggerMode:
        case P::activeStickyGroupID:
            refresh();
            break;
        default:
            break;
        }
    });
    // The opposite default from the store's handler: a new field causes a full refresh unless it
    // is excluded here. The popover flags and the selected slot arrive this way too.
    connect(&state_, &GroupEditorState::changed, this, [this](int field) {
        using F = GroupEditorState::Field;
        // A keystroke in the app picker's search changes the picker only.
        if (static_cast<F>(field) == F::appSearchText)
            syncPopovers(state_.selectedGroup());
        else if (static_cast<F>(field) != F::hoveredSidebarGroupID &&
                 static_cast<F>(field) != F::activeTab)
            refresh();
    });
    // Fills the page before any signal has come, and gives shownID_ and shownSlot_ their first
    // values. No popover can open from here, as the pane is not visible yet.
    refresh();
}

// The onClosed callbacks capture this and write to state_. Clearing them first keeps a popover
// that closes during the teardown from calling into a pane whose members are gone. The prepared
// popover has the callback as well, although it was not opened.
WorkspaceDetailPane::~WorkspaceDetailPane() {
    for (auto* p : {optionsPopup_, appPopup_, preparedAppPopup_, profilePopup_})
        if (p) p->onClosed = nullptr;
}

// syncPopovers() opens nothing while the pane is hidden, so a flag raised in the meantime takes
// effect with this refresh.
void WorkspaceDetailPane::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refresh();
    prepareAppPickerLater();
}

void WorkspaceDetailPane::hideEvent(QHideEvent* e) {
    // Closing the window closes its popovers, as a dismissal does.
    for (auto* popover : {optionsPopup_, appPopup_, profilePopup_})
        if (popover && popover->isVisible()) popover->hide();
    QWidget::hideEvent(e);
}

// Asks the layout for its current page instead of keeping a flag, so the answer cannot differ from
// what refresh() last chose.
bool WorkspaceDetailPane::showsEmptyState() const {
    return pages_->currentWidget() == empty_;
}

// Makes the widgets with empty texts and leaves the filling to refresh(). The callbacks capture
// this rather than a group's id, so the same widgets serve whichever group is selected later.
QWidget* WorkspaceDetailPane::buildDetail() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 0, 24, 18);
    v->setSpacing(0);

    // Header.
    auto* header = new QWidget(page);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 20, 0, 14);
    hh->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_ = new StudioTextField(QStringLiteral("Workspace name"), 19, QFont::DemiBold,
                                GlassTokens::textPrimary, false, header);
    name_->onEdited = [this](const std::string& text) { editor_.renameGroup(shownID_, text); };
    titles->addWidget(name_);
    summary_ = makeStudioLabel({}, 11.5, QFont::Normal, GlassTokens::textSecondary, header);
    titles->addWidget(summary_);
    hh->addLayout(titles, 1);
    hh->addSpacing(12);
    options_ = new StudioButton(QStringLiteral("Options"),
                                {StudioButtonKind::secondary, 28, 11, false}, header);
    options_->setLabel({StudioButtonSymbol{"slider.horizontal.3", 11, std::nullopt}, std::nullopt,
                        std::nullopt, 6});
    options_->setToolTip(QStringLiteral("Keep apps together, spacing, accent color, and more"));
    connect(options_, &QAbstractButton::clicked, this, [this] { editor_.toggleOptions(); });
    hh->addWidget(options_);
    delete_ = new StudioButton({}, {StudioButtonKind::quiet, 28, 8, false}, header);
    delete_->setLabel(
        {StudioButtonSymbol{"trash", 12.5, std::nullopt}, std::nullopt, std::nullopt, 0});
    delete_->setToolTip(QStringLiteral("Delete workspace"));
    connect(delete_, &QAbstractButton::clicked, this,
            [this] { editor_.deleteSelectedGroup(shownID_); });
    hh->addWidget(delete_);
    v->addWidget(header);

    // Stage.
    stage_ = new DesktopStagePreview(services_.icons, page);
    stage_->setFixedHeight(300);
    // The stage reports the slot that was clicked; the slot shown until now goes along, so the
    // editor gets both.
    stage_->onSelectSlot = [this](int index) { editor_.selectSlot(index, shownSlot_); };
    stage_->onChangeApp = [this](int index) { editor_.changeSlotApp(index); };
    stage_->onAdjustMainSplit = [this](double p) { editor_.adjustMainSplit(shownID_, p); };
    v->addWidget(stage_);

    // Templates.
    v->addSpacing(12);
    // An option's number is its index in allLayoutTemplates. The labels, the glyph painter,
    // onSelect and the selection set in refresh() all count this way, so they have to keep the
    // same order.
    std::vector<QString> labels;
    for (auto t : allLayoutTemplates)
        labels.push_back(qs(Rules::shortLabel(t)));
    templates_ = new StudioSegmentedControl(
        labels, 26,
        [](QPainter& p, const QRectF& box, int option, bool selected) {
            StudioLayoutGlyph glyph{
                rects(allLayoutTemplates[std::size_t(option)]), {16, 11}, selected, true};
            // Half of the 16 by 11 glyph is taken off the centre to find its top left corner: in a
            // box centred on (50, 13) it starts at (42, 7.5).
            glyph.paint(p, QPointF(box.center().x() - 8, box.center().y() - 5.5));
        },
        page);
    templates_->onSelect = [this](int option) {
        editor_.applyTemplateAction(allLayoutTemplates[std::size_t(option)], shownID_);
    };
    v->addWidget(templates_);

    // Inspector card.
    v->addSpacing(12);
    inspector_ = buildInspector();
    v->addWidget(inspector_);
    // Takes up the height that the card gives back when its rows or the whole card are hidden, so
    // the footer stays at the bottom.
    v->addStretch(1);
    v->addSpacing(10);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    // The painter is empty until refresh() knows which symbol belongs to the group's place on the
    // wheel.
    footerIcon_ = new PaintedWidget({}, page);
    footerIcon_->setFixedSize(13, 16);
    footer->addWidget(footerIcon_);
    footerHint_ = makeStudioLabel({}, 11, QFont::Medium, GlassTokens::textSecondary, page);
    footer->addWidget(footerHint_);
    footer->addStretch(1);
    footer->addSpacing(8);
    relaunch_ = new StudioButton(QStringLiteral("Relaunch sessions"),
                                 {StudioButtonKind::secondary, 32, 13, false}, page);
    relaunch_->setLabel(
        {StudioButtonSymbol{"arrow.clockwise", 11, std::nullopt}, std::nullopt, std::nullopt, 6});
    relaunch_->setToolTip(
        QStringLiteral("Start fresh terminal and browser windows for this workspace"));
    connect(relaunch_, &QAbstractButton::clicked, this,
            [this] { editor_.relaunchSessions(shownID_); });
    footer->addWidget(relaunch_);
    open_ = new StudioButton(QStringLiteral("Open workspace"),
                             {StudioButtonKind::primary, 32, 16, false}, page);
    open_->setLabel({StudioButtonSymbol{"rectangle.3.group", 11.5, std::nullopt}, std::nullopt,
                     std::nullopt, 6});
    connect(open_, &QAbstractButton::clicked, this, [this] { editor_.applyGroup(shownID_); });
    footer->addWidget(open_);
    v->addLayout(footer);
    return page;
}

// A null chevron stands for a field without one. The chevron is as high as the box, 24, so drawing
// into its rectangle centres the symbol on the line of text.
QWidget* WorkspaceDetailPane::fieldBox(QWidget* field, bool withChevron) {
    QWidget* chevron = nullptr;
    if (withChevron) {
        chevron = new PaintedWidget([](QPainter& p, const QRectF& r) {
            drawSymbol(p, "chevron.right", r, 9.5, qcolor(GlassTokens::accentGreen));
        });
        chevron->setFixedSize(10, 24);
    }
    return makeStudioFieldBox(field, 24, chevron);
}

// Takes the content over: it becomes a child of the row and gets the width left beside the label.
// The row itself has no parent until the caller puts it into a layout.
QWidget* WorkspaceDetailPane::fieldRow(const QString& label, QWidget* content) {
    auto* row = new QWidget;
    row->setFixedHeight(38);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(14, 0, 14, 0);
    h->setSpacing(10);
    auto* text = makeStudioLabel(label, 12, QFont::Normal, white(0.5), row);
    // A common minimum width lines up the left edges of the fields in the different rows, as long
    // as no label is wider than this.
    text->setMinimumWidth(62);
    h->addWidget(text);
    content->setParent(row);
    h->addWidget(content, 1);
    return row;
}

// Makes the terminal rows and the browser rows side by side in one card; refreshInspector() then
// shows one set or neither. The card gets its parent when buildDetail() adds it to the page's
// layout.
QWidget* WorkspaceDetailPane::buildInspector() {
    auto* card = new PaintedWidget(
        [](QPainter& p, const QRectF& r) { paintStudioPanelBackground(p, r, 12, std::nullopt); },
        nullptr);
    // With a fixed vertical policy the card is as high as its visible rows ask for, and shrinks
    // when rows are hidden instead of stretching over the free space.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* appRow = new QWidget(card);
    appRow->setFixedHeight(46);
    auto* h = new QHBoxLayout(appRow);
    h->setContentsMargins(14, 0, 9, 0);
    h->setSpacing(10);
    badge_ = new PaintedWidget({}, appRow);
    h->addWidget(badge_);
    auto* rule = new PaintedWidget(
        [](QPainter& p, const QRectF& r) {
            // A hairline thinner than its widget, centred in it: in a 1 by 16 rectangle at the
            // origin it covers x from 0.125 to 0.875 over the full height.
            p.fillRect(QRectF(r.center().x() - 0.375, r.center().y() - 8, 0.75, 16),
                       qcolor(white(0.07)));
        },
        appRow);
    rule->setFixedSize(1, 16);
    h->addWidget(rule);
    appIcon_ = new PaintedWidget({}, appRow);
    appIcon_->setFixedSize(20, 20);
    h->addWidget(appIcon_);
    appName_ = makeStudioLabel({}, 13, QFont::Medium, GlassTokens::textPrimary, appRow, true);
    h->addWidget(appName_, 1);
    h->addSpacing(8);

    profileBox_ = new QWidget(appRow);
    auto* ph = new QHBoxLayout(profileBox_);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(7);
    ph->addWidget(
        makeStudioLabel(QStringLiteral("Profile"), 12, QFont::Normal, white(0.5), profileBox_));
    profileButton_ =
        new StudioButton({}, {StudioButtonKind::secondary, 28, 10, false}, profileBox_);
    connect(profileButton_, &QAbstractButton::clicked, this,
            [this] { editor_.toggleProfilePicker(); });
    ph->addWidget(profileButton_);
    h->addWidget(profileBox_);

    changeApp_ = new StudioButton(QStringLiteral("Change app"),
                                  {StudioButtonKind::secondary, 28, 11, false}, appRow);
    changeApp_->setLabel(
        {std::nullopt, StudioButtonSymbol{"chevron.down", 8.5, std::nullopt}, std::nullopt, 5});
    connect(changeApp_, &QAbstractButton::clicked, this, [this] { editor_.openAppPicker(); });
    h->addWidget(changeApp_);
    v->addWidget(appRow);

    using Field = WorkspaceEditor::SlotText;
    // The inner callback copies which, so it stays valid after this function returns. The group
    // and slot are read at each edit, which sends the text to the slot shown at that time.
    auto bind = [this](StudioTextField* field, Field which) {
        field->onEdited = [this, which](const std::string& text) {
            editor_.setSlotText(shownID_, shownSlot_, which, text);
        };
    };

    terminalRows_ = new QWidget(card);
    auto* tv = new QVBoxLayout(terminalRows_);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(0);
    tv->addWidget(new StudioRowDividerWidget(14, terminalRows_));
    folder_ = new StudioTextField(QStringLiteral("~/Workspace/App"), 12, QFont::Normal,
                                  GlassTokens::textPrimary, false);
    bind(folder_, Field::workingDirectory);
    auto* folderContent = new QWidget;
    auto* fh = new QHBoxLayout(folderContent);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->setSpacing(6);
    auto* folderBox = fieldBox(folder_, false);
    folderBox->setParent(folderContent);
    fh->addWidget(folderBox, 1);
    browse_ = new StudioButton(QStringLiteral("Browse"),
                               {StudioButtonKind::secondary, 24, 9, false}, folderContent);
    browse_->setLabel(
        {StudioButtonSymbol{"folder", 10.5, std::nullopt}, std::nullopt, std::nullopt, 5});
    connect(browse_, &QAbstractButton::clicked, this, [this] {
        // The group is looked up anew at the click and the index checked against its slots,
        // because either may have changed since the button was drawn. If the group or the slot is
        // gone, no dialog is opened.
        const auto group = editor_.storedGroup(shownID_);
        if (!group || shownSlot_ < 0 || shownSlot_ >= int(group->slots.size())) return;
        editor_.browseFolder(shownID_, shownSlot_,
                             group->slots[std::size_t(shownSlot_)].workingDirectory);
    });
    fh->addWidget(browse_);
    tv->addWidget(fieldRow(QStringLiteral("Folder"), folderContent));
    tv->addWidget(new StudioRowDividerWidget(14, terminalRows_));
    command_ = new StudioTextField(QStringLiteral("claude, agy, codex"), 12, QFont::Normal,
                                   GlassTokens::textPrimary, true);
    bind(command_, Field::startupCommand);
    tv->addWidget(fieldRow(QStringLiteral("Command"), fieldBox(command_, true)));
    v->addWidget(terminalRows_);

    browserRows_ = new QWidget(card);
    auto* bv = new QVBoxLayout(browserRows_);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(0);
    bv->addWidget(new StudioRowDividerWidget(14, browserRows_));
    website_ = new StudioTextField(QStringLiteral("Optional website, e.g. notion.so"), 12,
                                   QFont::Normal, GlassTokens::textPrimary, false);
    bind(website_, Field::startupURL);
    bv->addWidget(fieldRow(QStringLiteral("Website"), fieldBox(website_, false)));
    v->addWidget(browserRows_);
    return card;
}

// Writes the whole pane from the selected group. The order matters: the shown ids come first
// because the later steps and the callbacks use them, and the popovers come last because they are
// placed next to buttons that must have their final geometry.
void WorkspaceDetailPane::refresh() {
    const auto group = state_.selectedGroup();
    pages_->setCurrentWidget(group ? detail_ : empty_);
    // Without a group, syncPopovers() closes the open popovers, and lowering slotShown_ keeps
    // later code from indexing slots with a stale shownSlot_.
    if (!group) {
        slotShown_ = false;
        syncPopovers(group);
        return;
    }
    const auto& store = state_.store();
    const auto& groups = store.groups();
    shownID_ = group->id;
    const int effective =
        Rules::effectiveSlotIndex(state_.selectedSlotIndex(), group->slots.size());
    shownSlot_ = effective;
    // The index may lie outside the slots, for example when the group has none. With three slots,
    // 2 counts as shown, while 3 and -1 do not; code that indexes by shownSlot_ relies on this
    // flag.
    slotShown_ = effective >= 0 && effective < int(group->slots.size());

    name_->showStored(group->name, group->id.toString());
    summary_->setText(QString::fromStdString(
        Rules::groupSummary(group->slots.size(), Rules::indexInGroups(groups, group->id),
                            store.triggerMode(), store.activeStickyGroupID() == group->id)));
    // With a single group left the button is hidden, so it cannot be used to delete the last one.
    delete_->setVisible(groups.size() > 1);
    // The stage draws the slots and the gaps, not the names: typing a name leaves it as painted
    // (a repaint of the stage per keystroke is most of a keystroke's cost).
    WorkspaceGroup staged = *group;
    staged.name.clear();
    staged.subtitle.clear();
    stage_->setGroup(staged, effective);

    // Stays empty when the slots match none of the templates, and the control then gets no
    // selection.
    std::optional<int> selectedTemplate;
    if (auto t = Rules::currentTemplate(group->slots))
        for (std::size_t i = 0; i < allLayoutTemplates.size(); ++i)
            if (allLayoutTemplates[i] == *t) selectedTemplate = int(i);
    templates_->setSelection(selectedTemplate);

    inspector_->setVisible(slotShown_);
    if (slotShown_) refreshInspector(*group);
    // The card takes the rows and the row the width that the slot's kind shows, in this same
    // frame (inner layouts first).
    profileBox_->layout()->activate();
    // This parent is the app row, whose division of width changes when the profile box appears or
    // goes.
    profileBox_->parentWidget()->layout()->activate();
    inspector_->layout()->activate();

    const int position = Rules::wheelPosition(groups, group->id);
    // The painter is replaced only when the symbol differs from the last one. It captures its own
    // copy of the text, since it runs later, when the member may hold another symbol.
    if (footerSymbol_ != Rules::footerSymbol(position)) {
        footerSymbol_ = std::string(Rules::footerSymbol(position));
        footerIcon_->setPainter([symbol = footerSymbol_](QPainter& p, const QRectF& r) {
            drawSymbol(p, symbol, r, 11, qcolor(GlassTokens::textTertiary));
        });
    }
    footerHint_->setText(QString::fromStdString(Rules::footerHint(position, store.triggerMode())));
    relaunch_->setVisible(hasTerminalSetup(*group) || hasBrowserSetup(*group));
    // Comes after the layouts are activated and the buttons shown or hidden, because a popover
    // opened here is anchored to a button's rectangle on the screen.
    syncPopovers(group);
}

// Requires slotShown_ to be true: shownSlot_ indexes the slots without a check. refresh() calls it
// under that condition.
void WorkspaceDetailPane::refreshInspector(const WorkspaceGroup& group) {
    const auto& slot = group.slots[std::size_t(shownSlot_)];
    const Rgba colour = GlassTokens::slotColor(std::size_t(shownSlot_));
    // Slots count from 0, the labels from 1: slot 0 is "Window 1".
    const QString window = QStringLiteral("Window %1").arg(shownSlot_ + 1);
    const QFont badgeFont = kitFont(12.5, QFont::DemiBold, badge_);
    // The width is a 7 point dot, a 7 point gap and the text, rounded up, with one point to spare
    // so that the last letter is not cut. A text 61.3 wide gives 75.3, then 76, then 77. The text
    // is drawn from 14, which is the dot and gap together.
    badge_->setFixedSize(
        int(std::ceil(7 + 7 + QFontMetricsF(badgeFont, badge_).horizontalAdvance(window))) + 1, 20);
    // Colour, text and font are captured by value, as the painter runs after this function has
    // returned.
    badge_->setPainter([colour, window, badgeFont](QPainter& p, const QRectF& r) {
        const QRectF dot(r.left(), r.center().y() - 3.5, 7, 7);
        drawShadow(p, ellipse(dot), colour.withOpacity(0.8), 3, QPointF(0, 0));
        p.fillPath(ellipse(dot), qcolor(colour));
        p.setFont(badgeFont);
        p.setPen(qcolor(GlassTokens::textPrimary));
        p.drawText(r.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, window);
    });
    // Another slot with the same app keeps the painter it has, since the bundle id is all that the
    // painter depends on.
    if (iconBundleID_ != slot.bundleID) {
        iconBundleID_ = slot.bundleID;
        // Asked at each paint: the icon may still be loading.
        appIcon_->setPainter(
            [icons = services_.icons, id = slot.bundleID](QPainter& p, const QRectF& r) {
                const QImage icon = icons ? icons(id) : QImage();
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                if (!icon.isNull()) p.drawImage(r, icon);
            });
    }
    // The lookup of installed names is optional; without it the name stored in the slot is shown
    // as it is.
    appName_->setText(QString::fromStdString(
        services_.installedName
            ? Rules::slotAppLabel(slot.appName, services_.installedName(slot.bundleID))
            : slot.appName));

    // A slot that is neither a terminal nor a Chromium browser shows the app row alone.
    const auto kind = Rules::slotKind(slot);
    profileBox_->setVisible(kind == Rules::SlotKind::chromiumBrowser);
    terminalRows_->setVisible(kind == Rules::SlotKind::terminal);
    browserRows_->setVisible(kind == Rules::SlotKind::chromiumBrowser);
    // The owner is the slot and not the group, so going from one slot to another within a group
    // also changes the owner given to the fields.
    const std::string owner = slot.id.toString();
    if (kind == Rules::SlotKind::chromiumBrowser) {
        // No label means that no particular profile is chosen: the button then says so, with the
        // outlined icon and the dimmer colours.
        const auto label = browserProfileLabel(slot);
        profileButton_->setText(label ? QString::fromStdString(*label)
                                      : QStringLiteral("Any profile"));
        profileButton_->setLabel(
            {StudioButtonSymbol{label ? "person.crop.circle.fill" : "person.crop.circle", 12.5,
                                label ? GlassTokens::accentBlue : GlassTokens::textSecondary},
             StudioButtonSymbol{"chevron.down", 8.5, GlassTokens::textSecondary},
             label ? GlassTokens::textPrimary : GlassTokens::textSecondary, 6});
        profileButton_->setToolTip(QStringLiteral("Choose which %1 profile opens in this window")
                                       .arg(QString::fromStdString(slot.appName)));
        website_->showStored(slot.startupURL, owner);
    }
    if (kind == Rules::SlotKind::terminal) {
        folder_->showStored(slot.workingDirectory, owner);
        command_->showStored(slot.startupCommand, owner);
    }
}

void WorkspaceDetailPane::closePopover(StudioPopover*& popover) {
    // The member is emptied before the popover is hidden. Hiding runs onClosed, which changes the
    // state and can lead back here through refresh() and syncPopovers(); the second call then
    // finds null and returns, instead of closing the same popover twice.
    auto* p = std::exchange(popover, nullptr);
    if (!p) return;
    // Hiding reports the close, which lowers the flag when the popover goes because its anchor
    // went (the slot is no browser now, there is no slot): it does not come back by itself later.
    if (p->isVisible()) p->hide();
    // Deletion waits for the event loop, because this may run inside a callback of the popover
    // itself.
    p->deleteLater();
}

// Brings each popover in line with its flag. A raised flag with its anchor present creates the
// popover or updates the one that is open; otherwise it is closed. Since refresh() calls this on
// many changes, the branches for an open popover must not rebuild it.
void WorkspaceDetailPane::syncPopovers(const std::optional<WorkspaceGroup>& group) {
    const bool shown = group && isVisible() && detail_->isVisible();

    if (shown && state_.showOptions()) {
        if (!optionsPopup_) {
            auto* content = new WorkspaceOptionsPopover(editor_, shownID_, shownSlot_);
            optionsPopup_ = new StudioPopover(content, this);
            optionsPopup_->onClosed = [this] { state_.setShowOptions(false); };
            optionsPopup_->showAt(globalRect(options_), StudioPopover::Side::below);
        } else {
            // An open options popover follows the selection: it is pointed at the group and slot
            // shown now.
            static_cast<WorkspaceOptionsPopover*>(optionsPopup_->content())
                ->setTarget(shownID_, shownSlot_);
        }
    } else {
        closePopover(optionsPopup_);
    }

    // Points into the caller's group, so it is good for this call only. The callbacks made below
    // use shownID_ instead of capturing it.
    const LayoutSlot* slot = shown && slotShown_ ? &group->slots[std::size_t(shownSlot_)] : nullptr;
    if (slot && state_.showAppPicker()) {
        // Takes the popover made in advance if there is one, and builds one now otherwise. The
        // exchange empties the prepared pointer, so one popover is not held by two members.
        if (!appPopup_)
            appPopup_ = preparedAppPopup_ ? std::exchange(preparedAppPopup_, nullptr)
                                          : makeAppPopover();
        auto* content = static_cast<VisualAppPickerPopover*>(appPopup_->content());
        // The lists, the slot's app and the search text are set on each pass, before showing. A
        // prepared popover was filled earlier and may be out of date, and an open one has to
        // follow changes.
        content->setApps(state_.runningApps(), state_.installedApps(), slot->bundleID);
        content->setSearchText(state_.appSearchText());
        // Showing and focusing happen only on opening; a refresh while the picker is open neither
        // places it again nor takes the focus.
        if (!appPopup_->isVisible()) {
            appPopup_->showAt(globalRect(changeApp_), StudioPopover::Side::above);
            content->searchField()->setFocus();
        }
    } else if (appPopup_) {
        // Closing has to come first: it empties appPopup_, and prepareAppPickerLater() does
        // nothing while that is set.
        closePopover(appPopup_);
        prepareAppPickerLater();
    }

    const bool browser = slot && Rules::slotKind(*slot) == Rules::SlotKind::chromiumBrowser;
    if (browser && state_.showProfilePicker()) {
        if (!profilePopup_) {
            auto picker = std::make_unique<BrowserProfilePicker>(
                services_.browserLauncher, slot->bundleID, slot->appName,
                slot->browserProfileDirectory,
                [this](const std::optional<BrowserProfileInfo>& profile) {
                    editor_.pickProfile(shownID_, profile);
                },
                // Called when the folder dialog answers, which may be after the pane is gone.
                [pane = QPointer<WorkspaceDetailPane>(this)] {
                    if (pane) pane->editor_.reopenProfilePicker();
                });
            profilePopup_ =
                new StudioPopover(new BrowserProfilePickerPopover(std::move(picker)), this);
            profilePopup_->onClosed = [this] { state_.setShowProfilePicker(false); };
            profilePopup_->showAt(globalRect(profileButton_), StudioPopover::Side::above);
        } else {
            // The picker already open is kept and told the slot's current directory and browser;
            // the redraw follows both, so it shows the new values.
            auto* content = static_cast<BrowserProfilePickerPopover*>(profilePopup_->content());
            content->picker().setSelectedDirectory(slot->browserProfileDirectory);
            content->picker().setBundleID(slot->bundleID);
            content->redraw();
        }
    } else {
        closePopover(profilePopup_);
    }
}

// Makes the picker without its lists, for an immediate open as well as for the preparation. The
// caller has to hand it the apps and the search text. A pick goes to the group shown at that
// moment, so a popover prepared under one group also works for another.
StudioPopover* WorkspaceDetailPane::makeAppPopover() {
    auto* content = new VisualAppPickerPopover(services_.icons);
    // Typing goes to the state and comes back: the change of appSearchText calls syncPopovers(),
    // which sets the text on the open picker.
    content->onSearchTextChanged = [this](const std::string& text) {
        state_.setAppSearchText(text);
    };
    content->onPick = [this](const std::string& bundleID, const std::string& name) {
        editor_.assignApp(shownID_, bundleID, name);
    };
    auto* popover = new StudioPopover(content, this);
    popover->onClosed = [this] { state_.setShowAppPicker(false); };
    return popover;
}

// Starts the preparation unless one is running, a popover is ready, or the picker is open.
// appPickerPreparing_ stays raised from here until the chain of steps ends, so two chains do not
// run at once.
void WorkspaceDetailPane::prepareAppPickerLater() {
    if (appPickerPreparing_ || preparedAppPopup_ || appPopup_) return;
    appPickerPreparing_ = true;
    // Past the Studio's own first turns; then a step per zero timer, each a few milliseconds.
    services_.editor.scheduler.after(Seconds(1), [pane = QPointer<WorkspaceDetailPane>(this)] {
        if (pane) pane->prepareAppPicker(0);
    });
}

// Does one step for each idle turn, to keep each turn short: step 0 builds the popover, step 1
// fills and places it, step 2 paints it once and ends the chain. An open may happen between two
// steps, so each call checks the situation again.
void WorkspaceDetailPane::prepareAppPicker(int step) {
    if (!isVisible() || appPopup_) {
        // Shown already, or nothing to be quick for: the next show of the pane tries again.
        appPickerPreparing_ = false;
        return;
    }
    // Without this restart the later steps would use a null pointer. If step 2 finds the popover
    // gone, it builds a new one, and step 1 follows next.
    if (!preparedAppPopup_) step = 0; // taken by an open meanwhile, and closed since
    switch (step) {
    case 0:
        preparedAppPopup_ = makeAppPopover();
        break;
    case 1: {
        auto* content = static_cast<VisualAppPickerPopover*>(preparedAppPopup_->content());
        const auto group = state_.selectedGroup();
        const bool slot = group && slotShown_;
        // What it would show now; an open hands it the lists and the slot of its moment.
        content->setApps(state_.runningApps(), state_.installedApps(),
                         slot ? group->slots[std::size_t(shownSlot_)].bundleID : std::string());
        content->setSearchText(state_.appSearchText());
        preparedAppPopup_->placeAt(globalRect(changeApp_), StudioPopover::Side::above);
        break;
    }
    default: {
        const double ratio = preparedAppPopup_->devicePixelRatioF();
        // The image is sized in device pixels and told its ratio, so painting is still in the
        // widget's own units: 320 by 400 at a ratio of 1.5 makes 480 by 600 pixels.
        QImage image((QSizeF(preparedAppPopup_->size()) * ratio).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        // The image is dropped on return. What counts is that the contents have been painted once
        // before the user opens the picker.
        preparedAppPopup_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        appPickerPreparing_ = false;
        // Returns instead of breaking out, so that no further step is queued.
        return;
    }
    }
    // Counts on from the step actually done, which may have been set back to 0 above. The flag is
    // checked again because the chain may have been ended before the idle turn comes.
    services_.editor.scheduler.idle([pane = QPointer<WorkspaceDetailPane>(this), step] {
        if (pane && pane->appPickerPreparing_) pane->prepareAppPicker(step + 1);
    });
}

} // namespace vantory
