// The Studio's root view rendered offscreen: the sidebar rows with their badges, live dot, hover
// and apply buttons; the creation bar; the tab switch and its mirror; the Trigger tab with the
// permission card in each state. Renders are saved under renders/ for a reviewer.

#include "ui/GroupEditorView.h"

#include "app/TriggerSettingsModel.h"
#include "tests/app/StudioEditorTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppIconCache.h"
#include "ui/PermissionStatusCard.h"
#include "ui/SidebarList.h"
#include "ui/StudioControls.h"
#include "ui/TriggerSettingsPane.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <functional>

#include <gtest/gtest.h>

namespace vantory {
namespace {

namespace ts = triggersettings;

class StudioViewTest : public ::testing::Test, public testing::StudioStoreFixture {
protected:
    void SetUp() override {
        testing::ensureApplication();
        CurveAnimation::setEnabled(false);
        services.homeDirectory = root;
    }

    std::unique_ptr<GroupEditorView> makeView(EditorTab tab, std::optional<Uuid> id = {},
                                              WorkspacesContentFactory content = {}) {
        GroupEditorViewOptions options;
        options.workspacesContent = std::move(content);
        options.icons = [](const std::string&) { return AppIconCache::genericApplicationIcon(); };
        auto view = std::make_unique<GroupEditorView>(*store, tab, id, services, options);
        view->resize(932, 660);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    static QImage grab(QWidget& w) {
        QCoreApplication::processEvents();
        return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static QPoint centreIn(QWidget& view, QWidget& child, QPointF local) {
        return child.mapTo(&view, local.toPoint());
    }
    static void click(QWidget& target, QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, target.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &release);
    }
    static void clickButton(QAbstractButton& b) { click(b, QRectF(b.rect()).center()); }

    GroupEditorServices services;
};

double brightness(QColor c) {
    return (c.redF() + c.greenF() + c.blueF()) / 3;
}

TEST_F(StudioViewTest, SevenGroupsWithOneSelectedOneHoveredOneLive) {
    auto groups = setGroups({"Deep Work", "Review", "Meeting", "Research", "Writing", "Design",
                             "A workspace with a name far longer than the row"});
    store->setActiveStickyGroupID(groups[2].id);
    auto view = makeView(EditorTab::workspaces, groups[1].id);
    view->state().setHoveredSidebarGroupID(groups[3].id);
    const QImage image = grab(*view);
    testing::saveRender(image, "studio-workspaces-seven");
    ASSERT_EQ(image.size(), QSize(932, 660));

    SidebarList& list = *view->sidebarList();
    ASSERT_EQ(list.count(), 7);
    const auto at = [&](QPointF p) { return image.pixelColor(centreIn(*view, *list.viewport(), p)); };
    const auto geometry = [&](int i) { return list.rowGeometry(i); };
    const auto tip = [&](QPointF p) { return list.toolTipAt(p).toStdString(); };
    // Row backgrounds: selected lighter than hovered lighter than plain.
    const auto blank = [&](int i) { return list.rowRect(i).topRight() + QPointF(-40, 4); };
    EXPECT_GT(brightness(at(blank(1))), brightness(at(blank(3))) + 0.01);
    EXPECT_GT(brightness(at(blank(3))), brightness(at(blank(0))) + 0.005);
    // Badges 1 to 5: blue on the selected row, grey elsewhere; none on rows 6 and 7.
    const QColor selectedBadge = at(geometry(1).badge.center() + QPointF(3, 0));
    EXPECT_GT(selectedBadge.blueF(), 0.8);
    EXPECT_LT(selectedBadge.redF(), 0.3);
    for (int i : {0, 2, 3, 4}) {
        const QColor grey = at(geometry(i).badge.center() + QPointF(3, 0));
        EXPECT_NEAR(grey.redF(), grey.blueF(), 0.05) << i;
    }
    for (int i : {5, 6}) {
        EXPECT_FALSE(list.rowAt(i).keyNumber);
        EXPECT_EQ(tip(geometry(i).miniature.center()),
                  "Not on the wheel (first five groups only)");
    }
    EXPECT_EQ(tip(geometry(2).miniature.center()), "Wheel key 3");
    // The live dot glows green beside the live row's name only.
    ASSERT_TRUE(geometry(2).dot);
    EXPECT_FALSE(geometry(1).dot);
    const QColor dot = at(geometry(2).dot->center());
    EXPECT_GT(dot.greenF(), 0.6);
    EXPECT_EQ(tip(geometry(2).dot->center()), "Live on this desktop");
    // The apply button: blue on the hovered row, faint on the selected, absent elsewhere.
    const QColor hoveredApply = at(geometry(3).apply.center() + QPointF(-6, -6));
    EXPECT_GT(hoveredApply.blueF(), 0.8);
    const QColor selectedApply = at(geometry(1).apply.center() + QPointF(-6, -6));
    EXPECT_LT(selectedApply.blueF(), 0.5);
    EXPECT_GT(brightness(selectedApply), brightness(at(geometry(0).apply.center())) + 0.03);
    EXPECT_EQ(tip(geometry(3).apply.center()), "Apply Research now");
    EXPECT_EQ(tip(geometry(0).apply.center()), "");
    // A long name wraps: its row is taller than the others.
    EXPECT_GT(list.rowRect(6).height(), list.rowRect(5).height() + 10);
    // The rows follow the store: a deleted group's row goes, the others move up in order.
    store->deleteGroup(groups[0].id);
    QCoreApplication::processEvents();
    ASSERT_EQ(list.count(), 6);
    EXPECT_EQ(list.rowAt(0).id, groups[1].id);
    EXPECT_EQ(list.indexOf(groups[3].id), 2);
    EXPECT_EQ(list.rowAt(2).keyNumber, 3);
    store->setActiveStickyGroupID(std::nullopt);
    EXPECT_FALSE(list.rowGeometry(*list.indexOf(groups[2].id)).dot);
}

// Records the region of each paint of a widget.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget& w) { w.installEventFilter(this); }
    QRegion take() { return std::exchange(painted_, {}); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted_ += static_cast<QPaintEvent*>(e)->region();
        return false;
    }

private:
    QRegion painted_;
};

TEST_F(StudioViewTest, AChangeRepaintsOnlyTheRowsItChanged) {
    auto groups = setGroups({"Deep Work", "Review", "Meeting", "Research", "Writing"});
    auto view = makeView(EditorTab::workspaces, groups[1].id);
    SidebarList& list = *view->sidebarList();
    QWidget& viewport = *list.viewport();
    grab(*view);
    PaintRegions regions(viewport);
    const auto row = [&](int i) { return QRegion(list.rowRect(i).toAlignedRect()); };
    const auto renamed = [&](const Uuid& id, const std::string& name) {
        WorkspaceGroup g = store->groups()[std::size_t(*list.indexOf(id))];
        g.name = name;
        store->upsertGroup(g);
        QCoreApplication::processEvents();
        return regions.take();
    };

    // A keystroke in the selected group's name: its row alone.
    EXPECT_EQ(renamed(groups[1].id, "Reviews"), row(1));
    // The pointer moves from one row to another: those two.
    view->state().setHoveredSidebarGroupID(groups[3].id);
    QCoreApplication::processEvents();
    EXPECT_EQ(regions.take(), row(3));
    view->state().setHoveredSidebarGroupID(groups[4].id);
    QCoreApplication::processEvents();
    EXPECT_EQ(regions.take(), row(3) + row(4));
    // Another group selected: the rows that lose and gain the selection.
    view->state().selectGroup(store->groups()[2]);
    QCoreApplication::processEvents();
    EXPECT_EQ(regions.take(), row(1) + row(2));
    // A name that now takes two lines moves the rows under it: all of them.
    EXPECT_EQ(renamed(groups[2].id, "A workspace with a name far longer than the row"),
              QRegion(viewport.rect()));
    // A group gone: all of them.
    store->deleteGroup(groups[0].id);
    QCoreApplication::processEvents();
    EXPECT_EQ(regions.take(), QRegion(viewport.rect()));
    // Nothing that shows changed: nothing.
    store->upsertGroup(store->groups()[0]);
    QCoreApplication::processEvents();
    EXPECT_TRUE(regions.take().isEmpty());
}

TEST_F(StudioViewTest, RowShapesLookTheSameAtEveryRatio) {
    // Copied from images made once; at 1.5 a row may start half-way into a device pixel.
    auto groups = setGroups({"Deep Work", "Review", "Meeting", "Research", "Writing"});
    auto view = makeView(EditorTab::workspaces, groups[1].id);
    view->state().setHoveredSidebarGroupID(groups[3].id);
    QCoreApplication::processEvents();
    SidebarList& list = *view->sidebarList();
    const auto probes = [&](double ratio) {
        QImage image(view->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        view->render(&image);
        const QString name = QStringLiteral("studio-row-backgrounds@%1x").arg(ratio);
        testing::saveRender(image, name.toStdString());
        std::vector<double> out;
        const QPointF origin(list.viewport()->mapTo(view.get(), QPoint(0, 0)));
        for (int i : {0, 1, 3}) {
            // A blank spot of the background, and the apply button beside the play symbol.
            const QPointF blank = list.rowRect(i).topRight() + QPointF(-40, 4);
            const QPointF apply = list.rowGeometry(i).apply.center() + QPointF(-6, -6);
            for (QPointF spot : {blank, apply})
                out.push_back(brightness(image.pixelColor(((origin + spot) * ratio).toPoint())));
        }
        return out;
    };
    const auto one = probes(1);
    EXPECT_GT(one[2], one[4] + 0.01);  // selected lighter than hovered
    EXPECT_GT(one[4], one[0] + 0.005); // hovered lighter than plain
    EXPECT_GT(one[3], one[1] + 0.03);  // a faint button on the selected row, none on a plain one
    EXPECT_GT(one[5], one[3] + 0.1);   // a blue one on the hovered row
    for (double ratio : {2.0, 1.5}) {
        const auto other = probes(ratio);
        for (std::size_t k = 0; k < one.size(); ++k)
            EXPECT_NEAR(other[k], one[k], 0.005) << ratio << " row probe " << k;
    }
}

TEST_F(StudioViewTest, AStagedBuildMakesItsPartsOnlyOnceTheEmptyFrameHasPainted) {
    GroupEditorViewOptions options;
    options.stagedBuild = &scheduler;
    GroupEditorView view(*store, EditorTab::workspaces, std::nullopt, services, options);
    view.resize(932, 660);
    // Before its first frame the view makes nothing, however long the loop runs.
    scheduler.runUntilIdle();
    EXPECT_FALSE(view.isBuilt());
    EXPECT_EQ(view.findChild<SidebarList*>(), nullptr);
    // The first frame is the empty window; the parts follow on turns of their own.
    view.grab();
    EXPECT_FALSE(view.isBuilt());
    // A probe on every turn: no part reaches the screen before all are made and their first
    // paint rehearsed offscreen.
    bool shownHalfMade = false;
    std::function<void()> probe = [&] {
        if (view.updatesEnabled() && !view.isBuilt()) shownHalfMade = true;
        if (!view.isBuilt() || !view.updatesEnabled()) scheduler.after(Seconds(0), probe);
    };
    scheduler.after(Seconds(0), probe);
    scheduler.runUntilIdle();
    EXPECT_TRUE(view.isBuilt());
    EXPECT_NE(view.findChild<SidebarList*>(), nullptr);
    EXPECT_FALSE(shownHalfMade);
    EXPECT_TRUE(view.updatesEnabled());
    // Built in steps or at once, the Studio looks the same.
    GroupEditorView atOnce(*store, EditorTab::workspaces, std::nullopt, services, {});
    atOnce.resize(932, 660);
    for (double ratio : {1.0, 2.0}) {
        const auto render = [ratio](QWidget& w) {
            QImage image(w.size() * ratio, QImage::Format_ARGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            w.render(&image);
            return image;
        };
        const QImage staged = render(view);
        testing::saveRender(staged, ratio == 1 ? "studio-staged" : "studio-staged@2x");
        EXPECT_EQ(staged, render(atOnce)) << ratio;
    }
}

// A name wraps onto as many lines as it needs, never cut, and its row grows with it; the rows
// below move down by as much.
TEST_F(StudioViewTest, ALongNameWrapsOntoEveryLineItNeeds) {
    const std::string fiveLines = "Quarterly planning with the design, research and platform "
                                  "teams and everyone who joins";
    auto groups = setGroups({"Deep Work", fiveLines, "Review"});
    auto view = makeView(EditorTab::workspaces, groups[1].id);
    const SidebarList& list = *view->sidebarList();
    ASSERT_EQ(list.count(), 3);
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image(view->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        view->render(&image);
        testing::saveRender(image,
                            ratio == 1 ? "studio-five-line-name" : "studio-five-line-name@2x");

        const SidebarRowGeometry g = list.rowGeometry(1);
        ASSERT_EQ(g.nameLines.size(), 5);
        // Every word shown, none cut or ellipsised.
        EXPECT_EQ(g.nameLines.join(' ').toStdString(), fiveLines);
        const double lineHeight = g.name.height() / 5;
        // Taller than a one-line row by the four extra lines, and the next row starts below it.
        EXPECT_NEAR(list.rowRect(1).height() - list.rowRect(0).height(), 4 * lineHeight,
                    lineHeight);
        EXPECT_GE(list.rowRect(2).top(), list.rowRect(1).bottom());
        EXPECT_TRUE(list.rowRect(1).contains(g.summary));
        // Text is painted on the fifth line, inside the selected row's background.
        const QPoint origin = list.viewport()->mapTo(view.get(), QPoint(0, 0));
        const QRectF lastLine(g.name.left(), g.name.bottom() - lineHeight, g.name.width(),
                              lineHeight);
        int bright = 0;
        for (int y = int(lastLine.top() * ratio); y < int(lastLine.bottom() * ratio); ++y)
            for (int x = int(lastLine.left() * ratio); x < int(lastLine.right() * ratio); ++x)
                if (image.pixelColor(QPoint(x, y) + origin * ratio).lightnessF() > 0.7) ++bright;
        EXPECT_GT(bright, 10);
    }
}

TEST_F(StudioViewTest, AListOfTwentyThousandGroupsHitsAndShowsRowsByIndex) {
    // Every seventh name takes two lines, so rows differ in height.
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
        names.push_back(i % 7 == 3 ? "Group " + std::to_string(i) + " with a name far longer than the row"
                                   : "Group " + std::to_string(i));
    const auto groups = setGroups(names);
    auto view = makeView(EditorTab::workspaces, groups[0].id);
    SidebarList& list = *view->sidebarList();
    QScrollBar& bar = *list.verticalScrollBar();
    const int viewHeight = list.viewport()->height();
    ASSERT_EQ(list.count(), 20000);

    // The rows in view fill it from the top, one under the other.
    const auto checkView = [&](const char* where) {
        const auto [first, last] = list.visibleRange();
        ASSERT_LT(first, last) << where;
        EXPECT_LE(list.rowRect(first).top(), SidebarList::endMargin) << where;
        EXPECT_GT(list.rowRect(first).bottom(), 0) << where;
        EXPECT_TRUE(last == list.count() || list.rowRect(last - 1).bottom() >= viewHeight) << where;
        for (int i = first; i + 1 < last; ++i) {
            EXPECT_EQ(list.rowRect(i + 1).top(), list.rowRect(i).bottom() + SidebarList::spacing)
                << where << " " << i;
            EXPECT_EQ(list.hitTest(list.rowRect(i).center()).index, i) << where << " " << i;
            // The gap under a row belongs to no row.
            EXPECT_EQ(list.hitTest(QPointF(100, list.rowRect(i).bottom() + 1)).index, -1) << where;
        }
    };
    checkView("top");
    EXPECT_EQ(list.visibleRange().first, 0);
    EXPECT_GT(list.rowRect(3).height(), list.rowRect(2).height() + 10);

    struct Case {
        const char* name;
        int row;
        QPointF offset; // from the row's top-left corner
        int index;
        SidebarRowPart part;
    };
    const double applyX = list.rowRect(0).width() - 8 - 11;
    const Case cases[] = {
        {"the miniature", 0, {20, 20}, 0, SidebarRowPart::miniature},
        {"the badge of the fifth", 4, {55, 30}, 4, SidebarRowPart::badge},
        {"no badge after the fifth", 5, {55, 30}, 5, SidebarRowPart::label},
        {"the name", 1, {100, 12}, 1, SidebarRowPart::label},
        {"the apply button of the selected", 0, {applyX, 23}, 0, SidebarRowPart::apply},
        {"a hidden apply button", 2, {applyX, 23}, 2, SidebarRowPart::none},
        {"the side margin", 1, {-3, 12}, -1, SidebarRowPart::none},
        {"the edge past the row", 1, {list.rowRect(1).width() + 2, 12}, -1, SidebarRowPart::none},
    };
    for (const auto& c : cases) {
        const QPointF point = list.rowRect(c.row).topLeft() + c.offset;
        const auto hit = list.hitTest(point);
        EXPECT_EQ(hit.index, c.index) << c.name;
        if (hit.index >= 0) {
            EXPECT_EQ(sidebarRowPart(list.rowAt(hit.index), list.rowGeometry(hit.index), point),
                      c.part)
                << c.name;
        }
    }

    // Anywhere in the list, and at its end, whose last row ends the content.
    bar.setValue(bar.maximum() / 2);
    checkView("middle");
    EXPECT_GT(list.visibleRange().first, 5000);
    bar.setValue(bar.maximum());
    checkView("end");
    EXPECT_EQ(list.visibleRange().second, list.count());
    EXPECT_EQ(list.rowRect(list.count() - 1).bottom() + SidebarList::endMargin, viewHeight);
    EXPECT_EQ(list.rowAt(list.count() - 1).name, "Group 19999");
    // A click there selects that group.
    click(*list.viewport(), list.rowGeometry(list.count() - 1).name.center());
    EXPECT_EQ(view->state().selectedGroupID(), groups.back().id);
    for (double ratio : {1.0, 2.0}) {
        QImage image(view->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        view->render(&image);
        testing::saveRender(image, ratio == 1 ? "studio-list-end" : "studio-list-end@2x");
    }
}

TEST_F(StudioViewTest, RowButtonsSelectAndApplyOnlyWhereShown) {
    auto groups = setGroups({"A", "B", "C"});
    std::vector<std::string> applied;
    store->onExecuteSlice = [&](const WheelSlicePayload& p) { applied.push_back(p.group()->name); };
    auto view = makeView(EditorTab::settings, groups[0].id);
    view->state().setSelectedSlotIndex(2);
    SidebarList& list = *view->sidebarList();
    QWidget& rows = *list.viewport();
    // On the Trigger tab no row looks selected; a hidden apply button takes no click.
    EXPECT_FALSE(list.rowAt(2).selected);
    click(rows, list.rowGeometry(2).apply.center());
    EXPECT_TRUE(applied.empty());
    // Hovered, it applies (the group as stored now).
    view->state().setHoveredSidebarGroupID(groups[2].id);
    click(rows, list.rowGeometry(2).apply.center());
    EXPECT_EQ(applied, std::vector<std::string>{"C"});
    EXPECT_EQ(view->state().activeTab(), EditorTab::settings);
    // The main button selects the group, slot 0, the Workspaces tab.
    click(rows, list.rowGeometry(2).miniature.center());
    EXPECT_EQ(view->state().selectedGroupID(), groups[2].id);
    EXPECT_EQ(view->state().selectedSlotIndex(), 0);
    EXPECT_EQ(view->state().activeTab(), EditorTab::workspaces);
    EXPECT_EQ(store->selectedEditorTab(), EditorTab::workspaces);
    EXPECT_EQ(view->currentPage(), view->workspacesContent());
}

// The list takes Up, Down, Home and End as every list does: the selection moves, stops at the
// ends, and the row it lands on is scrolled into view; from the Trigger tab the keys start at the
// first row. A key on the row already selected keeps its slot.
TEST_F(StudioViewTest, TheSidebarsArrowKeysMoveTheSelection) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("Workspace " + std::to_string(i + 1));
    auto groups = setGroups(names);
    auto view = makeView(EditorTab::workspaces, groups[2].id);
    SidebarList& list = *view->sidebarList();
    ASSERT_GT(list.verticalScrollBar()->maximum(), 0);
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&list, &e);
        return e.isAccepted();
    };
    const auto selected = [&] {
        for (int i = 0; i < list.count(); ++i)
            if (list.rowAt(i).selected) return i;
        return -1;
    };
    const auto inView = [&](int i) {
        return QRectF(list.viewport()->rect()).contains(list.rowRect(i));
    };
    struct Step {
        Qt::Key key;
        int selected;
    };
    for (const Step& step : {Step{Qt::Key_Down, 3}, Step{Qt::Key_Up, 2}, Step{Qt::Key_Home, 0},
                             Step{Qt::Key_Up, 0}, Step{Qt::Key_End, 29}, Step{Qt::Key_Down, 29},
                             Step{Qt::Key_Up, 28}, Step{Qt::Key_Home, 0}}) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        view->state().setSelectedSlotIndex(1);
        const int before = selected();
        EXPECT_TRUE(press(step.key));
        EXPECT_EQ(selected(), step.selected);
        EXPECT_EQ(view->state().selectedGroupID(), groups[std::size_t(step.selected)].id);
        EXPECT_TRUE(inView(step.selected));
        // Selecting a row starts at its first slot; staying on one keeps the slot.
        EXPECT_EQ(view->state().selectedSlotIndex(), before == step.selected ? 1 : 0);
    }
    // With a modifier the keys leave the selection alone.
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(selected(), 0);

    // From the Trigger tab: Down and Up start at the first row, End at the last; each switches to
    // the Workspaces tab.
    for (const Step& step : {Step{Qt::Key_Down, 0}, Step{Qt::Key_Up, 0}, Step{Qt::Key_End, 29}}) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        view->state().selectGroup(groups[10]);
        view->state().setActiveTab(EditorTab::settings);
        EXPECT_EQ(selected(), -1);
        EXPECT_TRUE(press(step.key));
        EXPECT_EQ(view->state().activeTab(), EditorTab::workspaces);
        EXPECT_EQ(selected(), step.selected);
        EXPECT_TRUE(inView(step.selected));
    }
}

TEST_F(StudioViewTest, TabSwitchAndStoreRequestsMirrorEachOther) {
    setGroups({"A"});
    int made = 0;
    auto view = makeView(EditorTab::workspaces, {}, [&](GroupEditorState&, QWidget* parent) {
        ++made;
        return new QLabel(QStringLiteral("detail"), parent);
    });
    EXPECT_EQ(made, 1);
    auto* tabs = view->tabSwitch();
    click(*tabs, tabs->segmentRect(1).center());
    EXPECT_EQ(store->selectedEditorTab(), EditorTab::settings);
    EXPECT_EQ(view->currentPage()->findChild<TriggerSettingsPane*>(), view->triggerPane());
    store->setSelectedEditorTab(EditorTab::workspaces);
    EXPECT_EQ(view->state().activeTab(), EditorTab::workspaces);
    EXPECT_EQ(view->currentPage(), view->workspacesContent());
    EXPECT_EQ(tabs->selection(), 0);
    EXPECT_EQ(made, 1);
}

TEST_F(StudioViewTest, CreationBarAddsAndSelectsGroups) {
    setGroups({});
    auto view = makeView(EditorTab::settings);
    EXPECT_EQ(view->sidebarList()->count(), 0);
    testing::saveRender(grab(*view), "studio-workspaces-empty-trigger");
    clickButton(*view->newGroupButton());
    ASSERT_EQ(store->groups().size(), 1u);
    EXPECT_EQ(store->groups()[0].name, "Workspace 1");
    EXPECT_EQ(view->state().activeTab(), EditorTab::workspaces);
    clickButton(*view->aiQuadButton());
    ASSERT_EQ(store->groups().size(), 2u);
    EXPECT_EQ(store->groups()[1].name, "AI Quad");
    EXPECT_EQ(store->groups()[1].slots[0].workingDirectory, "~");
    ASSERT_EQ(view->sidebarList()->count(), 2);
    EXPECT_TRUE(view->sidebarList()->rowAt(1).selected);
    EXPECT_EQ(view->aiQuadButton()->toolTip(),
              "Create a 2\u00D72 terminal workspace with 4 pre-configured CLI slots");
    // Capture with no request set does nothing.
    clickButton(*view->captureButton());
    EXPECT_EQ(store->groups().size(), 2u);
    testing::saveRender(grab(*view), "studio-creation-bar");
}

TEST_F(StudioViewTest, TriggerTabInEachCardState) {
    setGroups({"A", "B"});
    int grants = 0, settings = 0, relaunches = 0;
    std::vector<TriggerMode> modeChanges;
    store->onRequestAccessibility = [&] { ++grants; };
    store->onOpenAccessibilitySettings = [&] { ++settings; };
    store->onRelaunchApp = [&] { ++relaunches; };
    store->onTriggerModeChanged = [&](TriggerMode m) { modeChanges.push_back(m); };
    auto view = makeView(EditorTab::settings);
    auto* pane = view->triggerPane();
    auto* card = pane->permissionCard();

    struct Case {
        const char* name;
        bool granted, tap;
        PermissionCardKind kind;
        std::vector<QString> buttons;
        bool wayland = false;
    };
    const Case cases[] = {
        {"studio-trigger-active", true, true, PermissionCardKind::active, {"Choose Trigger"}},
        {"studio-trigger-relaunch",
         true,
         false,
         PermissionCardKind::relaunchNeeded,
         {"Choose Trigger", "Relaunch Pivora"}},
        // Whatever the flags: nothing in the card can change the session, so no button.
        {"studio-trigger-wayland", true, true, PermissionCardKind::x11SessionNeeded, {}, true},
        {"studio-trigger-wayland-relaunch",
         true,
         false,
         PermissionCardKind::x11SessionNeeded,
         {},
         true},
        // Never on this desktop (trust is always granted), but the card still draws it.
        {"studio-trigger-access",
         false,
         false,
         PermissionCardKind::accessNeeded,
         {"Choose Trigger", "Grant Accessibility"}},
    };
    for (const auto& c : cases) {
        store->setAccessibilityGranted(c.granted);
        store->setEventTapActive(c.tap);
        store->setWaylandSession(c.wayland);
        const QImage image = grab(*view);
        testing::saveRender(image, c.name);
        EXPECT_EQ(card->state().kind, c.kind) << c.name;
        EXPECT_EQ(card->findChildren<StudioButton*>().size(), qsizetype(c.buttons.size()))
            << c.name;
        for (const auto& label : c.buttons)
            EXPECT_TRUE(card->button(label)) << c.name << " " << label.toStdString();
        EXPECT_FALSE(card->button(QStringLiteral("Open Settings"))) << c.name;
        // The card alone at ratio 2: the same layout, every line whole.
        {
            QImage sharp(card->size() * 2, QImage::Format_ARGB32_Premultiplied);
            sharp.setDevicePixelRatio(2);
            sharp.fill(Qt::transparent);
            card->render(&sharp, {}, {}, QWidget::DrawChildren);
            testing::saveRender(sharp, std::string(c.name) + "-card@2x");
        }
        // The card's wash: orange when a relaunch or another session is needed, blue when
        // access is.
        const QColor wash =
            image.pixelColor(card->mapTo(view.get(), QPoint(card->width() - 30, 6)));
        if (c.kind == PermissionCardKind::relaunchNeeded ||
            c.kind == PermissionCardKind::x11SessionNeeded) {
            EXPECT_GT(wash.redF(), wash.blueF() + 0.02);
        }
        if (c.kind == PermissionCardKind::accessNeeded) {
            EXPECT_GT(wash.blueF(), wash.redF() + 0.02);
        }
        // Everything fits the window.
        EXPECT_LE(pane->mapTo(view.get(), QPoint(0, pane->sizeHint().height())).y(), 660) << c.name;
    }
    clickButton(*card->button(QStringLiteral("Grant Accessibility")));
    EXPECT_EQ(grants, 1);
    EXPECT_EQ(card->state().kind, PermissionCardKind::accessNeeded);
    store->setAccessibilityGranted(true);
    clickButton(*card->button(QStringLiteral("Relaunch Pivora")));
    EXPECT_EQ(relaunches, 1);
    // The settings button leads to the trigger picker here, not to another system's settings.
    clickButton(*card->button(QStringLiteral("Choose Trigger")));
    EXPECT_EQ(settings, 0);
    EXPECT_TRUE(pane->triggerPickerHighlighted());
    testing::saveRender(grab(*view), "studio-trigger-choose");

    // The current trigger chosen again is still written, persisted and announced.
    auto* picker = pane->triggerPicker();
    EXPECT_EQ(picker->selection(), int(TriggerMode::optionTab));
    click(*picker, picker->segmentRect(0).center());
    EXPECT_EQ(modeChanges, std::vector<TriggerMode>{TriggerMode::optionTab});
    EXPECT_EQ(desktop.value("triggerMode"), SettingValue(std::string("optionTab")));
    EXPECT_FALSE(pane->triggerPickerHighlighted());
    click(*picker, picker->segmentRect(1).center());
    EXPECT_EQ(store->triggerMode(), TriggerMode::capsLock);
    EXPECT_EQ(pane->workspacesKeys(), "\u21EA Hold");
    EXPECT_TRUE(pane->helpText().startsWith("Hold Caps Lock for Workspaces"));

    auto* style = pane->wheelStylePicker();
    click(*style, style->segmentRect(0).center());
    EXPECT_EQ(store->wheelVisualStyle(), WheelVisualStyle::liquidOptic);
    EXPECT_EQ(desktop.value("wheelVisualStyle"), SettingValue(std::string("liquidOptic")));
    // The current style chosen again is persisted again but announces nothing.
    int styleChanges = 0;
    QObject::connect(store.get(), &VantoryStore::changed, [&](int p) {
        if (p == int(VantoryStore::Property::wheelVisualStyle)) ++styleChanges;
    });
    const auto writes = desktop.eventLog("defaults set wheelVisualStyle").size();
    click(*style, style->segmentRect(0).center());
    EXPECT_EQ(desktop.eventLog("defaults set wheelVisualStyle").size(), writes + 1);
    EXPECT_EQ(styleChanges, 0);

    // A switch writes through the store at once; a change from elsewhere shows in the switch.
    auto* haptics = pane->toggle(ts::StoreFlag::hapticsEnabled);
    EXPECT_TRUE(haptics->isChecked());
    clickButton(*haptics);
    EXPECT_FALSE(store->hapticsEnabled());
    EXPECT_EQ(desktop.value("hapticsEnabled"), SettingValue(false));
    store->setShowDesktopGhostPreview(false);
    EXPECT_FALSE(pane->toggle(ts::StoreFlag::showDesktopGhostPreview)->isChecked());
    testing::saveRender(grab(*view), "studio-trigger-capslock");
}

} // namespace
} // namespace vantory
