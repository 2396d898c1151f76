/*
 * Checks how the tray panel is placed, opened, kept current and closed. The frame cases pass plain
 * rectangles to the geometry functions, settling the height first because the frame calculation
 * takes it as input. The other tests drive a controller and a store over a simulated desktop, tray
 * icon and scheduler. Window events and requested actions land in one shared log, so a test can
 * check their order as well as their presence. Desktop conditions have to be set before a show,
 * which is when the controller reads them.
 */
#include "app/MenuBarPanelController.h"

#include "MenuBarPanelTestSupport.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"
#include "sim/SimulatedTrayIcon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vantory;
using namespace vantory::testing;
namespace fs = std::filesystem;

namespace {

// One placement. The origin is at the bottom left, so a larger y is higher up. fittingHeight is in
// points while the rectangles are in screen units: 500 at scale 2 expects a frame 1000 high.
struct FrameCase {
    const char* what;
    Rect anchor;
    Rect screen;
    Rect visible;
    double fittingHeight;
    Rect expected;
    double scale = 1;
};

// Hanging down, the top edge sits 2 above the bottom of the anchor: 876 + 2 - 500 = 378. Opening
// upward, the bottom edge sits 2 below the anchor's top: 24 - 2 = 22. The side tray would reach
// 502 - 800 = -298 and is lifted to 0.
TEST(MenuBarPanelFrame, PlacesTheCardByTheIconInsideTheVisibleFrame) {
    const Rect mac{0, 0, 1440, 900};
    const Rect belowMenuBar{0, 0, 1440, 876};
    // Sideways the frame is centred on the anchor, then held between the visible left edge minus
    // 10 and the right edge minus 370. A centre of 712 gives 712 - 190 = 522; a centre of 1412
    // would give 1222 and is pulled back to 1070. On the 300-wide frame the bounds cross, at -10
    // and -70, so the right one has to be applied last. Rounding 10.5 to 11 and -499.5 to -500
    // rules out both truncation and rounding half up.
    const FrameCase cases[] = {
        {"hangs 2 points over the icon, centred",
         {700, 876, 24, 24},
         mac,
         belowMenuBar,
         500,
         {522, 378, 380, 500}},
        {"near the right edge the card ends 10 points inside",
         {1400, 876, 24, 24},
         mac,
         belowMenuBar,
         500,
         {1070, 378, 380, 500}},
        {"near the left edge the card starts 10 points inside",
         {0, 876, 24, 24},
         mac,
         belowMenuBar,
         500,
         {-10, 378, 380, 500}},
        {"on a frame too narrow for both the right bound wins",
         {100, 876, 24, 24},
         {0, 0, 300, 900},
         {0, 0, 300, 876},
         500,
         {-70, 378, 380, 500}},
        {"halves round away from zero",
         {200.5, 876, 0, 24},
         mac,
         belowMenuBar,
         500,
         {11, 378, 380, 500}},
        {"halves round away from zero left of the origin",
         {-309.5, 876, 0, 24},
         {-1000, 0, 1000, 900},
         {-1000, 0, 1000, 876},
         500,
         {-500, 378, 380, 500}},
        {"a visible frame 700 high caps a 900-point view at 680",
         {700, 876, 24, 24},
         mac,
         {0, 176, 1440, 700},
         900,
         {522, 198, 380, 680}},
        {"a 200-point view still gets 360",
         {700, 876, 24, 24},
         mac,
         belowMenuBar,
         200,
         {522, 518, 380, 360}},
        {"a fractional fitting height rounds up",
         {700, 876, 24, 24},
         mac,
         belowMenuBar,
         500.2,
         {522, 377, 380, 501}},
        {"a tray at the bottom opens the panel upward",
         {1300, 0, 24, 24},
         mac,
         {0, 24, 1440, 876},
         500,
         {1070, 22, 380, 500}},
        {"a pointer anchor in the lower half opens upward",
         {400, 100, 0, 0},
         mac,
         belowMenuBar,
         500,
         {210, 98, 380, 500}},
        {"a tall panel from a side tray stays on the screen",
         {0, 500, 24, 24},
         mac,
         belowMenuBar,
         800,
         {-10, 0, 380, 800}},
        // Device pixels at ratio 2: the panel's 380 points, the 10-point inset and the 2-point
        // overlap are twice as many pixels.
        {"ratio 2, a tray at the top right",
         {3800, 2136, 48, 24},
         {0, 0, 3840, 2160},
         {0, 0, 3840, 2112},
         500,
         {3100, 1140, 760, 1000},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The wanted height is rounded up, kept at 360 or more and capped at the visible height
        // less 20, so 900 wanted on a 700-high frame becomes 680. The result is already scaled, in
        // the units of the rectangles.
        const double height = menupanel::panelHeight(c.fittingHeight, c.visible, c.scale);
        EXPECT_EQ(menupanel::panelFrame(c.anchor, c.screen, c.visible, height, c.scale),
                  c.expected);
    }
    // The proposal is in points, so the visible height is divided by the scale before 24 comes
    // off: 2112 / 2 - 24 = 1032. At 500 high only 476 would remain, and the minimum of 600
    // applies.
    EXPECT_EQ(menupanel::fittingProposal({0, 0, 3840, 2112}, 2), (Size{380, 1032}));
    EXPECT_EQ(menupanel::fittingProposal({0, 0, 1440, 876}), (Size{380, 852}));
    EXPECT_EQ(menupanel::fittingProposal({0, 0, 1440, 500}), (Size{380, 600}));
}

// SetUp builds the controller without showing it, so a test starts with the panel closed. At a
// wanted height of 500 the panel opens at (1070, 378, 380, 500), which the click and log checks
// rely on.
class MenuPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/vantory-menu-XXXXXX";
        root = mkdtemp(pattern);
        desktop.setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 876}, 1}});
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}});
        store->setGroups({group("Code"), group("Mail"), group("Meeting")});
        // The window is built on the store and the controller on both, so the three have to be
        // created in this order.
        window = std::make_unique<RecordingPanelWindow>(*store, log);
        controller = std::make_unique<MenuBarPanelController>(
            *store, loggingActions(), MenuBarPanelEnvironment{desktop, desktop, desktop, *window});
        tray.show();
        tray.startTray(Rect{1300, 876, 24, 24});
    }
    // Reverses the construction order so that nothing outlives an object it was given by
    // reference. The directory goes once its store is gone.
    void TearDown() override {
        controller.reset();
        window.reset();
        store.reset();
        fs::remove_all(root);
    }

    // The slot has to be built first: its label copies name, which the return statement then moves
    // from.
    static WorkspaceGroup group(std::string name) {
        LayoutSlot slot{Uuid::random(),
                        "org.example.Editor",
                        name + " App",
                        std::nullopt,
                        {0, 0, 1, 1},
                        360,
                        260,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt};
        return {Uuid::random(), std::move(name), "", "square", "#38BDF8", {slot}, false, 8, 8};
    }

    MenuBarPanelActions loggingActions() {
        // what is captured by value because the returned callback runs after say has returned and
        // its argument is gone.
        auto say = [this](std::string what) { return [this, what] { log.push_back(what); }; };
        MenuBarPanelActions a;
        a.showWorkspacesWheel = say("showWorkspacesWheel");
        a.showTacticalWheel = say("showTacticalWheel");
        a.applyGroup = [this](const WorkspaceGroup& g) { log.push_back("applyGroup " + g.name); };
        a.toggleMeetingShield = say("toggleMeetingShield");
        a.toggleFocusDim = say("toggleFocusDim");
        a.newGlassPin = say("newGlassPin");
        a.captureGroup = say("captureGroup");
        a.openStudio = say("openStudio");
        a.openAccessibility = say("openAccessibility");
        a.relaunch = say("relaunch");
        a.openStageManagerSettings = say("openStageManagerSettings");
        a.quit = say("quit");
        return a;
    }

    // Sends one event and drains the scheduler, so whatever the event queued has run before the
    // caller checks. With own set, the event belongs to this application and goes to the local
    // monitor, which can swallow it; otherwise the global monitor sees it.
    void input(InputEventType type, std::uint16_t keyCode = 0, bool own = false) {
        InputEvent e;
        e.type = type;
        e.keyCode = keyCode;
        desktop.simulateInput(e, own);
        scheduler.runUntilIdle();
    }
    // The pointer is moved first because input sets just a type and a key code, not a position.
    void clickAt(Point bottomLeft, InputEventType type = InputEventType::leftMouseDown) {
        desktop.setPointerLocation(bottomLeft);
        input(type);
    }

    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    SimulatedTrayIcon tray{scheduler};
    fs::path root;
    std::vector<std::string> log;
    std::unique_ptr<VantoryStore> store;
    std::unique_ptr<RecordingPanelWindow> window;
    std::unique_ptr<MenuBarPanelController> controller;
};

TEST_F(MenuPanelTest, ShowRefreshesTheFlagsBuildsContentAndHangsThePanelFromTheIcon) {
    desktop.setTrusted(false);
    desktop.setForeignBool(VantoryStore::stageManagerDomain, VantoryStore::stageManagerKey, true);
    // The store starts out contradicting the desktop, so a show that skipped the refresh would
    // leave the permission granted here.
    store->setAccessibilityGranted(true);
    store->setEventTapActive(true);

    controller->show(tray);

    EXPECT_FALSE(store->accessibilityGranted());
    EXPECT_TRUE(store->isStageManagerEnabled());
    EXPECT_TRUE(store->eventTapActive()) << "left to the trigger engine";
    // Content comes first because its measured height decides the frame. The icon's centre at 1312
    // would put the left edge at 1122, beyond the right bound of 1070.
    EXPECT_EQ(log, (std::vector<std::string>{"content", "front (1070,378,380,500)"}));
    EXPECT_EQ(window->proposals, (std::vector<Size>{{380, 852}}));
    EXPECT_TRUE(controller->isShown());
    EXPECT_TRUE(controller->hasMonitors());
}

TEST_F(MenuPanelTest, ShowingWhileShownRunsEveryStepAgainOnTheSamePanel) {
    controller->show(tray);
    auto* firstModel = window->model.get();
    store->setAccessibilityGranted(false);
    desktop.setTrusted(true);
    tray.startTray(Rect{700, 876, 24, 24});
    window->wantedHeight = 600;

    controller->show(tray);

    EXPECT_NE(window->model.get(), firstModel) << "new content";
    EXPECT_EQ(window->created, 1);
    // Taken from the moved icon and the new height: 712 - 190 = 522 and 876 + 2 - 600 = 278.
    EXPECT_EQ(window->frame(), (Rect{522, 278, 380, 600}));
    EXPECT_TRUE(store->accessibilityGranted());
    // Exactly one monitor of each kind answers: the replaced ones are gone.
    input(InputEventType::keyDown, menupanel::escapeKeyCode, true);
    // A monitor left from the first show would add a second entry here or close the panel twice.
    EXPECT_EQ(desktop.eventLog("local"), (std::vector<std::string>{"local keyDown swallowed"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "out"), 1);
}

TEST_F(MenuPanelTest, EveryRequestButQuitClosesThePanelBeforeItRuns) {
    const std::pair<PanelRequest, const char*> requests[] = {
        {PanelRequest::showWorkspacesWheel, "showWorkspacesWheel"},
        {PanelRequest::showTacticalWheel, "showTacticalWheel"},
        {PanelRequest::toggleMeetingShield, "toggleMeetingShield"},
        {PanelRequest::toggleFocusDim, "toggleFocusDim"},
        {PanelRequest::newGlassPin, "newGlassPin"},
        {PanelRequest::captureGroup, "captureGroup"},
        {PanelRequest::openStudio, "openStudio"},
        {PanelRequest::openAccessibility, "openAccessibility"},
        {PanelRequest::relaunch, "relaunch"},
        {PanelRequest::openStageManagerSettings, "openStageManagerSettings"},
    };
    for (const auto& [request, name] : requests) {
        SCOPED_TRACE(name);
        controller->show(tray);
        log.clear();
        window->model->request(request);
        // The position of "out" matters: closing after the action would log the same two entries
        // in reverse.
        EXPECT_EQ(log, (std::vector<std::string>{"out", name}));
        EXPECT_FALSE(controller->hasMonitors());
    }

    controller->show(tray);
    log.clear();
    window->model->applyRow(store->groups().at(1).id);
    EXPECT_EQ(log, (std::vector<std::string>{"out", "applyGroup Mail"}));

    controller->show(tray);
    log.clear();
    window->model->request(PanelRequest::quit);
    EXPECT_EQ(log, (std::vector<std::string>{"quit"}));
    EXPECT_TRUE(controller->isShown());
    EXPECT_TRUE(controller->hasMonitors());
}

TEST_F(MenuPanelTest, TheHotkeyStatusReadsTheStoreWhenClicked) {
    store->setEventTapActive(true);
    controller->show(tray);
    log.clear();
    window->model->hotkeyStatusClicked();
    EXPECT_TRUE(log.empty()) << "ready: no request, the panel stays open";
    EXPECT_TRUE(controller->isShown());

    // The panel is not shown again between the clicks, so a status fixed at show time would still
    // count as ready and send nothing.
    store->setEventTapActive(false);
    window->model->hotkeyStatusClicked();
    EXPECT_EQ(log, (std::vector<std::string>{"out", "relaunch"}));
}

TEST_F(MenuPanelTest, AWrapperWhoseControllerIsGoneDoesNothing) {
    controller->show(tray);
    // Taken out of the window so that the test owns the model and can use it after the controller
    // is destroyed.
    auto model = std::move(window->model);
    controller.reset();
    log.clear();
    model->request(PanelRequest::openStudio);
    model->applyRow(store->groups().at(0).id);
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuPanelTest, ClicksOutsideAndEscapeClose) {
    struct Case {
        const char* what;
        Point at;
        InputEventType type;
        bool closes;
    };
    // The panel spans x 1070 to 1450 and y 378 to 878. The icon point at y 880 lies above it, so
    // that case stays open only because the icon's own rectangle counts as inside too.
    const Case cases[] = {
        {"inside the panel", {1200, 600}, InputEventType::leftMouseDown, false},
        {"on the icon", {1310, 880}, InputEventType::leftMouseDown, false},
        {"elsewhere", {300, 300}, InputEventType::leftMouseDown, true},
        {"elsewhere with the right button", {300, 300}, InputEventType::rightMouseDown, true},
        {"just left of the panel", {1069, 600}, InputEventType::leftMouseDown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->show(tray);
        clickAt(c.at, c.type);
        EXPECT_EQ(controller->isShown(), !c.closes);
        EXPECT_EQ(controller->hasMonitors(), !c.closes);
    }

    controller->show(tray);
    input(InputEventType::keyDown, 12, true);
    EXPECT_TRUE(controller->isShown());
    input(InputEventType::keyDown, menupanel::escapeKeyCode, true);
    EXPECT_FALSE(controller->isShown());
    EXPECT_EQ(desktop.eventLog("local"),
              (std::vector<std::string>{"local keyDown delivered", "local keyDown swallowed"}));

    // The panel never has the keyboard: Escape typed into the application in front closes it.
    controller->show(tray);
    input(InputEventType::keyDown, 12);
    EXPECT_TRUE(controller->isShown());
    input(InputEventType::keyDown, menupanel::escapeKeyCode);
    EXPECT_FALSE(controller->isShown());
}

TEST_F(MenuPanelTest, WithoutMonitorsOrIconGeometryThePanelStillOpensAndCloses) {
    // Both registrations fail for the coming show, which has to carry on without them. The later
    // click then reaches no monitor, and the panel stays up until close is called.
    desktop.failNext("addGlobalMonitor");
    desktop.failNext("addLocalMonitor");
    tray.startTray(std::nullopt);
    desktop.setPointerLocation({200, 700});

    controller->show(tray);
    // The pointer is an anchor of zero size: 200 - 190 = 10 and 700 + 2 - 500 = 202.
    EXPECT_EQ(window->frame(), (Rect{10, 202, 380, 500})) << "anchored at the pointer";
    EXPECT_FALSE(controller->hasMonitors());
    clickAt({900, 100});
    EXPECT_TRUE(controller->isShown());
    controller->close();
    EXPECT_FALSE(controller->isShown());

    desktop.setScreens({});
    desktop.setPointerLocation({200, 700});
    controller->show(tray);
    EXPECT_EQ(window->frame(), (Rect{10, 202, 380, 500})) << "the default visible frame";
}

TEST_F(MenuPanelTest, TheOpenPanelFollowsTheStore) {
    controller->show(tray);
    auto& model = *window->model;
    int changes = 0;
    QObject::connect(&model, &MenuBarPanelModel::changed, [&] { ++changes; });

    // Each of the three visible changes in this test raises changed exactly once, and does so
    // without a run of the scheduler.
    store->updatePins([](auto& pins) { pins.push_back({Uuid::random(), nullptr, "pin", 1, {}}); });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.state().tiles[2].detail, "1 pinned");
    EXPECT_TRUE(model.state().tiles[2].isOn);

    auto renamed = store->groups().at(0);
    renamed.name = "Deep Work";
    store->upsertGroup(renamed);
    EXPECT_EQ(changes, 2);
    store->setActiveStickyGroupID(renamed.id);
    EXPECT_EQ(model.state().rows.at(0).group.name, "Deep Work");
    EXPECT_TRUE(model.state().rows.at(0).isActiveSticky);
    EXPECT_EQ(model.state().statusText, "Deep Work active");
    EXPECT_EQ(changes, 3);

    store->setHapticsEnabled(false);
    EXPECT_EQ(changes, 3) << "a change the panel does not show repaints nothing";
    EXPECT_EQ(window->frame().height, 500) << "the height stays as measured at show";
}

TEST_F(MenuPanelTest, NoticesShowWhereTheDesktopHasThem) {
    desktop.setTrusted(false);
    desktop.setForeignBool(VantoryStore::stageManagerDomain, VantoryStore::stageManagerKey, true);
    controller->show(tray);
    EXPECT_EQ(window->model->state().accessibilityNotice->title, "Accessibility needed");
    EXPECT_TRUE(window->model->state().stageManagerNotice);

    // Linux has neither the permission nor Stage Manager: the trigger's grabs show in the
    // hotkey status alone.
    window->platform = MenuBarPanelPlatform::forLinux();
    desktop.setTrusted(true);
    controller->show(tray);
    const auto& s = window->model->state();
    EXPECT_FALSE(s.accessibilityNotice);
    EXPECT_FALSE(s.stageManagerNotice);
    EXPECT_EQ(s.hotkey.text, "Hotkeys paused");
}

TEST_F(MenuPanelTest, HoverStartsEmptyAtEveryShow) {
    controller->show(tray);
    const auto id = store->groups().at(0).id;
    // No leave follows this enter. The hover is held by the model, so the next show drops it by
    // building a new one.
    window->model->rowHover(id, true);
    EXPECT_EQ(window->model->hoveredGroupID(), id);
    controller->show(tray);
    EXPECT_EQ(window->model->hoveredGroupID(), std::nullopt);
}

} // namespace
