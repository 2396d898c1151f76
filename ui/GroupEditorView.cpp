#include "ui/GroupEditorView.h"

#include "ui/GlassStyle.h"
#include "ui/SaveNoticeBanner.h"
#include "ui/StudioControls.h"
#include "ui/StudioViewParts.h"
#include "ui/Symbols.h"
#include "ui/TriggerSettingsPane.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolTip>

#include <algorithm>

namespace vantory {

namespace {

constexpr double kRowPadSide = 8;
constexpr double kRowPadVertical = 7;
constexpr QSizeF kMiniature{44, 30};
constexpr double kApplySide = 22;
constexpr double kBadgeSide = 14;
constexpr double kDotSide = 6;
const Rgba kSidebarEdge = StudioPalette::sidebarTop;

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The sidebar's surface: a vertical gradient and a pair of hairlines along its trailing edge.
class SidebarPanel final : public QWidget {
public:
    explicit SidebarPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF r(rect());
        p.fillRect(r, verticalGradient(r, StudioPalette::sidebarTop, StudioPalette::sidebarBottom));
        p.fillRect(QRectF(r.right() + 1 - 1.5, r.top(), 0.75, r.height()), qcolor(black(0.45)));
        p.fillRect(QRectF(r.right() + 1 - 0.75, r.top(), 0.75, r.height()), qcolor(white(0.035)));
    }
};

// The creation bar's container: a hairline along its top edge.
class CreationBar final : public QWidget {
public:
    explicit CreationBar(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 0.75), qcolor(white(0.07)));
    }
};

void paintHeader(QPainter& p, const QRectF& box) {
    const QRectF tile(box.left(), box.center().y() - 13, 26, 26);
    drawShadow(p, GlassShape::roundedRect(tile, 7).path(),
               GlassTokens::accentBlue.withOpacity(0.35), 6, QPointF(0, 2));
    paintAppMark(p, tile);

    const QFont title = kitFont(13.5, QFont::DemiBold, p.device());
    const QFont subtitle = kitFont(11, QFont::Medium, p.device());
    const QFontMetricsF tm(title, p.device()), sm(subtitle, p.device());
    const double x = tile.right() + 10;
    const double top = box.center().y() - (tm.height() + sm.height()) / 2;
    p.setFont(title);
    p.setPen(qcolor(GlassTokens::textPrimary));
    p.drawText(QPointF(x, top + tm.ascent()), QStringLiteral("Pivora"));
    p.setFont(subtitle);
    p.setPen(qcolor(GlassTokens::textTertiary));
    p.drawText(QPointF(x, top + tm.height() + sm.ascent()), QStringLiteral("Studio"));
}

} // namespace

// ---- Sidebar row ----

struct SidebarRowView::Geometry {
    QRectF miniature;
    QRectF badge;
    QRectF apply;
    QRectF label;
    QRectF name;
    QRectF summary;
    std::optional<QRectF> dot;
    double height = 0;
};

SidebarRowView::SidebarRowView(GroupEditorState& state, const AppIconSource& icons, QWidget* parent)
    : QWidget(parent), state_(state), icons_(icons) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SidebarRowView::setRow(const SidebarRowState& row, const WorkspaceGroup& group) {
    // Most rows are unchanged by an edit of one group: they are left alone.
    if (row == row_ && group == group_) return;
    const bool relayout = row.name != row_.name || row.summary != row_.summary ||
                          row.live != row_.live || row.selected != row_.selected;
    row_ = row;
    group_ = group;
    if (relayout) updateGeometry();
    update();
}

SidebarRowView::Geometry SidebarRowView::geometryFor(double width) const {
    Geometry g;
    const QFont nameFont = kitFont(13, row_.selected ? QFont::DemiBold : QFont::Medium, this);
    const QFont summaryFont = kitFont(11, QFont::Normal, this);
    const double applyX = width - kRowPadSide - kApplySide;
    const double labelRight = applyX - 8;
    const double textX = kRowPadSide + kMiniature.width() + 10;
    const double textWidth = std::max(0.0, labelRight - textX);
    const double nameWidth = std::max(0.0, textWidth - (row_.live ? 6 + kDotSide : 0));
    const auto wrapped = [this](const QFont& font, double w, const QString& text) {
        if (text.isEmpty()) return QSizeF(0, 0);
        return QFontMetricsF(font, this)
            .boundingRect(QRectF(0, 0, std::max(w, 1.0), 1e6), Qt::TextWordWrap, text)
            .size();
    };
    const QSizeF name = wrapped(nameFont, nameWidth, qtext(row_.name));
    const QSizeF summary = wrapped(summaryFont, textWidth, qtext(row_.summary));
    const double nameHeight = std::max(name.height(), row_.live ? kDotSide : 0.0);
    const double textHeight = nameHeight + (summary.height() > 0 ? 1 + summary.height() : 0);
    const double content = std::max({kMiniature.height(), textHeight, kApplySide});
    g.height = content + 2 * kRowPadVertical;
    g.label = QRectF(kRowPadSide, kRowPadVertical, labelRight - kRowPadSide, content);
    g.miniature = QRectF(
        QPointF(kRowPadSide, kRowPadVertical + (content - kMiniature.height()) / 2), kMiniature);
    g.badge = QRectF(g.miniature.right() - kBadgeSide + 4, g.miniature.bottom() - kBadgeSide + 4,
                     kBadgeSide, kBadgeSide);
    const double textTop = kRowPadVertical + (content - textHeight) / 2;
    g.name = QRectF(textX, textTop + (nameHeight - name.height()) / 2, name.width(), name.height());
    g.summary = QRectF(textX, textTop + nameHeight + 1, textWidth, summary.height());
    if (row_.live)
        g.dot = QRectF(textX + name.width() + 6, textTop + (nameHeight - kDotSide) / 2, kDotSide,
                       kDotSide);
    g.apply = QRectF(applyX, kRowPadVertical + (content - kApplySide) / 2, kApplySide, kApplySide);
    return g;
}

int SidebarRowView::heightForWidth(int width) const {
    return int(std::ceil(geometryFor(width).height));
}

QSize SidebarRowView::sizeHint() const {
    const int w = std::max(width(), GroupEditorView::sidebarWidth - 16);
    return {w, heightForWidth(w)};
}

QRectF SidebarRowView::miniatureRect() const {
    return geometryFor(width()).miniature;
}
QRectF SidebarRowView::badgeRect() const {
    return geometryFor(width()).badge;
}
QRectF SidebarRowView::applyRect() const {
    return geometryFor(width()).apply;
}
std::optional<QRectF> SidebarRowView::liveDotRect() const {
    return geometryFor(width()).dot;
}

QString SidebarRowView::toolTipAt(QPointF point) const {
    const auto g = geometryFor(width());
    if (g.miniature.contains(point) || (row_.keyNumber && g.badge.contains(point)))
        return qtext(row_.keyTooltip);
    if (g.dot && g.dot->adjusted(-2, -2, 2, 2).contains(point))
        return QStringLiteral("Live on this desktop");
    if (row_.applyShown() && g.apply.contains(point)) return qtext(row_.applyTooltip);
    return {};
}

void SidebarRowView::paintEvent(QPaintEvent*) {
    const auto g = geometryFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());

    // Background.
    auto background = GlassShape::roundedRect(all, 8);
    if (row_.selected) {
        p.fillPath(background.path(), verticalGradient(all, white(0.095), white(0.065)));
        strokeInside(p, background, 0.75, verticalGradient(all, white(0.1), white(0.02)));
    } else if (row_.hovered) {
        p.fillPath(background.path(), qcolor(white(0.04)));
    }

    // Miniature and its wheel-key badge.
    MiniLayoutPreview{&group_, kMiniature, row_.selected, false}.paint(p, g.miniature.topLeft(),
                                                                       icons_);
    if (row_.keyNumber) {
        auto circle = GlassShape::ellipseIn(g.badge);
        p.fillPath(circle.path(), row_.selected ? qcolor(GlassTokens::accentBlue)
                                                : QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        strokeInside(p, circle, 1.5, QBrush(qcolor(kSidebarEdge)));
        p.setFont(kitFont(9, QFont::Bold, this));
        p.setPen(row_.selected ? QColor(Qt::white) : qcolor(GlassTokens::textSecondary));
        p.drawText(g.badge, Qt::AlignCenter, QString::number(*row_.keyNumber));
    }

    // Name, live dot and summary.
    p.setFont(kitFont(13, row_.selected ? QFont::DemiBold : QFont::Medium, this));
    p.setPen(row_.selected ? QColor(Qt::white) : qcolor(GlassTokens::textPrimary));
    p.drawText(g.name.adjusted(0, 0, 1, 0), Qt::TextWordWrap, qtext(row_.name));
    if (g.dot) {
        auto dot = GlassShape::ellipseIn(*g.dot);
        drawShadow(p, dot.path(), GlassTokens::accentGreen.withOpacity(0.8), 3, QPointF(0, 0));
        p.fillPath(dot.path(), qcolor(GlassTokens::accentGreen));
    }
    p.setFont(kitFont(11, QFont::Normal, this));
    p.setPen(qcolor(GlassTokens::textSecondary));
    p.drawText(g.summary, Qt::TextWordWrap, qtext(row_.summary));

    // The apply button keeps its place while hidden.
    if (row_.applyShown()) {
        auto circle = GlassShape::ellipseIn(g.apply);
        p.fillPath(circle.path(), qcolor(row_.hovered ? GlassTokens::accentBlue : white(0.12)));
        strokeInside(p, circle, 0.75, QBrush(qcolor(white(row_.hovered ? 0.3 : 0.12))));
        drawSymbol(p, "play.fill", g.apply, 9, Qt::white);
    }
}

void SidebarRowView::enterEvent(QEnterEvent* e) {
    hoverSidebarRow(state_, row_.id, true);
    QWidget::enterEvent(e);
}

void SidebarRowView::leaveEvent(QEvent* e) {
    hoverSidebarRow(state_, row_.id, false);
    QWidget::leaveEvent(e);
}

void SidebarRowView::mousePressEvent(QMouseEvent* e) {
    press_ = Press::none;
    if (e->button() != Qt::LeftButton) return;
    const auto g = geometryFor(width());
    if (row_.applyShown() && g.apply.contains(e->position()))
        press_ = Press::apply;
    else if (g.label.contains(e->position()))
        press_ = Press::main;
}

std::optional<WorkspaceGroup> SidebarRowView::currentGroup() const {
    // The group as stored now, not as it was when the row was painted.
    for (const auto& group : state_.store().groups())
        if (group.id == row_.id) return group;
    return std::nullopt;
}

void SidebarRowView::mouseReleaseEvent(QMouseEvent* e) {
    const Press pressed = std::exchange(press_, Press::none);
    if (e->button() != Qt::LeftButton || pressed == Press::none) return;
    const auto g = geometryFor(width());
    const auto group = currentGroup();
    if (!group) return;
    if (pressed == Press::apply && row_.applyShown() && g.apply.contains(e->position()))
        state_.applyGroup(*group);
    else if (pressed == Press::main && g.label.contains(e->position()))
        state_.selectGroup(*group);
}

bool SidebarRowView::event(QEvent* e) {
    if (showPointToolTip(this, e, [this](QPointF at) { return toolTipAt(at); })) return true;
    return QWidget::event(e);
}

// ---- Root view ----

GroupEditorView::GroupEditorView(VantoryStore& store, EditorTab activeTab,
                                 std::optional<Uuid> selectedGroupID, GroupEditorServices& services,
                                 GroupEditorViewOptions options, QWidget* parent)
    : QWidget(parent),
      state_(std::make_unique<GroupEditorState>(store, activeTab, selectedGroupID)),
      mirror_(std::make_unique<EditorTabMirror>(*state_)), services_(services),
      appearance_(std::make_unique<GroupEditorAppearance>(*state_, services)),
      options_(std::move(options)) {
    setMinimumSize(912, 640);
    // The dark scheme for what Qt draws itself (scroll bars, tooltips).
    QPalette dark = palette();
    dark.setColor(QPalette::Window, qcolor(StudioPalette::windowBackground));
    dark.setColor(QPalette::Base, qcolor(StudioPalette::sidebarBottom));
    dark.setColor(QPalette::Button, qcolor(StudioPalette::sidebarTop));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSidebar());

    pages_ = new QStackedWidget(this);
    workspacesContent_ = options_.workspacesContent ? options_.workspacesContent(*state_, pages_)
                                                    : new QWidget(pages_);
    pages_->addWidget(workspacesContent_);
    triggerPage_ = new QWidget(pages_);
    auto* trigger = new QVBoxLayout(triggerPage_);
    trigger->setContentsMargins(24, 0, 24, 18);
    trigger->setSpacing(0);
    triggerPane_ = new TriggerSettingsPane(store, options_.platform, triggerPage_);
    trigger->addWidget(triggerPane_);
    pages_->addWidget(triggerPage_);
    // The notice about the workspaces file stands above either tab.
    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    saveNotice_ = new SaveNoticeBanner(store, this);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(24, 16, 24, 0);
    noticeRow->addWidget(saveNotice_);
    content->addLayout(noticeRow);
    content->addWidget(pages_, 1);
    layout->addLayout(content, 1);

    QObject::connect(&store, &VantoryStore::changed, this, [this](int property) {
        using P = VantoryStore::Property;
        if (property == int(P::groups) || property == int(P::activeStickyGroupID)) syncRows();
    });
    QObject::connect(state_.get(), &GroupEditorState::changed, this, [this](int field) {
        using F = GroupEditorState::Field;
        if (field == int(F::activeTab)) syncTab();
        if (field == int(F::activeTab) || field == int(F::selectedGroupID) ||
            field == int(F::hoveredSidebarGroupID))
            syncRows();
    });
    syncTab();
    syncRows();
}

GroupEditorView::~GroupEditorView() {
    // The rows and the content read the state: they go before it.
    mirror_.reset();
    delete layout();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

QWidget* GroupEditorView::makeSidebar() {
    auto* sidebar = new SidebarPanel(this);
    sidebar->setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(36);

    auto* header = new PaintedBox(QSizeF(sidebarWidth - 32, 34), paintHeader, sidebar);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->addWidget(header);
    column->addLayout(headerRow);

    tabSwitch_ = new StudioSegmentedControl(
        {QStringLiteral("Workspaces"), QStringLiteral("Trigger")}, 24, {}, sidebar);
    tabSwitch_->onSelect = [this](int i) {
        state_->setActiveTab(i == 0 ? EditorTab::workspaces : EditorTab::settings);
    };
    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(12, 16, 12, 10);
    switchRow->addWidget(tabSwitch_);
    column->addLayout(switchRow);

    auto* scroll = new QScrollArea(sidebar);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    rowsHost_ = new QWidget;
    rowsHost_->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(8, 4, 8, 4);
    rowsLayout_->setSpacing(2);
    rowsLayout_->addStretch(1);
    scroll->setWidget(rowsHost_);
    // The scroll area fills what it holds by default; the sidebar's gradient shows through.
    rowsHost_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    column->addWidget(makeCreationBar(sidebar));
    return sidebar;
}

QWidget* GroupEditorView::makeCreationBar(QWidget* parent) {
    auto* bar = new CreationBar(parent);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(4);

    capture_ = new StudioButton(QStringLiteral("Capture open windows"),
                                {StudioButtonKind::secondary, 30, 13, true}, bar);
    capture_->setLabel(
        {StudioButtonSymbol{"viewfinder", 12, std::nullopt}, std::nullopt, std::nullopt, 7});
    QObject::connect(capture_, &QAbstractButton::clicked, this,
                     [this] { captureOpenWindows(*state_); });
    column->addWidget(capture_);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    newGroup_ =
        new StudioButton(QStringLiteral("New group"), {StudioButtonKind::quiet, 28, 8, true}, bar);
    newGroup_->setLabel(
        {StudioButtonSymbol{"plus", 11, std::nullopt}, std::nullopt, std::nullopt, 6});
    QObject::connect(newGroup_, &QAbstractButton::clicked, this, [this] { createGroup(*state_); });
    row->addWidget(newGroup_, 1);
    row->addWidget(new PaintedBox(
        QSizeF(0.75, 14),
        [](QPainter& p, const QRectF& box) {
            p.fillRect(QRectF(box.topLeft(), QSizeF(0.75, 14)), qcolor(white(0.07)));
        },
        bar));
    aiQuad_ =
        new StudioButton(QStringLiteral("AI Quad"), {StudioButtonKind::quiet, 28, 8, true}, bar);
    aiQuad_->setLabel(
        {StudioButtonSymbol{"terminal", 11, std::nullopt}, std::nullopt, std::nullopt, 6});
    aiQuad_->setToolTip(
        QStringLiteral("Create a 2\u00D72 terminal workspace with 4 pre-configured CLI slots"));
    QObject::connect(aiQuad_, &QAbstractButton::clicked, this,
                     [this] { createAIQuad(*state_, services_); });
    row->addWidget(aiQuad_, 1);
    column->addLayout(row);
    return bar;
}

void GroupEditorView::syncRows() {
    const auto rows = sidebarRows(*state_);
    const auto& groups = state_->store().groups();
    std::map<Uuid, SidebarRowView*> kept;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SidebarRowView* view = nullptr;
        if (auto it = rows_.find(row.id); it != rows_.end()) {
            view = it->second;
            rows_.erase(it);
        } else {
            view = new SidebarRowView(*state_, options_.icons, rowsHost_);
        }
        view->setRow(row, groups[i]);
        // By position, not by search: a search per row is quadratic in the number of groups.
        if (auto* item = rowsLayout_->itemAt(int(i)); !item || item->widget() != view) {
            rowsLayout_->removeWidget(view);
            rowsLayout_->insertWidget(int(i), view);
        }
        view->show();
        // Two groups may share an id only in a damaged file: the first keeps the row.
        kept.emplace(row.id, view);
    }
    for (auto& [id, view] : rows_) {
        rowsLayout_->removeWidget(view);
        view->deleteLater();
        view->hide();
    }
    rows_ = std::move(kept);
}

void GroupEditorView::syncTab() {
    const bool workspaces = state_->activeTab() == EditorTab::workspaces;
    tabSwitch_->setSelection(workspaces ? 0 : 1);
    pages_->setCurrentWidget(workspaces ? workspacesContent_ : triggerPage_);
}

SidebarRowView* GroupEditorView::row(const Uuid& id) const {
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second;
}

std::vector<SidebarRowView*> GroupEditorView::rowsInOrder() const {
    std::vector<SidebarRowView*> out;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* view = dynamic_cast<SidebarRowView*>(rowsLayout_->itemAt(i)->widget()))
            out.push_back(view);
    return out;
}

QWidget* GroupEditorView::currentPage() const {
    return pages_->currentWidget();
}

void GroupEditorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintStudioCanvasBackground(p, QRectF(rect()));
}

void GroupEditorView::showEvent(QShowEvent* e) {
    // Each time the Studio appears (not when the desktop restores a minimised window).
    if (!e->spontaneous()) appearance_->prepareOnAppear();
    QWidget::showEvent(e);
}

StudioWindow::ContentFactory studioContent(VantoryStore& store, GroupEditorServices& services,
                                           GroupEditorViewOptions options) {
    return [&store, &services, options = std::move(options)](QWidget* parent) -> QWidget* {
        return new GroupEditorView(store, store.selectedEditorTab(), std::nullopt, services,
                                   options, parent);
    };
}

} // namespace vantory
