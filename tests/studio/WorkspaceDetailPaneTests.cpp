// The workspace detail pane in a small Studio window on the simulated desktop, driven through
// its widgets: what the user does ends in workspaces.json on disk, and the pane keeps up with the
// store. The renders are saved under renders/ for a reviewer.

#include "ui/WorkspaceDetailPane.h"

#include "core/WorkspaceJson.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedBrowserData.h"
#include "sim/SimulatedDesktop.h"
#include "tests/app/SessionTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppIconCache.h"
#include "ui/BrowserProfilePickerPopover.h"
#include "ui/DesktopStagePreview.h"
#include "ui/KitViews.h"
#include "ui/StudioControls.h"
#include "ui/StudioEditorWidgets.h"
#include "ui/VisualAppPickerPopover.h"
#include "ui/WorkspaceOptionsPopover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vantory {
namespace {

namespace fs = std::filesystem;

const char* kLocalState = R"({"profile": {"info_cache": {
    "Profile 1": {"name": "Work", "gaia_name": "Ann Lee"},
    "Default": {"name": "Personal"}}}})";

LayoutSlot slot(NormalizedRect r, std::string bundleID, std::string name) {
    LayoutSlot s;
    s.id = Uuid::random();
    s.bundleID = std::move(bundleID);
    s.appName = std::move(name);
    s.rect = r;
    s.minWidth = 360;
    s.minHeight = 260;
    return s;
}

WorkspaceGroup codeGroup() {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = "Code";
    g.symbolName = "square";
    g.accentHex = "#0A84FF";
    g.gap = 8;
    g.outerPadding = 8;
    g.slots = {slot({0, 0, 0.58, 1}, "com.apple.Terminal", "Terminal"),
               slot({0.58, 0, 0.42, 0.5}, "com.google.Chrome", "Chrome"),
               slot({0.58, 0.5, 0.42, 0.5}, "com.apple.finder", "Files")};
    g.slots[0].workingDirectory = "~/src/app";
    g.slots[1].browserProfileDirectory = "Profile 1";
    g.slots[1].browserProfileName = "Work";
    g.slots[1].startupURL = "notion.so";
    return g;
}

WorkspaceGroup writeGroup() {
    WorkspaceGroup g = codeGroup();
    g.id = Uuid::random();
    g.name = "Write";
    g.slots = {slot({0, 0, 1, 1}, "com.apple.Notes", "Notes")};
    return g;
}

// The Studio's canvas behind the pane, as the root view paints it.
class Host final : public QWidget {
public:
    Host() { resize(688, 660); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintStudioCanvasBackground(p, QRectF(rect()));
    }
};

class StudioPaneTest : public ::testing::Test {
protected:
    StudioPaneTest() {
        CurveAnimation::setEnabled(false);
        browserData.setDataFolder(ChromiumBrowserKind::chrome, (temp.path() / "chrome").string());
        store.setGroups({}); // no built-in workspaces
        store.addGroup(codeGroup());
        store.addGroup(writeGroup());
        state.setSelectedGroupID(store.groups().front().id);
        desktop.addApplication({"org.example.Editor", "Editor"});
        desktop.addApplication({"com.google.Chrome", "Chrome"});
        state.setInstalledApps({{"com.apple.Notes", "Notes"}, {"org.example.Mail", "Mail"}});
        pane = new WorkspaceDetailPane(
            state,
            {{desktop, browserData, scheduler, "/home/ann", {}},
             [](const std::string&) { return AppIconCache::genericApplicationIcon(); },
             &launcher,
             {}},
            &host);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        host.show();
        QApplication::setActiveWindow(&host);
    }
    ~StudioPaneTest() override { QApplication::processEvents(); }

    std::vector<WorkspaceGroup> onDisk() const {
        std::ifstream in(temp.path() / "Vantory" / "workspaces.json");
        std::stringstream s;
        s << in.rdbuf();
        return decodeWorkspaces(s.str()).value_or(std::vector<WorkspaceGroup>{});
    }
    const WorkspaceGroup& shown() const { return store.groups().front(); }

    // Gives the field the keyboard focus as a click would.
    void focus(QWidget* field) {
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field->hasFocus());
    }

    // After the layouts have caught up with the last change, as the next frame would be.
    QImage render() {
        QApplication::processEvents();
        return host.grab().toImage();
    }

    // Made before the window below.
    struct Application {
        Application() { testing::ensureApplication(); }
    } application;
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    SimulatedBrowserData browserData;
    testing::TempFolder temp;
    VantoryStore store{VantoryStoreEnvironment{scheduler, desktop, desktop, temp.path(), {}, {}}};
    BrowserLauncher launcher{
        {desktop, desktop, desktop, desktop, browserData, browserData, browserData}};
    GroupEditorState state{store, EditorTab::workspaces};
    Host host;
    WorkspaceDetailPane* pane = nullptr;
};

TEST_F(StudioPaneTest, TypingRenamingTemplateSplitAndPickingReachTheFile) {
    // The command, key by key: the field keeps the space it was just given, the file the trim.
    focus(pane->commandField());
    QTest::keyClicks(pane->commandField(), "npm ");
    EXPECT_EQ(pane->commandField()->text(), "npm ");
    EXPECT_EQ(onDisk()[0].slots[0].startupCommand, "npm");
    QTest::keyClicks(pane->commandField(), "run dev");
    EXPECT_EQ(pane->commandField()->text(), "npm run dev");
    EXPECT_EQ(onDisk()[0].slots[0].startupCommand, "npm run dev");

    // A folder with spaces around and inside.
    focus(pane->folderField());
    pane->folderField()->selectAll();
    QTest::keyClicks(pane->folderField(), " ~/My Projects/app ");
    EXPECT_EQ(pane->folderField()->text(), " ~/My Projects/app ");
    EXPECT_EQ(onDisk()[0].slots[0].workingDirectory, "~/My Projects/app");
    // Leaving the field ends the edit: it shows what was stored.
    pane->stage()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(pane->folderField()->text(), "~/My Projects/app");

    // Renaming stores every keystroke exactly as typed.
    focus(pane->nameField());
    pane->nameField()->selectAll();
    QTest::keyClicks(pane->nameField(), "Backend ");
    EXPECT_EQ(onDisk()[0].name, "Backend ");
    EXPECT_EQ(pane->nameField()->text(), "Backend ");

    // "4 Grid": the three slots in the first quarters, a terminal added; slot 0 selected.
    state.setSelectedSlotIndex(2);
    auto* templates = pane->templates();
    QTest::mouseClick(templates, Qt::LeftButton, {}, templates->segmentRect(4).center().toPoint());
    auto disk = onDisk();
    ASSERT_EQ(disk[0].slots.size(), 4u);
    EXPECT_EQ(disk[0].slots[0].startupCommand, "npm run dev");
    EXPECT_EQ(disk[0].slots[3].bundleID, "com.apple.Terminal");
    EXPECT_EQ(state.selectedSlotIndex(), 0);
    EXPECT_EQ(templates->selection(), 4);

    // Dragging the main split to the right: the file holds the moved split at each step.
    auto* stage = pane->stage();
    const auto handle = stage->handleRect();
    ASSERT_TRUE(handle);
    const QPoint from = handle->center().toPoint();
    const auto area = stage->stageLayout().workArea;
    QTest::mousePress(stage, Qt::LeftButton, {}, from);
    QTest::mouseMove(stage, from + QPoint(30, 0));
    const double first = (from.x() + 30 - area.x) / area.width;
    EXPECT_NEAR(onDisk()[0].slots[0].rect.width, first, 1e-9);
    QTest::mouseMove(stage, from + QPoint(60, 0));
    QTest::mouseRelease(stage, Qt::LeftButton, {}, from + QPoint(60, 0));
    const double second = (from.x() + 60 - area.x) / area.width;
    disk = onDisk();
    EXPECT_NEAR(disk[0].slots[0].rect.width, second, 1e-9);
    EXPECT_NEAR(disk[0].slots[1].rect.x, second, 1e-9);
    EXPECT_NEAR(stage->handleRect()->center().x(), area.x + area.width * second, 1e-9);

    // Picking an application: "Change app", a search, a click on the running tile.
    QTest::mouseClick(pane->changeAppButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->appPickerPopover());
    ASSERT_TRUE(pane->appPickerPopover()->isVisible());
    auto* picker = static_cast<VisualAppPickerPopover*>(pane->appPickerPopover()->content());
    QTest::keyClicks(picker->searchField(), "edit");
    EXPECT_EQ(state.appSearchText(), "edit");
    const auto items = picker->layoutItems(picker->sections()->width());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].app.bundleID, "org.example.Editor");
    QTest::mouseClick(picker->sections(), Qt::LeftButton, {}, items[0].rect.center().toPoint());
    EXPECT_EQ(onDisk()[0].slots[0].bundleID, "org.example.Editor");
    EXPECT_EQ(onDisk()[0].slots[0].appName, "Editor");
    EXPECT_FALSE(state.showAppPicker());
    EXPECT_EQ(pane->appPickerPopover(), nullptr);
    // The slot is no terminal now: its folder and command stay stored, their rows go.
    EXPECT_FALSE(pane->terminalRows()->isVisible());
    EXPECT_EQ(onDisk()[0].slots[0].startupCommand, "npm run dev");
}

// What is installed behind each slot: a role shows the user's own application beside it, and an
// application picked from the open windows that nothing installed can start says so at once.
TEST_F(StudioPaneTest, InspectorSaysWhichApplicationIsInstalled) {
    desktop.addApplication({"XClock", "XClock"});
    const std::map<std::string, std::string> installed{{"com.apple.Terminal", "XTerm"},
                                                       {"com.apple.finder", "Files"},
                                                       {"org.example.Editor", "Editor"}};
    WorkspaceDetailPaneServices services{
        {desktop, browserData, scheduler, "/home/ann", {}},
        [](const std::string&) { return AppIconCache::genericApplicationIcon(); },
        &launcher,
        [&](const std::string& id) -> std::optional<std::string> {
            auto it = installed.find(id);
            return it == installed.end() ? std::nullopt : std::optional(it->second);
        }};
    pane->hide();
    auto* checked = new WorkspaceDetailPane(state, std::move(services), &host);
    host.layout()->addWidget(checked);
    QApplication::processEvents();

    const struct {
        int slot;
        const char* label;
    } cases[] = {
        {0, "Terminal \u00B7 XTerm"},
        {1, "Chrome \u00B7 Not installed: tiled only while open"},
        {2, "Files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        state.setSelectedSlotIndex(c.slot);
        EXPECT_EQ(checked->appName()->text().toStdString(), c.label);
    }

    state.setSelectedSlotIndex(2);
    QTest::mouseClick(checked->changeAppButton(), Qt::LeftButton);
    ASSERT_TRUE(checked->appPickerPopover());
    auto* picker = static_cast<VisualAppPickerPopover*>(checked->appPickerPopover()->content());
    QTest::keyClicks(picker->searchField(), "xclock");
    const auto items = picker->layoutItems(picker->sections()->width());
    ASSERT_EQ(items.size(), 1u);
    QTest::mouseClick(picker->sections(), Qt::LeftButton, {}, items[0].rect.center().toPoint());
    EXPECT_EQ(onDisk()[0].slots[2].bundleID, "XClock");
    EXPECT_EQ(checked->appName()->text().toStdString(),
              "XClock \u00B7 Not installed: tiled only while open");
    testing::saveRender(render(), "studio-inspector-not-installed");
}

// The engine re-tiles while the user types, and the workspace is deleted while being edited:
// the re-tile is kept, the typing goes on, and the deleted workspace never comes back.
TEST_F(StudioPaneTest, RetileInBetweenAndEditAfterDelete) {
    const auto id = shown().id;
    focus(pane->commandField());
    QTest::keyClicks(pane->commandField(), "ls");

    auto retiled = shown();
    retiled.slots[0].rect = {0, 0, 0.5, 1};
    retiled.slots[1].rect = {0.5, 0, 0.5, 0.5};
    retiled.slots[2].rect = {0.5, 0.5, 0.5, 0.5};
    store.upsertGroup(retiled);
    EXPECT_TRUE(pane->commandField()->hasFocus());
    QTest::keyClicks(pane->commandField(), " -la");
    auto disk = onDisk();
    EXPECT_EQ(disk[0].slots[0].startupCommand, "ls -la");
    EXPECT_EQ(disk[0].slots[0].rect, (NormalizedRect{0, 0, 0.5, 1}));
    EXPECT_EQ(pane->templates()->selection(), 2); // "Half + 2" now

    // Deleted elsewhere while the name is being typed: the pane moves to the other workspace,
    // and the keys that follow do not reach it.
    focus(pane->nameField());
    QTest::keyClicks(pane->nameField(), "X");
    store.deleteGroup(id);
    EXPECT_FALSE(pane->nameField()->hasFocus());
    EXPECT_EQ(pane->nameField()->text(), "Write");
    disk = onDisk();
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0].name, "Write");
    EXPECT_FALSE(pane->deleteButton()->isVisible());

    // Deleting the last workspace elsewhere leaves the empty state.
    store.deleteGroup(disk[0].id);
    EXPECT_TRUE(pane->showsEmptyState());
    EXPECT_TRUE(onDisk().empty());
}

TEST_F(StudioPaneTest, DeleteButtonSelectsTheOtherWorkspace) {
    state.setSelectedSlotIndex(2);
    QTest::mouseClick(pane->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(state.selectedGroupID(), store.groups()[0].id);
    EXPECT_EQ(state.selectedSlotIndex(), 0);
    EXPECT_EQ(pane->nameField()->text(), "Write");
    EXPECT_FALSE(pane->deleteButton()->isVisible());
}

TEST_F(StudioPaneTest, StageClicksSelectThenOpenThePicker) {
    auto* stage = pane->stage();
    QTest::mouseClick(stage, Qt::LeftButton, {},
                      stage->tileRect(2).topLeft().toPoint() + QPoint(40, 30));
    EXPECT_EQ(state.selectedSlotIndex(), 2);
    EXPECT_FALSE(state.showAppPicker());
    EXPECT_EQ(pane->appName()->text(), "Files");
    EXPECT_EQ(stage->toolTipAt(stage->tileRect(2).center()), "Click again to change this app");
    EXPECT_EQ(stage->toolTipAt(stage->tileRect(0).center()), "Click to select this window");
    QTest::mouseClick(stage, Qt::LeftButton, {},
                      stage->tileRect(2).topLeft().toPoint() + QPoint(40, 30));
    EXPECT_TRUE(state.showAppPicker());
    ASSERT_TRUE(pane->appPickerPopover());

    // Dismissing the popover (a click outside it) lowers the flag.
    pane->appPickerPopover()->close();
    EXPECT_FALSE(state.showAppPicker());
    EXPECT_EQ(pane->appPickerPopover(), nullptr);

    // The hovered tile's "Change app" raises only the change.
    QTest::mouseMove(stage, stage->tileRect(0).center().toPoint());
    EXPECT_EQ(stage->hoveredIndex(), 0);
    const auto button = stage->changeAppRect(0);
    ASSERT_TRUE(button);
    QTest::mouseClick(stage, Qt::LeftButton, {}, button->center().toPoint());
    EXPECT_EQ(state.selectedSlotIndex(), 0);
    EXPECT_TRUE(state.showAppPicker());
}

TEST_F(StudioPaneTest, SummaryFooterAndButtonsFollowTheStore) {
    using namespace std::string_literals;
    EXPECT_EQ(pane->summary()->text().toStdString(), "3 windows \u00B7 Press Alt + Tab, pick #1"s);
    store.setTriggerMode(TriggerMode::middleMouse);
    store.setActiveStickyGroupID(shown().id);
    EXPECT_EQ(pane->summary()->text().toStdString(),
              "3 windows \u00B7 Hold middle click, pick #1 \u00B7 Live now"s);
    EXPECT_EQ(pane->footerHint()->text().toStdString(),
              "Hold middle click, aim at #1, release to switch."s);
    EXPECT_TRUE(pane->relaunchButton()->isVisible());
    EXPECT_TRUE(pane->deleteButton()->isVisible());

    std::vector<std::string> requests;
    store.onExecuteSlice = [&](const WheelSlicePayload&) { requests.push_back("apply"); };
    store.onRelaunchGroup = [&](const WorkspaceGroup& g) {
        requests.push_back("relaunch " + g.name);
    };
    QTest::mouseClick(pane->openButton(), Qt::LeftButton);
    QTest::mouseClick(pane->relaunchButton(), Qt::LeftButton);
    EXPECT_EQ(requests, (std::vector<std::string>{"apply", "relaunch Code"}));

    // A plain workspace: no relaunch.
    state.selectGroup(store.groups()[1]);
    EXPECT_FALSE(pane->relaunchButton()->isVisible());
    EXPECT_EQ(pane->footerHint()->text().toStdString(),
              "Hold middle click, aim at #2, release to switch."s);
}

// The folder dialog is open while the popover goes (a click outside it closes a pop-up, and its
// picker is deleted): the dialog's answer later finds nothing freed, and the popover comes back
// listing the granted folder's profiles.
TEST_F(StudioPaneTest, TheProfilePopoverMayCloseWhileTheFolderDialogIsOpen) {
    state.setSelectedSlotIndex(1);
    QTest::mouseClick(pane->profileButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->profilePopover());
    auto* popover = static_cast<BrowserProfilePickerPopover*>(pane->profilePopover()->content());
    browserData.holdChooserAnswers(true);
    popover->picker().requestAccess();
    ASSERT_EQ(browserData.chooserRequests().size(), 1u);
    pane->profilePopover()->close();
    // The deferred deletes run: the popover and its picker are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_FALSE(state.showProfilePicker());

    const auto granted = temp.path() / "granted";
    testing::writeFile(granted / "Local State", kLocalState);
    browserData.queueChooserAnswer(granted.string());
    browserData.answerHeldChooser();
    scheduler.runUntilIdle();
    EXPECT_TRUE(state.showProfilePicker());
    ASSERT_TRUE(pane->profilePopover());
    popover = static_cast<BrowserProfilePickerPopover*>(pane->profilePopover()->content());
    EXPECT_EQ(popover->picker().display(), BrowserProfilePicker::Display::list);
}

TEST_F(StudioPaneTest, ProfilePickerAccessFlowAndPick) {
    state.setSelectedSlotIndex(1);
    ASSERT_TRUE(pane->profileButton()->isVisible());
    EXPECT_EQ(pane->profileButton()->text(), "Work");

    // No data folder readable yet: nothing found; granting a folder lists its profiles.
    QTest::mouseClick(pane->profileButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->profilePopover());
    auto* popover = static_cast<BrowserProfilePickerPopover*>(pane->profilePopover()->content());
    EXPECT_EQ(popover->picker().display(), BrowserProfilePicker::Display::notFoundPrompt);
    testing::writeFile(temp.path() / "chrome" / "Local State", kLocalState);
    QTest::mouseClick(popover->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(popover->picker().display(), BrowserProfilePicker::Display::list);
    const auto rows = popover->rows();
    ASSERT_EQ(rows.size(), 3u);
    QApplication::processEvents();
    testing::saveRender(pane->profilePopover()->grab().toImage(), "studio-popover-profiles");

    // "Personal" (Default) picked: stored, closed, and the button shows it.
    QTest::mouseClick(popover->rowsWidget(), Qt::LeftButton, {}, rows[1].rect.center().toPoint());
    EXPECT_EQ(onDisk()[0].slots[1].browserProfileDirectory, "Default");
    EXPECT_EQ(onDisk()[0].slots[1].browserProfileName, "Personal");
    EXPECT_FALSE(state.showProfilePicker());
    EXPECT_EQ(pane->profileButton()->text(), "Personal");
    QApplication::processEvents();

    // The folder-access flow raises its end, which shows the popover again after the event.
    state.setShowProfilePicker(true);
    popover = static_cast<BrowserProfilePickerPopover*>(pane->profilePopover()->content());
    const auto granted = temp.path() / "granted";
    testing::writeFile(granted / "Local State", kLocalState);
    browserData.queueChooserAnswer(granted.string());
    popover->picker().requestAccess();
    EXPECT_EQ(browserData.chooserRequests().size(), 1u);
    pane->profilePopover()->close(); // the modal panel took the pop-up away
    EXPECT_FALSE(state.showProfilePicker());
    scheduler.runUntilIdle();
    EXPECT_TRUE(state.showProfilePicker());
    ASSERT_TRUE(pane->profilePopover());
    EXPECT_TRUE(pane->profilePopover()->isVisible());

    // "Any profile" clears both fields.
    popover = static_cast<BrowserProfilePickerPopover*>(pane->profilePopover()->content());
    QTest::mouseClick(popover->rowsWidget(), Qt::LeftButton, {},
                      popover->rows()[0].rect.center().toPoint());
    EXPECT_EQ(onDisk()[0].slots[1].browserProfileDirectory, std::nullopt);
    EXPECT_EQ(onDisk()[0].slots[1].browserProfileName, std::nullopt);
    EXPECT_EQ(pane->profileButton()->text(), "Any profile");

    // The slot stops being a browser while the popover is open: it goes, and stays gone.
    state.setShowProfilePicker(true);
    ASSERT_TRUE(pane->profilePopover());
    auto files = shown();
    files.slots[1].bundleID = "com.apple.finder";
    store.upsertGroup(files);
    EXPECT_EQ(pane->profilePopover(), nullptr);
    EXPECT_FALSE(state.showProfilePicker());
}

TEST_F(StudioPaneTest, OptionsPopoverWritesAndShowsLargeGaps) {
    auto huge = shown();
    huge.gap = 1e300;
    huge.outerPadding = 12;
    store.upsertGroup(huge);
    QTest::mouseClick(pane->optionsButton(), Qt::LeftButton);
    EXPECT_TRUE(state.showOptions());
    ASSERT_TRUE(pane->optionsPopover());
    auto* options = static_cast<WorkspaceOptionsPopover*>(pane->optionsPopover()->content());
    EXPECT_EQ(options->spacingValue()->text(), "9999 pt");
    EXPECT_EQ(onDisk()[0].gap, 1e300); // kept until the user moves the slider
    EXPECT_EQ(pane->stage()->stageLayout().tileGap, pane->stage()->stageLayout().workArea.height);
    QApplication::processEvents();
    testing::saveRender(pane->optionsPopover()->grab().toImage(), "studio-popover-options");

    auto* slider = options->spacingSlider();
    QTest::mouseClick(
        slider, Qt::LeftButton, {},
        QPoint(int(slider->model().thumbCenter(6, slider->width())), slider->height() / 2));
    EXPECT_EQ(onDisk()[0].gap, 6);
    EXPECT_EQ(onDisk()[0].outerPadding, 6);
    EXPECT_EQ(options->spacingValue()->text(), "6 pt");

    QTest::mouseClick(options->stickySwitch(), Qt::LeftButton, {},
                      options->stickySwitch()->rect().center());
    EXPECT_EQ(onDisk()[0].isSticky, !huge.isSticky);
    QTest::mouseClick(options->meetingSwitch(), Qt::LeftButton, {},
                      options->meetingSwitch()->rect().center());
    EXPECT_EQ(store.meetingGroupID(), shown().id);
    QTest::mouseClick(options->swatches()[3], Qt::LeftButton);
    EXPECT_EQ(onDisk()[0].accentHex, "#BF5AF2");
    EXPECT_TRUE(options->swatches()[3]->isChecked());

    // The window title of the selected slot, key by key.
    focus(options->windowTitleField());
    QTest::keyClicks(options->windowTitleField(), "Inbox ");
    EXPECT_EQ(options->windowTitleField()->text(), "Inbox ");
    EXPECT_EQ(onDisk()[0].slots[0].preferredWindowTitle, "Inbox");

    // The Options button again closes it.
    QTest::mouseClick(pane->optionsButton(), Qt::LeftButton);
    EXPECT_FALSE(state.showOptions());
}

// The colour at a point of an image in points.
QColor at(const QImage& image, QPointF point) {
    return image.pixelColor(point.toPoint());
}

TEST_F(StudioPaneTest, Renders) {
    state.setInstalledApps({{"com.apple.Notes", "Notes"}, {"com.apple.Terminal", "Terminal"}});
    // A terminal slot: folder and command rows; the stage with its handle.
    focus(pane->commandField());
    QTest::keyClicks(pane->commandField(), "npm run dev");
    pane->stage()->setFocus();
    auto image = render();
    testing::saveRender(image, "studio-pane-terminal-slot");
    EXPECT_TRUE(pane->terminalRows()->isVisible());
    EXPECT_FALSE(pane->browserRows()->isVisible());
    EXPECT_FALSE(pane->profileButton()->isVisible());
    // The card is lighter than the canvas beside it.
    const QPoint card = pane->inspector()->mapTo(&host, QPoint(pane->inspector()->width() - 4, 30));
    EXPECT_GT(at(image, card).lightness(), at(image, QPointF(8, card.y())).lightness());

    auto* stage = pane->stage();
    QApplication::processEvents();
    const QImage stageImage = stage->grab().toImage();
    testing::saveRender(stageImage, "studio-stage");
    const auto layout = stage->stageLayout();
    const auto handle = stage->handleRect();
    ASSERT_TRUE(handle);
    EXPECT_GT(at(stageImage, handle->center()).lightness(), 200); // the white capsule
    EXPECT_LT(at(stageImage, handle->center() + QPointF(8, 0)).lightness(), 120);
    // The selected tile's ring in the first slot colour, the wallpaper dark, the menu bar darker.
    const QColor ring = at(stageImage, stage->tileRect(0).topLeft() + QPointF(60, -1.25));
    EXPECT_GT(ring.blueF(), ring.redF() + 0.3);
    EXPECT_LT(at(stageImage, QPointF(layout.stage.x + 6, layout.workArea.y - 4)).lightness(), 80);

    // A browser slot with its profile and website.
    state.setSelectedSlotIndex(1);
    image = render();
    testing::saveRender(image, "studio-pane-browser-slot");
    EXPECT_TRUE(pane->browserRows()->isVisible());
    EXPECT_TRUE(pane->profileButton()->isVisible());
    EXPECT_EQ(pane->profileButton()->text(), "Work");
    EXPECT_EQ(pane->websiteField()->text(), "notion.so");
    EXPECT_GE(pane->profileButton()->width(), pane->profileButton()->sizeHint().width());

    // A plain slot: the application row alone.
    state.setSelectedSlotIndex(2);
    image = render();
    testing::saveRender(image, "studio-pane-plain-slot");
    EXPECT_FALSE(pane->terminalRows()->isVisible());
    EXPECT_FALSE(pane->browserRows()->isVisible());
    EXPECT_EQ(pane->inspector()->height(), 46);

    // The application picker over the first slot: the current application's row is marked.
    state.setSelectedSlotIndex(0);
    QTest::mouseClick(pane->changeAppButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->appPickerPopover());
    auto* picker = static_cast<VisualAppPickerPopover*>(pane->appPickerPopover()->content());
    QApplication::processEvents();
    const QImage pickerImage = pane->appPickerPopover()->grab().toImage();
    testing::saveRender(pickerImage, "studio-popover-apps");
    const auto items = picker->layoutItems(picker->sections()->width());
    ASSERT_EQ(items.size(), 4u); // two running tiles, Notes and Terminal rows
    EXPECT_EQ(VisualAppPickerPopover::gridColumns(316 - 24), 3);
    const auto& current = items[3];
    EXPECT_TRUE(current.current);
    EXPECT_EQ(current.app.bundleID, "com.apple.Terminal");
    const QPointF offset = picker->sections()->mapTo(pane->appPickerPopover(), QPoint(0, 0));
    EXPECT_GT(at(pickerImage, offset + current.rect.topLeft() + QPointF(60, 3)).lightness(),
              at(pickerImage, offset + items[2].rect.topLeft() + QPointF(60, 3)).lightness());

    // The empty state.
    store.deleteGroup(store.groups()[1].id);
    store.deleteGroup(store.groups()[0].id);
    image = render();
    testing::saveRender(image, "studio-pane-empty");
    EXPECT_TRUE(pane->showsEmptyState());
}

// The picker is made and painted ahead while the Studio is idle; an open still shows the
// applications installed since and marks the application of the slot it was opened for.
TEST_F(StudioPaneTest, ThePickerMadeAheadShowsWhatIsCurrentWhenOpened) {
    state.setInstalledApps({{"com.apple.Notes", "Notes"}, {"com.apple.finder", "Files"}});
    render();
    scheduler.advance(Seconds(2));
    EXPECT_EQ(pane->appPickerPopover(), nullptr);

    state.setInstalledApps(
        {{"com.apple.Notes", "Notes"}, {"com.apple.finder", "Files"}, {"org.example.Maps", "Maps"}});
    state.setSelectedSlotIndex(2);
    QTest::mouseClick(pane->changeAppButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->appPickerPopover());
    ASSERT_TRUE(pane->appPickerPopover()->isVisible());
    auto* picker = static_cast<VisualAppPickerPopover*>(pane->appPickerPopover()->content());
    std::vector<std::string> rows;
    std::string current;
    for (const auto& item : picker->layoutItems(picker->sections()->width())) {
        if (!item.tile) rows.push_back(item.app.bundleID);
        if (item.current) current = item.app.bundleID;
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"com.apple.Notes", "com.apple.finder",
                                              "org.example.Maps"}));
    EXPECT_EQ(current, "com.apple.finder");
    const QImage image = pane->appPickerPopover()->grab().toImage();
    testing::saveRender(image, "studio-popover-apps-made-ahead");

    // Closed, it is made again while idle, and the next open picks as the first did.
    pane->appPickerPopover()->close();
    scheduler.advance(Seconds(2));
    EXPECT_EQ(pane->appPickerPopover(), nullptr);
    state.setSelectedSlotIndex(0);
    QTest::mouseClick(pane->changeAppButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->appPickerPopover());
    picker = static_cast<VisualAppPickerPopover*>(pane->appPickerPopover()->content());
    const auto items = picker->layoutItems(picker->sections()->width());
    const auto maps = std::find_if(items.begin(), items.end(), [](const auto& item) {
        return item.app.bundleID == "org.example.Maps";
    });
    ASSERT_NE(maps, items.end());
    QTest::mouseClick(picker->sections(), Qt::LeftButton, {}, maps->rect.center().toPoint());
    EXPECT_EQ(onDisk()[0].slots[0].bundleID, "org.example.Maps");
}

// With hundreds of installed applications the picker draws, and asks icons for, what shows:
// scrolled or not, at either ratio, the rows in view are drawn where they are, and the popover's
// shape follows the side it opens on.
TEST(StudioAppPicker, HundredsOfAppsShowAsScrolledAtEitherRatio) {
    testing::ensureApplication();
    std::vector<CatalogApp> installed;
    for (int i = 0; i < 600; ++i)
        installed.push_back({"org.example.App" + std::to_string(1000 + i),
                             "Application " + std::to_string(1000 + i)});
    std::set<std::string> asked;
    auto* content = new VisualAppPickerPopover([&asked](const std::string& id) {
        asked.insert(id);
        return AppIconCache::genericApplicationIcon();
    });
    StudioPopover popover(content, nullptr);
    content->setApps({{"org.example.Editor", "Editor"}}, installed, "org.example.App1300");
    auto* scroll = popover.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const auto items = content->layoutItems(content->sections()->width());
    const auto current = std::find_if(items.begin(), items.end(),
                                      [](const auto& item) { return item.current; });
    ASSERT_NE(current, items.end());

    for (double ratio : {1.0, 2.0}) {
        const std::string suffix = ratio == 1 ? "" : "@2x";
        for (auto side : {StudioPopover::Side::below, StudioPopover::Side::above}) {
            // Anchors with room on the side asked for.
            popover.placeAt(QRect(400, side == StudioPopover::Side::above ? 450 : 100, 80, 24),
                            side);
            for (const bool scrolled : {false, true}) {
                scroll->verticalScrollBar()->setValue(scrolled ? int(current->rect.top()) - 90 : 0);
                asked.clear();
                QImage image((QSizeF(popover.size()) * ratio).toSize(),
                             QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                popover.render(&image);
                const std::string name =
                    std::string("studio-popover-apps-many") +
                    (side == StudioPopover::Side::above ? "-above" : "-below") +
                    (scrolled ? "-scrolled" : "") + suffix;
                testing::saveRender(image, name);
                auto pixel = [&](QPointF point) {
                    return image.pixelColor((point * ratio).toPoint());
                };
                const QPoint offset = content->sections()->mapTo(&popover, QPoint(0, 0));
                const QRectF shown(QPointF(0, scroll->verticalScrollBar()->value()),
                                   QSizeF(scroll->viewport()->size()));
                for (const auto& item : items) {
                    if (item.rect.intersects(shown)) {
                        EXPECT_TRUE(asked.contains(item.app.bundleID)) << item.app.name;
                    } else if (asked.contains(item.app.bundleID)) {
                        EXPECT_TRUE(item.rect.intersects(shown.adjusted(0, -40, 0, 40)))
                            << item.app.name << " is far out of view";
                    }
                }
                // Each row in view has its name drawn: light text pixels at its left.
                for (const auto& item : items) {
                    if (item.tile || !shown.contains(item.rect)) continue;
                    const QRectF text = item.rect.translated(offset).adjusted(40, 8, -180, -8);
                    bool light = false;
                    for (double x = text.left(); x < text.right() && !light; x += 0.5)
                        for (double y = text.top(); y < text.bottom() && !light; y += 0.5)
                            light = pixel(QPointF(x, y)).lightness() > 180;
                    EXPECT_TRUE(light) << item.app.name << " in " << name;
                }
                if (scrolled) {
                    // The current row is marked, lighter than the row below it.
                    const QPointF at = current->rect.topLeft() + QPointF(offset) + QPointF(200, 3);
                    EXPECT_GT(pixel(at).lightness(), pixel(at + QPointF(0, 32)).lightness());
                }
                // The arrow points at the anchor from the side it opens on, with nothing
                // beside it; the other edge is the body's.
                const bool above = side == StudioPopover::Side::above;
                const double arrowY = above ? popover.height() - 3 : 3;
                const double otherY = above ? 3 : popover.height() - 3;
                const double arrowX = 440 - popover.x();
                EXPECT_GT(pixel(QPointF(arrowX, arrowY)).alpha(), 200) << name;
                EXPECT_EQ(pixel(QPointF(arrowX + 20, arrowY)).alpha(), 0) << name;
                EXPECT_GT(pixel(QPointF(arrowX + 20, otherY)).alpha(), 200) << name;
            }
        }
    }
}

// The stage keeps its last picture between paints: what changes on it must still show, at
// either ratio. An icon that arrives (the source hands out another image) and a hovered tile.
TEST(StudioStage, AnIconThatArrivesAndAHoveredTileShowAtEitherRatio) {
    testing::ensureApplication();
    QImage icon = AppIconCache::genericApplicationIcon();
    DesktopStagePreview stage([&icon](const std::string&) { return icon; });
    stage.resize(560, 300);
    WorkspaceGroup group;
    group.id = Uuid::random();
    group.gap = 8;
    for (double x : {0.0, 0.5}) {
        LayoutSlot slot;
        slot.id = Uuid::random();
        slot.bundleID = "org.example.App";
        slot.appName = "App";
        slot.rect = {x, 0, 0.5, 1};
        group.slots.push_back(slot);
    }
    stage.setGroup(group, 0);
    QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);

    for (double ratio : {1.0, 2.0}) {
        const std::string suffix = ratio == 1 ? "" : "@2x";
        auto draw = [&] {
            QImage image((QSizeF(stage.size()) * ratio).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::black);
            stage.render(&image);
            return image;
        };
        auto pixel = [&](const QImage& image, QPointF point) {
            return image.pixelColor((point * ratio).toPoint());
        };
        // Down the middle of the first tile, where its icon sits.
        auto showsRed = [&](const QImage& image) {
            const QRectF tile = stage.tileRect(0);
            for (double y = tile.top(); y < tile.bottom(); y += 1) {
                const QColor c = pixel(image, QPointF(tile.center().x(), y));
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
            }
            return false;
        };

        icon = AppIconCache::genericApplicationIcon();
        const QImage generic = draw();
        testing::saveRender(generic, "studio-stage-generic-icon" + suffix);
        EXPECT_FALSE(showsRed(generic));
        icon = red;
        const QImage arrived = draw();
        testing::saveRender(arrived, "studio-stage-icon-arrived" + suffix);
        EXPECT_TRUE(showsRed(arrived));

        // The second tile shows its "Change app" button while the pointer is over it.
        EXPECT_FALSE(stage.changeAppRect(1));
        const QPointF over = stage.tileRect(1).center();
        QMouseEvent move(QEvent::MouseMove, over, stage.mapToGlobal(over), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&stage, &move);
        const auto button = stage.changeAppRect(1);
        ASSERT_TRUE(button);
        const QImage hovered = draw();
        testing::saveRender(hovered, "studio-stage-hovered" + suffix);
        auto meanLightness = [&](const QImage& image, const QRectF& area) {
            double sum = 0;
            int n = 0;
            for (double y = area.top() + 1; y < area.bottom() - 1; y += 1)
                for (double x = area.left() + 1; x < area.right() - 1; x += 1, ++n)
                    sum += pixel(image, QPointF(x, y)).lightness();
            return sum / std::max(n, 1);
        };
        EXPECT_GT(meanLightness(hovered, *button), meanLightness(arrived, *button) + 20);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&stage, &leave);
    }
}

} // namespace
} // namespace vantory
