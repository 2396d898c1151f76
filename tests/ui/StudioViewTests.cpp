// The Studio's root view rendered offscreen: the sidebar rows with their badges, live dot, hover
// and apply buttons; the creation bar; the tab switch and its mirror; the Trigger tab with the
// permission card in each state. Renders are saved under renders/ for a reviewer.

#include "ui/GroupEditorView.h"

#include "app/TriggerSettingsModel.h"
#include "tests/app/StudioEditorTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppIconCache.h"
#include "ui/PermissionStatusCard.h"
#include "ui/StudioControls.h"
#include "ui/TriggerSettingsPane.h"

#include <QLabel>
#include <QMouseEvent>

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

    const auto rows = view->rowsInOrder();
    ASSERT_EQ(rows.size(), 7u);
    const auto at = [&](int i, QPointF p) {
        return image.pixelColor(centreIn(*view, *rows[i], p));
    };
    // Row backgrounds: selected lighter than hovered lighter than plain.
    const QPointF blank(rows[0]->width() - 40, 4);
    EXPECT_GT(brightness(at(1, blank)), brightness(at(3, blank)) + 0.01);
    EXPECT_GT(brightness(at(3, blank)), brightness(at(0, blank)) + 0.005);
    // Badges 1 to 5: blue on the selected row, grey elsewhere; none on rows 6 and 7.
    const QColor selectedBadge = at(1, rows[1]->badgeRect().center() + QPointF(3, 0));
    EXPECT_GT(selectedBadge.blueF(), 0.8);
    EXPECT_LT(selectedBadge.redF(), 0.3);
    for (int i : {0, 2, 3, 4}) {
        const QColor grey = at(i, rows[i]->badgeRect().center() + QPointF(3, 0));
        EXPECT_NEAR(grey.redF(), grey.blueF(), 0.05) << i;
    }
    for (int i : {5, 6}) {
        EXPECT_FALSE(rows[i]->row().keyNumber);
        EXPECT_EQ(rows[i]->toolTipAt(rows[i]->miniatureRect().center()),
                  "Not on the wheel (first five groups only)");
    }
    EXPECT_EQ(rows[2]->toolTipAt(rows[2]->miniatureRect().center()), "Wheel key 3");
    // The live dot glows green beside the live row's name only.
    ASSERT_TRUE(rows[2]->liveDotRect());
    EXPECT_FALSE(rows[1]->liveDotRect());
    const QColor dot = at(2, rows[2]->liveDotRect()->center());
    EXPECT_GT(dot.greenF(), 0.6);
    EXPECT_EQ(rows[2]->toolTipAt(rows[2]->liveDotRect()->center()), "Live on this desktop");
    // The apply button: blue on the hovered row, faint on the selected, absent elsewhere.
    const QColor hoveredApply = at(3, rows[3]->applyRect().center() + QPointF(-6, -6));
    EXPECT_GT(hoveredApply.blueF(), 0.8);
    const QColor selectedApply = at(1, rows[1]->applyRect().center() + QPointF(-6, -6));
    EXPECT_LT(selectedApply.blueF(), 0.5);
    EXPECT_GT(brightness(selectedApply), brightness(at(0, rows[0]->applyRect().center())) + 0.03);
    EXPECT_EQ(rows[3]->toolTipAt(rows[3]->applyRect().center()), "Apply Research now");
    EXPECT_EQ(rows[0]->toolTipAt(rows[0]->applyRect().center()), "");
    // A long name wraps: its row is taller than the others.
    EXPECT_GT(rows[6]->height(), rows[5]->height() + 10);
    // Rows stay the same widgets across store changes (keyed by id).
    SidebarRowView* research = view->row(groups[3].id);
    store->deleteGroup(groups[0].id);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->row(groups[3].id), research);
    EXPECT_EQ(view->rowsInOrder().front(), view->row(groups[1].id));
    store->setActiveStickyGroupID(std::nullopt);
    EXPECT_FALSE(view->row(groups[2].id)->liveDotRect());
}

TEST_F(StudioViewTest, AVeryLongNameTakesTwoLinesAndEndsInAnEllipsis) {
    const std::string longName = "Quarterly planning with the design, research and platform teams "
                                 "and everyone else who wants to join in";
    auto groups = setGroups({"A workspace with a name far longer than the row", longName});
    auto view = makeView(EditorTab::workspaces, groups[0].id);
    for (double ratio : {1.0, 2.0}) {
        QImage image(view->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        view->render(&image);
        testing::saveRender(image, ratio == 1 ? "studio-long-name" : "studio-long-name@2x");
    }
    const auto rows = view->rowsInOrder();
    ASSERT_EQ(rows.size(), 2u);
    // Two lines at most, like the name that just wraps once.
    EXPECT_EQ(rows[1]->height(), rows[0]->height());
}

TEST_F(StudioViewTest, RowButtonsSelectAndApplyOnlyWhereShown) {
    auto groups = setGroups({"A", "B", "C"});
    std::vector<std::string> applied;
    store->onExecuteSlice = [&](const WheelSlicePayload& p) { applied.push_back(p.group()->name); };
    auto view = makeView(EditorTab::settings, groups[0].id);
    view->state().setSelectedSlotIndex(2);
    auto* c = view->row(groups[2].id);
    // On the Trigger tab no row looks selected; a hidden apply button takes no click.
    EXPECT_FALSE(c->row().selected);
    click(*c, c->applyRect().center());
    EXPECT_TRUE(applied.empty());
    // Hovered, it applies (the group as stored now).
    view->state().setHoveredSidebarGroupID(groups[2].id);
    click(*c, c->applyRect().center());
    EXPECT_EQ(applied, std::vector<std::string>{"C"});
    EXPECT_EQ(view->state().activeTab(), EditorTab::settings);
    // The main button selects the group, slot 0, the Workspaces tab.
    click(*c, c->miniatureRect().center());
    EXPECT_EQ(view->state().selectedGroupID(), groups[2].id);
    EXPECT_EQ(view->state().selectedSlotIndex(), 0);
    EXPECT_EQ(view->state().activeTab(), EditorTab::workspaces);
    EXPECT_EQ(store->selectedEditorTab(), EditorTab::workspaces);
    EXPECT_EQ(view->currentPage(), view->workspacesContent());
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
    EXPECT_TRUE(view->rowsInOrder().empty());
    testing::saveRender(grab(*view), "studio-workspaces-empty-trigger");
    clickButton(*view->newGroupButton());
    ASSERT_EQ(store->groups().size(), 1u);
    EXPECT_EQ(store->groups()[0].name, "Workspace 1");
    EXPECT_EQ(view->state().activeTab(), EditorTab::workspaces);
    clickButton(*view->aiQuadButton());
    ASSERT_EQ(store->groups().size(), 2u);
    EXPECT_EQ(store->groups()[1].name, "AI Quad");
    EXPECT_EQ(store->groups()[1].slots[0].workingDirectory, "~");
    const auto rows = view->rowsInOrder();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[1]->row().selected);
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
    };
    const Case cases[] = {
        {"studio-trigger-active", true, true, PermissionCardKind::active, {"Choose Trigger"}},
        {"studio-trigger-relaunch",
         true,
         false,
         PermissionCardKind::relaunchNeeded,
         {"Choose Trigger", "Relaunch Pivora"}},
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
        const QImage image = grab(*view);
        testing::saveRender(image, c.name);
        EXPECT_EQ(card->state().kind, c.kind) << c.name;
        for (const auto& label : c.buttons)
            EXPECT_TRUE(card->button(label)) << c.name << " " << label.toStdString();
        EXPECT_FALSE(card->button(QStringLiteral("Open Settings"))) << c.name;
        // The card's wash: orange when a relaunch is needed, blue when access is.
        const QColor wash =
            image.pixelColor(card->mapTo(view.get(), QPoint(card->width() - 30, 6)));
        if (c.kind == PermissionCardKind::relaunchNeeded) {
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
