#include "ui/GroupEditorView.h"

#include "ui/GlassStyle.h"
#include "ui/SaveNoticeBanner.h"
#include "ui/SidebarList.h"
#include "ui/StudioControls.h"
#include "ui/StudioViewParts.h"
#include "ui/Symbols.h"
#include "ui/TriggerSettingsPane.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QFontMetricsF>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace vantory {

namespace {


// The sidebar's surface: a vertical gradient and a pair of hairlines along its trailing edge.
class SidebarPanel final : public QWidget {
public:
    explicit SidebarPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF r(rect());
        fillInBands(p, r,
                    verticalGradient(r, StudioPalette::sidebarTop, StudioPalette::sidebarBottom));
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
    // Its canvas covers it: the window's own background under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    sidebar_ = new SidebarPanel(this);
    sidebar_->setFixedWidth(sidebarWidth);
    layout->addWidget(sidebar_);
    // The notice about the workspaces file stands above either tab.
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    pages_ = new QStackedWidget(this);
    content_->addWidget(pages_, 1);
    layout->addLayout(content_, 1);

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

    // The open tab's page comes before the other one.
    const bool workspacesFirst = state_->activeTab() == EditorTab::workspaces;
    std::vector<std::function<void()>> steps{
        [this] { fillSidebar(); },
        [this, workspacesFirst] { workspacesFirst ? makeWorkspacesPage() : makeTriggerPage(); },
        [this, workspacesFirst] { workspacesFirst ? makeTriggerPage() : makeWorkspacesPage(); },
    };
    if (!options_.stagedBuild) {
        for (const auto& step : steps)
            step();
        return;
    }
    // Each part on a turn of its own, once the window has painted its empty frame, so no turn
    // takes longer than a frame (see paintEvent). The parts stay off the screen until their
    // paint has been rehearsed offscreen over short turns: a part's first paint loads font
    // engines, blurs shadows and draws icons, and all of it in the window's first full frame
    // would hold the loop for several frames.
    steps.insert(steps.begin(), [this] { setUpdatesEnabled(false); });
    steps.push_back([this] {
        rehearsePaint(*options_.stagedBuild, QPointer<GroupEditorView>(this),
                      std::make_shared<Rehearsal>());
    });
    stagedSteps_ = std::move(steps);
}

struct GroupEditorView::Rehearsal {
    std::vector<QPointer<QWidget>> parts;
    std::size_t next = 0;
    bool listed = false;
    QImage scratch;
    ShadowPrefetch shadows;
};

void GroupEditorView::rehearsePaint(Scheduler& scheduler, QPointer<GroupEditorView> view,
                                    std::shared_ptr<Rehearsal> rehearsal) {
    scheduler.idle([&scheduler, view, rehearsal] {
        if (!view) return;
        Rehearsal& r = *rehearsal;
        const double ratio = view->devicePixelRatioF();
        if (!r.listed) {
            // What the first frame will paint: the parts shown, each painted without its
            // children, so the work splits finely.
            for (QWidget* part : view->findChildren<QWidget*>())
                if (part->isVisibleTo(view)) r.parts.emplace_back(part);
            r.listed = true;
            // One scratch image for all of them, made and its pages touched in the background:
            // each first touch of a page is a fault, together longer than a frame.
            scheduler.background([&scheduler, view, rehearsal, pixels = view->size() * ratio,
                                  ratio]() -> std::function<void()> {
                QImage scratch(pixels, QImage::Format_ARGB32_Premultiplied);
                scratch.setDevicePixelRatio(ratio);
                scratch.fill(Qt::transparent);
                return [&scheduler, view, rehearsal, scratch = std::move(scratch)]() mutable {
                    rehearsal->scratch = std::move(scratch);
                    rehearsePaint(scheduler, view, rehearsal);
                };
            });
            return;
        }
        // A few milliseconds of parts per turn.
        QElapsedTimer turn;
        turn.start();
        while (r.next < r.parts.size() && turn.elapsed() < 4) {
            QWidget* part = r.parts[r.next++];
            if (!part || !part->isVisibleTo(view)) continue;
            // Only what shows of it: a long list paints the rows in view, not all of them.
            const QRegion shown = part->visibleRegion();
            if (shown.isEmpty()) continue;
            if (r.scratch.size() != view->size() * ratio) {
                r.scratch = QImage(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                r.scratch.setDevicePixelRatio(ratio);
            }
            // Its shadows are blurred in the background rather than here.
            r.shadows.collect([&] {
                part->render(&r.scratch, QPoint(), shown, QWidget::DrawWindowBackground);
            });
        }
        if (r.next < r.parts.size()) {
            rehearsePaint(scheduler, view, rehearsal);
            return;
        }
        r.scratch = QImage();
        r.shadows.blur(scheduler, [view] {
            if (view) view->setUpdatesEnabled(true);
        });
    });
}

void GroupEditorView::runSteps(Scheduler& scheduler, QPointer<GroupEditorView> view,
                               std::vector<std::function<void()>> steps, std::size_t next) {
    if (next >= steps.size()) return;
    // Idle work rather than a posted call: while posted calls keep coming Qt holds its timers
    // back, so a chain of them would hold the loop as one long turn.
    scheduler.idle([&scheduler, view, steps = std::move(steps), next]() mutable {
        if (!view) return;
        steps[next]();
        runSteps(scheduler, view, std::move(steps), next + 1);
    });
}

bool GroupEditorView::isBuilt() const {
    return list_ && workspacesContent_ && triggerPane_;
}

void GroupEditorView::fillSidebar() {
    makeSidebar(sidebar_);
    saveNotice_ = new SaveNoticeBanner(state_->store(), this);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(24, 16, 24, 0);
    noticeRow->addWidget(saveNotice_);
    content_->insertLayout(0, noticeRow);
    syncTab();
    syncRows();
}

void GroupEditorView::makeWorkspacesPage() {
    workspacesContent_ = options_.workspacesContent ? options_.workspacesContent(*state_, pages_)
                                                    : new QWidget(pages_);
    pages_->insertWidget(0, workspacesContent_);
    syncTab();
}

void GroupEditorView::makeTriggerPage() {
    triggerPage_ = new QWidget(pages_);
    auto* trigger = new QVBoxLayout(triggerPage_);
    trigger->setContentsMargins(24, 0, 24, 18);
    trigger->setSpacing(0);
    triggerPane_ = new TriggerSettingsPane(state_->store(), options_.platform, triggerPage_);
    trigger->addWidget(triggerPane_);
    pages_->addWidget(triggerPage_);
    syncTab();
}

GroupEditorView::~GroupEditorView() {
    // The rows and the content read the state: they go before it.
    mirror_.reset();
    delete layout();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void GroupEditorView::makeSidebar(QWidget* sidebar) {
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

    list_ = new SidebarList(*state_, options_.icons, sidebar);
    column->addWidget(list_, 1);

    column->addWidget(makeCreationBar(sidebar));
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
    if (list_) list_->sync();
}

void GroupEditorView::syncTab() {
    const bool workspaces = state_->activeTab() == EditorTab::workspaces;
    if (tabSwitch_) tabSwitch_->setSelection(workspaces ? 0 : 1);
    if (QWidget* page = workspaces ? workspacesContent_ : triggerPage_)
        pages_->setCurrentWidget(page);
}

QWidget* GroupEditorView::currentPage() const {
    return pages_->currentWidget();
}

void GroupEditorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintStudioCanvasBackground(p, QRectF(rect()));
    if (!stagedSteps_.empty())
        runSteps(*options_.stagedBuild, QPointer<GroupEditorView>(this),
                 std::exchange(stagedSteps_, {}), 0);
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
