// The wheel on a real X server with openbox and a compositing manager, split into two monitors:
// opened at the pointer it stands centred there on the monitor under it, pointer moves made with
// XTEST hover its slices, a click elsewhere closes it, and the xterm in front keeps the keyboard
// focus throughout; a toast shows at the top centre and leaves 2.2 s later. A screenshot of the
// live wheel is saved beside the test program (renders/wheel-x11-live.png).

#include "app/VantoryStore.h"
#include "app/WheelPanelController.h"
#include "app/WindowEngine.h"
#include "core/WheelFace.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/NoHaptics.h"
#include "linux/X11Input.h"
#include "tests/linux/PrivateDisplay.h"
#include "tests/support/X11UiSupport.h"
#include "tests/support/XvfbFramebuffer.h"
#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"
#include "ui/QtScheduler.h"
#include "ui/QtScreens.h"
#include "ui/QtWheelSurfaces.h"
#include "ui/WheelPainter.h"
#include "ui/WheelSurfaceViews.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <xcb/xcb.h>

namespace vantory {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing::run;

// Reads the X events the services' connection has queued: a reply read for a request can
// bring events along, which then no longer wake the socket notifier.
std::function<void()> pumpX = [] {};

// Runs the event loop until done() holds; the limit only guards against a hang.
template <typename Pred> bool waitFor(Pred done, std::chrono::milliseconds limit = 20s) {
    return testing::waitFor(
        [&] {
            pumpX();
            return done();
        },
        limit);
}

std::string activeWindow() {
    const auto out = run("xprop -root _NET_ACTIVE_WINDOW");
    const auto hash = out.find('#');
    return hash == std::string::npos
               ? ""
               : out.substr(hash + 2, out.find_first_of(",\n", hash) - hash - 2);
}

class WheelX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qt_ = testing::QtOnPrivateDisplay::start("wheel_x11_tests");
        if (qt_) qt_->splitIntoTwoMonitors();
    }
    static void TearDownTestSuite() { qt_.reset(); }

    void SetUp() override {
        if (!qt_) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        char pattern[] = "/tmp/vantory-wheel-x11-XXXXXX";
        root_ = mkdtemp(pattern);
        scheduler_ = std::make_unique<QtScheduler>();
        auto conn = x11::X11Connection::open(qt_->display.name());
        ASSERT_TRUE(conn);
        services_ = std::make_unique<LinuxDesktopServices>(std::move(conn), *scheduler_,
                                                           root_ / "settings.json");
        auto& s = *services_;
        notifier_ = std::make_unique<QSocketNotifier>(s.context.x().fileDescriptor(),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                         [this] { services_->context.pump(); });
        pumpX = [this] { services_->context.pump(); };
        input_ = std::make_unique<X11Input>(s.context);
        // Qt's ratio on each monitor, as the program sees its screens.
        screens_ = std::make_unique<QtScaledScreens>(s.screens);
        store_ = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{*scheduler_, s.settings, s.accessibility, root_, {}});
        const Desktop desktop{*scheduler_,    s.accessibility, s.windowList, s.spaces,
                              s.applications, s.workspace,     *screens_,    *input_,
                              s.processes,    s.settings,      haptics_};
        engine_ = std::make_unique<WindowEngine>(*store_, desktop);
        surfaces_ = std::make_unique<QtWheelSurfaces>(*store_, *scheduler_);
        controller_ =
            std::make_unique<WheelPanelController>(*store_, *engine_, desktop, *surfaces_);
        controller_->onExecuteSlice = [this](const WheelSlicePayload&) { ++executed_; };
        controller_->preparePanels();
    }
    void TearDown() override {
        pumpX = [] {};
        controller_.reset();
        surfaces_.reset();
        engine_.reset();
        store_.reset();
        input_.reset();
        screens_.reset();
        notifier_.reset();
        services_.reset();
        scheduler_.reset();
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            processes_.terminate(*it);
            processes_.waitForExit(*it, Seconds(5));
        }
        if (!root_.empty()) fs::remove_all(root_);
    }

    void spawn(const std::string& program, std::vector<std::string> args) {
        auto pid = processes_.spawn(program, std::move(args), {.nullStdio = true});
        ASSERT_TRUE(pid) << program;
        children_.push_back(*pid);
    }
    // An xterm on the left monitor that has the keyboard focus; returns its window.
    std::string focusedXterm() {
        spawn("xterm", {"-title", "wheel-xterm", "-geometry", "60x15+100+100"});
        std::string id;
        waitFor([&] {
            const auto out = run("xdotool search --name '^wheel-xterm$' 2>/dev/null");
            if (out.empty()) return false;
            char buf[32];
            std::snprintf(buf, sizeof buf, "0x%lx", std::stoul(out));
            id = buf;
            return true;
        });
        if (id.empty()) return "";
        run("xdotool windowactivate --sync " + id + " 2>/dev/null");
        waitFor([&] { return activeWindow() == id; });
        return id;
    }
    // The user's hand, through XTEST (a warp would make no raw motion); the top-left space
    // starts at the left monitor's corner, as the root does.
    void movePointer(int x, int y) { post(InputEventType::mouseMoved, x, y); }
    void click(int x, int y) {
        post(InputEventType::leftMouseDown, x, y);
        post(InputEventType::leftMouseUp, x, y);
    }
    void post(InputEventType type, int x, int y) {
        const auto event = input_->makeMouseEvent(type, {double(x), double(y)}, MouseButton::left);
        ASSERT_TRUE(event);
        input_->postEvent(*event);
        services_->context.x().sync();
    }
    QtFloatingPanel* panel(WheelSurface kind) { return surfaces_->panel(kind); }

    static std::unique_ptr<testing::QtOnPrivateDisplay> qt_;
    fs::path root_;
    PosixProcesses processes_;
    std::vector<Pid> children_;
    NoHaptics haptics_;
    std::unique_ptr<QtScheduler> scheduler_;
    std::unique_ptr<LinuxDesktopServices> services_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<X11Input> input_;
    std::unique_ptr<QtScaledScreens> screens_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<WindowEngine> engine_;
    std::unique_ptr<QtWheelSurfaces> surfaces_;
    std::unique_ptr<WheelPanelController> controller_;
    int executed_ = 0;
};
std::unique_ptr<testing::QtOnPrivateDisplay> WheelX11::qt_;

TEST_F(WheelX11, OpensAtThePointerHoversClosesAndNeverTakesTheFocus) {
    spawn("xcompmgr", {});
    ASSERT_TRUE(waitFor([] { return QtFloatingPanels::compositorRunning(); }));
    const std::string xterm = focusedXterm();
    ASSERT_FALSE(xterm.empty());
    ASSERT_EQ(services_->screens.screens().size(), 2u);

    // The pointer on the right monitor; the wheel's centre lands on it.
    movePointer(1400, 500);
    const Point at = services_->screens.pointerLocation();
    // The bottom-left space of a 1080-high screen counts pixel rows from the bottom one.
    ASSERT_EQ(at, (Point{1400, 579}));
    controller_->openWheel({}, WheelRing::workspaces, at);
    QtFloatingPanel* wheel = panel(WheelSurface::wheel);
    ASSERT_TRUE(wheel);
    ASSERT_TRUE(waitFor([&] { return wheel->isVisible() && store_->wheelPresented(); }));
    // Centre 280 from the panel's left and 279 from its top.
    ASSERT_TRUE(waitFor([&] { return wheel->geometry().topLeft() == QPoint(1120, 222); }))
        << wheel->geometry().x() << "," << wheel->geometry().y();
    EXPECT_EQ(wheel->geometry().size(), QSize(560, 610));

    // XTEST moves: straight up hovers slice 0, down and right slice 2 of the six.
    movePointer(1400, 380);
    EXPECT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == 0; }));
    movePointer(1400 + 100, 500 + 60);
    EXPECT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == 2; }));
    EXPECT_TRUE(waitFor(
        [&] { return panel(WheelSurface::ghost) && panel(WheelSurface::ghost)->isVisible(); }));
    // The springs settled, for the picture.
    auto* ghostView =
        static_cast<LiveDesktopGhostOverlayView*>(panel(WheelSurface::ghost)->contentWidget());
    EXPECT_TRUE(waitFor(
        [&] { return !surfaces_->wheelView()->isAnimating() && !ghostView->isAnimating(); }));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 1000, 150, 800, 760);
    QDir().mkpath(QCoreApplication::applicationDirPath() + "/renders");
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + "/renders/wheel-x11-live.png"));
    EXPECT_EQ(activeWindow(), xterm);

    // A click on the xterm, outside the wheel, closes it on the press.
    click(300, 200);
    EXPECT_TRUE(waitFor([&] { return !store_->isWheelVisible(); }));
    EXPECT_TRUE(waitFor([&] { return !wheel->isVisible(); }));
    EXPECT_EQ(executed_, 1); // the slice in the pointer's direction
    EXPECT_EQ(activeWindow(), xterm);
}

TEST_F(WheelX11, AToastShowsAtTheTopCentreForTwoSeconds) {
    const std::string xterm = focusedXterm();
    ASSERT_FALSE(xterm.empty());
    movePointer(1400, 500);
    const auto shownAt = std::chrono::steady_clock::now();
    controller_->showToast(
        {Uuid::random(), "Applied Deep Work", "3 windows", "checkmark.circle.fill", "#34D399"});
    QtFloatingPanel* toast = panel(WheelSurface::toast);
    ASSERT_TRUE(toast);
    ASSERT_TRUE(waitFor([&] { return toast->isVisible(); }));
    // Centred on the right monitor, 6 points below its top.
    EXPECT_EQ(toast->geometry(), QRect(1160, 6, 560, 96));
    EXPECT_TRUE(waitFor([&] { return !toast->isVisible(); }, 10s));
    const double shownFor =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - shownAt).count();
    EXPECT_GE(shownFor, 2.2);
    EXPECT_LT(shownFor, 6);
    EXPECT_FALSE(store_->activeToast());
    EXPECT_EQ(activeWindow(), xterm);
}

// The toast's window is made ahead only once the wheel is used, as it closes: a start the wheel
// never follows makes none, and an apply's toast, which comes after the close, finds it made.
TEST_F(WheelX11, TheToastsWindowIsMadeAheadOnceTheWheelIsUsed) {
    QtFloatingPanel* toast = panel(WheelSurface::toast);
    ASSERT_TRUE(toast);
    waitFor([] { return false; }, 3500ms);
    EXPECT_FALSE(toast->testAttribute(Qt::WA_WState_Created));

    movePointer(1400, 500);
    controller_->openWheel({}, WheelRing::workspaces, services_->screens.pointerLocation());
    ASSERT_TRUE(waitFor([&] { return store_->wheelPresented(); }));
    // Not while the wheel shows: its frames come first.
    waitFor([] { return false; }, 200ms);
    EXPECT_FALSE(toast->testAttribute(Qt::WA_WState_Created));
    controller_->closeWheel();
    EXPECT_TRUE(waitFor([&] { return toast->testAttribute(Qt::WA_WState_Created); }));
    EXPECT_FALSE(toast->isVisible());
}

// Two monitors of different ratios side by side on one screen, as RandR shows them: the left
// one 1200 x 1600 pixels at one device pixel to the point, the right one 2000 x 1600 at two
// (QT_SCREEN_SCALE_FACTORS), with no compositing manager, so the wheel is cut to its shape.
class WheelX11MixedRatios : public WheelX11 {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vantory-wheel-fb-XXXXXX";
        framebufferFolder_ = mkdtemp(pattern);
        setenv("QT_SCREEN_SCALE_FACTORS", "left=1;right=2", 1);
        qt_ = testing::QtOnPrivateDisplay::start(
            "wheel_x11_tests", {"-fbdir", framebufferFolder_.string()}, "3200x1600x24",
            {"xrandr --setmonitor left 1200/317x1600/423+0+0 screen",
             "xrandr --setmonitor right 2000/529x1600/423+1200+0 none",
             // A plain blue desktop, where a wheel cut short would show.
             "xsetroot -solid '#3a6ea5'"});
    }
    static void TearDownTestSuite() {
        qt_.reset();
        unsetenv("QT_SCREEN_SCALE_FACTORS");
        fs::remove_all(framebufferFolder_);
    }
    static inline fs::path framebufferFolder_;
};

TEST_F(WheelX11MixedRatios, TheWheelShowsWholeHitsAndPlacesRightOnEachMonitor) {
    std::string qtScreens;
    for (const QScreen* s : QGuiApplication::screens())
        qtScreens += s->name().toStdString() + " " + std::to_string(s->devicePixelRatio()) + "; ";
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << qtScreens;
    const testing::XvfbFramebuffer framebuffer(framebufferFolder_ / "Xvfb_screen0");
    ASSERT_TRUE(framebuffer.valid());
    auto& x = services_->context.x();

    struct Monitor {
        int left;
        int width;
        double ratio;
    };
    for (const Monitor m : {Monitor{0, 1200, 1}, Monitor{1200, 2000, 2}}) {
        const double r = m.ratio;
        SCOPED_TRACE(r);
        const int cx = m.left + m.width / 2, cy = 800;
        movePointer(cx, cy);
        const auto screen = engine_->screenUnderMouse();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->frame.x, m.left);
        ASSERT_EQ(screen->backingScaleFactor, r) << qtScreens;

        // Where the wheel will stand: its hub (up and left of the pointer, which Xvfb draws), the
        // middle of each of its six slices; and two corners of its window, which stay desktop.
        auto place = [&](double points, double degrees) {
            const double a = degrees * std::numbers::pi / 180;
            return QPoint(int(cx + points * r * std::cos(a)), int(cy + points * r * std::sin(a)));
        };
        std::vector<QPoint> wheelPoints{place(40, -135)};
        for (double degrees : {-90, -30, 30, 90, 150, 210})
            wheelPoints.push_back(place(150, degrees));
        const std::vector<QPoint> corners{QPoint(int(cx - 272 * r), int(cy - 271 * r)),
                                          QPoint(int(cx + 272 * r), int(cy - 271 * r))};
        auto snapshot = [&](const std::vector<QPoint>& points) {
            std::vector<std::uint32_t> out;
            for (QPoint p : points)
                out.push_back(framebuffer.at(p.x(), p.y()));
            return out;
        };
        // The desktop as it stands once nothing paints it any more.
        waitFor(testing::unchangedFor([&] { return snapshot(wheelPoints); }));
        const auto wheelBefore = snapshot(wheelPoints);
        const auto cornersBefore = snapshot(corners);

        controller_->openWheel({}, WheelRing::workspaces, services_->screens.pointerLocation());
        QtFloatingPanel* wheel = panel(WheelSurface::wheel);
        ASSERT_TRUE(wheel);
        ASSERT_TRUE(waitFor([&] { return wheel->isVisible() && store_->wheelPresented(); }));
        // 560 x 610 points about the pointer, in the monitor's device pixels.
        std::optional<Rect> onScreen;
        EXPECT_TRUE(waitFor([&] {
            onScreen = x11::clientRect(x, x11::WindowId(wheel->winId()));
            return onScreen && onScreen->x == cx - 280 * r &&
                   std::abs(onScreen->y - (cy - 279 * r)) <= r && onScreen->w() == 560 * r &&
                   onScreen->h() == 610 * r;
        })) << (onScreen ? onScreen->x : -1)
            << "," << (onScreen ? onScreen->y : -1) << " " << (onScreen ? onScreen->w() : -1) << "x"
            << (onScreen ? onScreen->h() : -1);

        // Seen whole before the pointer moves; the window's corners still show the desktop.
        const bool whole = waitFor([&] {
            const auto now = snapshot(wheelPoints);
            for (std::size_t i = 0; i < now.size(); ++i)
                if (testing::XvfbFramebuffer::difference(now[i], wheelBefore[i]) < 24) return false;
            return true;
        });
        if (!whole) {
            const auto now = snapshot(wheelPoints);
            for (std::size_t i = 0; i < now.size(); ++i)
                ADD_FAILURE() << "at " << wheelPoints[i].x() << "," << wheelPoints[i].y() << ": "
                              << std::hex << wheelBefore[i] << " then " << now[i];
        }
        // What the screen shows, for a reviewer: <build>/ui/renders/wheel-x11-mixed-<ratio>.xwd.
        fs::create_directories(QCoreApplication::applicationDirPath().toStdString() + "/renders");
        fs::copy_file(framebufferFolder_ / "Xvfb_screen0",
                      QCoreApplication::applicationDirPath().toStdString() +
                          "/renders/wheel-x11-mixed-" + std::to_string(int(r)) + ".xwd",
                      fs::copy_options::overwrite_existing);
        const auto cornersNow = snapshot(corners);
        for (std::size_t i = 0; i < corners.size(); ++i)
            EXPECT_LT(testing::XvfbFramebuffer::difference(cornersNow[i], cornersBefore[i]), 24)
                << "corner " << i;

        // Hits in points: 40 up is the dead zone, 150 up the top slice, 150 down and right
        // the third.
        movePointer(cx, int(cy - 40 * r));
        // Seen once the wheel knows the pointer left its centre.
        EXPECT_TRUE(waitFor([&] { return store_->pointerState().distance() > 30; }))
            << store_->pointerState().distance();
        EXPECT_FALSE(store_->hoveredSliceIndex().has_value());
        movePointer(cx, int(cy - 150 * r));
        EXPECT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == 0; }));
        const QPoint third = place(150, 30);
        movePointer(third.x(), third.y());
        EXPECT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == 2; }));
        controller_->closeWheel();
        EXPECT_TRUE(waitFor([&] { return !wheel->isVisible(); }));
    }

    // An apply on the monitor at ratio 2: the window keeps 8 points (16 pixels) of padding.
    spawn("xterm", {"-title", "mixed-xterm", "-geometry", "60x15+100+100"});
    const Pid xtermPid = children_.back();
    x11::WindowId xterm = 0;
    ASSERT_TRUE(waitFor([&] {
        const auto out = run("xdotool search --name '^mixed-xterm$' 2>/dev/null");
        if (out.empty()) return false;
        xterm = x11::WindowId(std::stoul(out));
        return true;
    }));
    // Named before it maps: openbox places a window as it maps it, over any frame set before.
    ASSERT_TRUE(waitFor([&] {
        return x11::isViewable(x, xterm) && x11::frameExtents(x, xterm) != x11::Extents{};
    }));
    std::optional<RunningApplication> app;
    ASSERT_TRUE(waitFor([&] {
        return (app = runningApplication(services_->applications, xtermPid)) && app->bundleID;
    }));
    WorkspaceGroup group{Uuid::random(), "Whole", "", "square", "#38BDF8", {}, false, 8, 8};
    LayoutSlot slot;
    slot.id = Uuid::random();
    slot.bundleID = *app->bundleID;
    slot.appName = "XTerm";
    slot.rect = {0, 0, 1, 1};
    group.slots.push_back(slot);
    movePointer(2200, 800);
    const auto right = engine_->screenUnderMouse();
    ASSERT_TRUE(right && right->backingScaleFactor == 2);
    bool done = false;
    engine_->applyGroup(group, right, false, [&](const WorkspaceApplyReport&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }, 30s));
    std::optional<Rect> placed;
    EXPECT_TRUE(waitFor([&] {
        placed = x11::outerFrame(x, xterm);
        return placed && std::abs(placed->x - (1200 + 16)) <= 1 && std::abs(placed->y - 16) <= 1;
    })) << (placed ? placed->x : -1)
        << "," << (placed ? placed->y : -1);
    EXPECT_LE(placed ? placed->maxX() : 0, 3200 - 16);
}

// An image's pixel as the screen shows it over an opaque colour (0xRRGGBB).
std::uint32_t shownOver(QRgb pixel, std::uint32_t under) {
    const auto over = [&](int src, int dst) {
        return std::uint32_t(src + dst * (255 - qAlpha(pixel)) / 255);
    };
    return over(qRed(pixel), int(under >> 16 & 0xFF)) << 16 |
           over(qGreen(pixel), int(under >> 8 & 0xFF)) << 8 | over(qBlue(pixel), int(under & 0xFF));
}

// The framebuffer shows each point's colour, within a small tolerance, by the end of limit.
void expectShown(const testing::XvfbFramebuffer& framebuffer,
                 const std::vector<std::pair<QPoint, std::uint32_t>>& points,
                 std::chrono::milliseconds limit, const std::string& what) {
    waitFor(
        [&] {
            for (const auto& [at, colour] : points)
                if (testing::XvfbFramebuffer::difference(framebuffer.at(at.x(), at.y()), colour) >
                    9)
                    return false;
            return true;
        },
        limit);
    for (const auto& [at, colour] : points)
        EXPECT_LE(testing::XvfbFramebuffer::difference(framebuffer.at(at.x(), at.y()), colour), 9)
            << what << " at " << at.x() << "," << at.y() << std::hex << ": " << colour
            << " shown as " << framebuffer.at(at.x(), at.y());
}

// One screen seen in Xvfb's framebuffer, with a compositing manager:
// the ghost of a hovered workspace as the screen shows it, at one device pixel to the point and
// (below) at two.
class WheelX11Ghost : public WheelX11 {
protected:
    static void SetUpTestSuite() { startWithFramebuffer("1920x1080x24"); }
    static void startWithFramebuffer(const std::string& screen) {
        char pattern[] = "/tmp/vantory-ghost-fb-XXXXXX";
        framebufferFolder_ = mkdtemp(pattern);
        qt_ = testing::QtOnPrivateDisplay::start("wheel_x11_tests",
                                                 {"-fbdir", framebufferFolder_.string()}, screen);
    }
    static void TearDownTestSuite() {
        qt_.reset();
        unsetenv("QT_SCALE_FACTOR");
        fs::remove_all(framebufferFolder_);
    }
    void crossFadesByWindowOpacityAndLooksAsPainted();
    void showsEachGroupWholeWithoutACompositor();
    // Opens the wheel with the pointer at the screen's centre; its panel once presented, else null.
    QtFloatingPanel* openWheelAtScreenCentre() {
        const double r = QGuiApplication::primaryScreen()->devicePixelRatio();
        movePointer(int(960 * r), int(540 * r));
        controller_->openWheel({}, WheelRing::workspaces, services_->screens.pointerLocation());
        QtFloatingPanel* wheel = panel(WheelSurface::wheel);
        if (!wheel || !waitFor([&] { return wheel->isVisible() && store_->wheelPresented(); }))
            return nullptr;
        return wheel;
    }
    void wheelFadesInByWindowOpacityAndSettlesAsPainted();
    // Starts a compositor and returns the desktop's colour once the framebuffer shows it drawn
    // by the compositor: on a busy machine its first paint of the root comes late, and a colour
    // read before it is the bare root's.
    std::uint32_t startCompositor(const testing::XvfbFramebuffer& framebuffer) {
        const std::uint32_t bare = framebuffer.at(2, 2);
        spawn("xcompmgr", {});
        EXPECT_TRUE(waitFor([] { return QtFloatingPanels::compositorRunning(); }));
        EXPECT_TRUE(waitFor([&] { return framebuffer.at(2, 2) != bare; }, 5s));
        return framebuffer.at(2, 2);
    }
    // A window's opacity as the compositor reads it, 0…1; no property is opaque.
    static double opacityOf(QWidget* w) {
        auto* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const char name[] = "_NET_WM_WINDOW_OPACITY";
        auto* atomReply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = atomReply ? atomReply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atomReply);
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, xcb_window_t(w->winId()), atom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        double value = 1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<uint32_t*>(xcb_get_property_value(reply)) / double(0xFFFFFFFFu);
        std::free(reply);
        return value;
    }
    // The settled ghost of a group as the screen should show it: painted as the view paints it,
    // over what lies under the ghost, at points of its panes away from the wheel; with the group
    // shown before, also at points where the two ghosts differ (their labels, say).
    void expectGhostOnScreen(const testing::XvfbFramebuffer& framebuffer,
                             const WorkspaceGroup& group, std::uint32_t under,
                             const QRect& wheelArea,
                             const std::optional<WorkspaceGroup>& before = std::nullopt);
    // The screen as it stands, kept beside the test program (renders/<name>@<ratio>x.xwd).
    static void keepScreen(const std::string& name) {
        const std::string renders =
            QCoreApplication::applicationDirPath().toStdString() + "/renders";
        fs::create_directories(renders);
        const int r = int(QGuiApplication::primaryScreen()->devicePixelRatio());
        fs::copy_file(framebufferFolder_ / "Xvfb_screen0",
                      renders + "/" + name + "@" + std::to_string(r) + "x.xwd",
                      fs::copy_options::overwrite_existing);
    }
    static inline fs::path framebufferFolder_;
};

class WheelX11GhostAtRatio2 : public WheelX11Ghost {
protected:
    static void SetUpTestSuite() {
        setenv("QT_SCALE_FACTOR", "2", 1);
        startWithFramebuffer("3840x2160x24");
    }
};

// Counts the paints of the widgets watched.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void WheelX11Ghost::expectGhostOnScreen(const testing::XvfbFramebuffer& framebuffer,
                                        const WorkspaceGroup& group, std::uint32_t under,
                                        const QRect& wheelArea,
                                        const std::optional<WorkspaceGroup>& before) {
    const double r = QGuiApplication::primaryScreen()->devicePixelRatio();
    const Size size = store_->ghostState().screenSize();
    auto painted = [&](const WorkspaceGroup& g) {
        QImage image = kitImage(QSizeF(size.width, size.height), r);
        QPainter p(&image);
        paintGhost(p, g, size);
        return image;
    };
    const QImage image = painted(group);
    const QRect awayFromWheel = wheelArea.adjusted(-20, -20, 20, 20);
    std::vector<std::pair<QPoint, std::uint32_t>> points;
    for (const auto& pane : WheelFace::ghostPanes(group, size))
        for (double fy : {0.35, 0.5, 0.65}) {
            const QPoint at(int(pane.rect.x + pane.rect.width * 0.3),
                            int(pane.rect.y + pane.rect.height * fy));
            if (awayFromWheel.contains(at)) continue;
            const QPoint device = at * r;
            points.emplace_back(device, shownOver(image.pixel(device), under));
        }
    EXPECT_GE(points.size(), 2u);
    if (before) {
        // Every few pixels where the two ghosts differ clearly, inside the panes shown now.
        const QImage other = painted(*before);
        QRegion panes;
        for (const auto& pane : WheelFace::ghostPanes(group, size))
            panes +=
                QRectF(pane.rect.x + 2, pane.rect.y + 2, pane.rect.width - 4, pane.rect.height - 4)
                    .toAlignedRect();
        std::vector<std::pair<QPoint, std::uint32_t>> changed;
        for (int y = 0; y < image.height(); y += 3) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            const auto* otherLine = reinterpret_cast<const QRgb*>(other.constScanLine(y));
            for (int x = 0; x < image.width(); x += 3) {
                if (line[x] == otherLine[x]) continue;
                const QPoint at(int(x / r), int(y / r));
                const std::uint32_t now = shownOver(line[x], under);
                if (!panes.contains(at) || awayFromWheel.contains(at) ||
                    testing::XvfbFramebuffer::difference(now, shownOver(otherLine[x], under)) < 60)
                    continue;
                changed.emplace_back(QPoint(x, y), now);
            }
        }
        EXPECT_GE(changed.size(), 8u) << group.name << " after " << before->name;
        const std::size_t step = std::max<std::size_t>(1, changed.size() / 40);
        for (std::size_t i = 0; i < changed.size(); i += step)
            points.push_back(changed[i]);
    }
    expectShown(framebuffer, points, 5s, group.name);
}

void WheelX11Ghost::crossFadesByWindowOpacityAndLooksAsPainted() {
    const testing::XvfbFramebuffer framebuffer(framebufferFolder_ / "Xvfb_screen0");
    ASSERT_TRUE(framebuffer.valid());
    const std::uint32_t desktop = startCompositor(framebuffer);
    ASSERT_FALSE(HasFailure());
    const auto opacity = opacityOf;

    const double r = QGuiApplication::primaryScreen()->devicePixelRatio();
    const int cx = int(960 * r), cy = int(540 * r);
    QtFloatingPanel* wheel = openWheelAtScreenCentre();
    ASSERT_TRUE(wheel) << "no wheel presented";

    auto looksAsPainted = [&](const WorkspaceGroup& group) {
        expectGhostOnScreen(framebuffer, group, desktop, wheel->geometry());
    };

    // Straight up hovers slice 0; down and right slice 2.
    const QPoint up(cx, int(cy - 150 * r)), downRight(int(cx + 130 * r), int(cy + 75 * r));
    movePointer(up.x(), up.y());
    ASSERT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == 0; }));
    QtFloatingPanel* ghost = panel(WheelSurface::ghost);
    ASSERT_TRUE(ghost && ghost->companion());
    ASSERT_TRUE(waitFor([&] { return ghost->isVisible(); }));
    auto* view = static_cast<LiveDesktopGhostOverlayView*>(ghost->contentWidget());
    ASSERT_TRUE(waitFor([&] { return !view->isAnimating(); }));
    const WorkspaceGroup first = *store_->ghostState().group();
    looksAsPainted(first);

    movePointer(downRight.x(), downRight.y());
    ASSERT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == 2; }));
    const WorkspaceGroup second = *store_->ghostState().group();
    ASSERT_NE(first.id, second.id);
    ASSERT_TRUE(waitFor([&] { return !view->isAnimating(); }));
    // The group coming in is seen whole, the one going not at all.
    EXPECT_NEAR(opacity(ghost->companion()), 1, 1e-6);
    EXPECT_NEAR(opacity(ghost), 0, 1e-6);
    looksAsPainted(second);
    keepScreen("ghost-x11-settled");

    // Back to the group the ghost's own window holds: faded in again and painted nowhere,
    // each window's opacity stepping its own way while the screen shows frames between them.
    PaintCounter counter;
    for (QWidget* w :
         {static_cast<QWidget*>(ghost), ghost->contentWidget(),
          static_cast<QWidget*>(ghost->companion()), ghost->companion()->contentWidget()})
        w->installEventFilter(&counter);
    // Every opacity the windows are given, however busy the machine: the X property is read
    // once the fade is done.
    std::vector<double> entering, leaving;
    QObject::connect(ghost->windowHandle(), &QWindow::opacityChanged, &counter,
                     [&](qreal o) { entering.push_back(o); });
    QObject::connect(ghost->companion()->windowHandle(), &QWindow::opacityChanged, &counter,
                     [&](qreal o) { leaving.push_back(o); });
    movePointer(up.x(), up.y());
    ASSERT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == 0; }));
    bool kept = false;
    waitFor([&] {
        if (!kept && opacity(ghost) > 0.4) {
            keepScreen("ghost-x11-mid-fade");
            kept = true;
        }
        return !view->isAnimating();
    });
    auto between = [](const std::vector<double>& v) {
        return std::count_if(v.begin(), v.end(), [](double o) { return o > 0 && o < 1; });
    };
    auto list = [](const std::vector<double>& v) {
        std::string out;
        for (double o : v)
            out += std::to_string(o).substr(0, 4) + " ";
        return out;
    };
    // A frame that came after the whole fade, on a busy machine, goes straight to the end;
    // any frame before it shows a step between.
    ASSERT_FALSE(entering.empty() || leaving.empty());
    if (entering.size() > 1) {
        EXPECT_GE(between(entering), 1) << list(entering);
    }
    if (leaving.size() > 1) {
        EXPECT_GE(between(leaving), 1) << list(leaving);
    }
    EXPECT_TRUE(std::is_sorted(entering.begin(), entering.end())) << list(entering);
    EXPECT_TRUE(std::is_sorted(leaving.rbegin(), leaving.rend())) << list(leaving);
    EXPECT_NEAR(opacity(ghost), 1, 1e-6);
    EXPECT_NEAR(opacity(ghost->companion()), 0, 1e-6);
    // What is checked is that nothing happens: no frame is painted while the ghost stands still.
    waitFor([] { return false; }, 200ms);
    EXPECT_EQ(counter.paints, 0);
    looksAsPainted(first);
    controller_->closeWheel();
    EXPECT_TRUE(waitFor([&] { return !ghost->isVisible() && !ghost->companion()->isVisible(); }));

    // Opened again, its windows given back meanwhile, the ghost shows as before.
    EXPECT_TRUE(waitFor([&] {
        return !ghost->testAttribute(Qt::WA_WState_Created) &&
               !ghost->companion()->testAttribute(Qt::WA_WState_Created);
    }));
    movePointer(cx, cy);
    controller_->openWheel({}, WheelRing::workspaces, services_->screens.pointerLocation());
    ASSERT_TRUE(waitFor([&] { return wheel->isVisible() && store_->wheelPresented(); }));
    movePointer(downRight.x(), downRight.y());
    ASSERT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == 2; }));
    ASSERT_TRUE(waitFor([&] { return ghost->isVisible() && !view->isAnimating(); }));
    EXPECT_NEAR(opacity(ghost), 1, 1e-6);
    looksAsPainted(second);
    controller_->closeWheel();
}

// With a compositor the wheel fades in by its window's opacity, its frames painted at full
// strength; settled, the screen shows it as it paints at rest over the desktop.
void WheelX11Ghost::wheelFadesInByWindowOpacityAndSettlesAsPainted() {
    const testing::XvfbFramebuffer framebuffer(framebufferFolder_ / "Xvfb_screen0");
    ASSERT_TRUE(framebuffer.valid());
    const std::uint32_t desktop = startCompositor(framebuffer);
    ASSERT_FALSE(HasFailure());
    const double r = QGuiApplication::primaryScreen()->devicePixelRatio();
    const int cx = int(960 * r), cy = int(540 * r);
    movePointer(cx, cy);

    // Each frame's window opacity, as Qt hands it to the window.
    std::vector<double> fades;
    controller_->openWheel({}, WheelRing::workspaces, services_->screens.pointerLocation());
    QtFloatingPanel* wheel = panel(WheelSurface::wheel);
    WheelOverlayView* view = surfaces_->wheelView();
    ASSERT_TRUE(wheel && view);
    view->onPainted = [&] { fades.push_back(wheel->windowOpacity()); };
    ASSERT_TRUE(waitFor(
        [&] { return wheel->isVisible() && store_->wheelPresented() && !view->isAnimating(); }));
    view->onPainted = nullptr;
    ASSERT_FALSE(fades.empty());
    EXPECT_TRUE(std::any_of(fades.begin(), fades.end(), [](double o) { return o > 0 && o < 1; }));
    EXPECT_TRUE(std::is_sorted(fades.begin(), fades.end()));
    EXPECT_EQ(fades.back(), 1);
    EXPECT_NEAR(opacityOf(wheel), 1, 1e-6);

    // The settled wheel as painted, over the desktop, at the middle of each slice.
    QImage settled = kitImage(QSizeF(wheel->size()), r);
    {
        QPainter p(&settled);
        view->paintSettled(p);
    }
    const QPoint origin = wheel->geometry().topLeft() * r;
    const QPoint centre(cx, cy);
    std::vector<std::pair<QPoint, std::uint32_t>> points;
    for (double degrees : {-90, -30, 30, 90, 150, 210}) {
        const double a = degrees * std::numbers::pi / 180;
        const QPoint at = centre + QPoint(int(150 * r * std::cos(a)), int(150 * r * std::sin(a)));
        points.emplace_back(at, shownOver(settled.pixel(at - origin), desktop));
    }
    expectShown(framebuffer, points, 5s, "the settled wheel");
    controller_->closeWheel();
    EXPECT_TRUE(waitFor([&] { return !wheel->isVisible(); }));
}

TEST_F(WheelX11Ghost, TheWheelFadesInByWindowOpacityAndSettlesAsPainted) {
    wheelFadesInByWindowOpacityAndSettlesAsPainted();
}

TEST_F(WheelX11GhostAtRatio2, TheWheelFadesInByWindowOpacityAndSettlesAsPainted) {
    wheelFadesInByWindowOpacityAndSettlesAsPainted();
}

// Without a compositor the ghost's window is cut to its panes, painted over a dark underlay:
// each hovered group shows whole, whichever group the window was first cut for.
void WheelX11Ghost::showsEachGroupWholeWithoutACompositor() {
    ASSERT_TRUE(waitFor([] { return !QtFloatingPanels::compositorRunning(); }));
    const testing::XvfbFramebuffer framebuffer(framebufferFolder_ / "Xvfb_screen0");
    ASSERT_TRUE(framebuffer.valid());
    const double r = QGuiApplication::primaryScreen()->devicePixelRatio();
    const int cx = int(960 * r), cy = int(540 * r);
    QtFloatingPanel* wheel = openWheelAtScreenCentre();
    ASSERT_TRUE(wheel) << "no wheel presented";
    const std::uint32_t underlay = qcolor(QtFloatingPanel::opaqueUnderlay).rgb() & 0xFFFFFF;
    const QPoint up(cx, int(cy - 150 * r)), downRight(int(cx + 130 * r), int(cy + 75 * r));
    std::optional<WorkspaceGroup> before;
    for (const auto& [at, slice] : {std::pair{up, 0}, {downRight, 2}, {up, 0}}) {
        movePointer(at.x(), at.y());
        ASSERT_TRUE(waitFor([&] { return store_->hoveredSliceIndex() == slice; }));
        QtFloatingPanel* ghost = panel(WheelSurface::ghost);
        ASSERT_TRUE(ghost);
        auto* view = static_cast<LiveDesktopGhostOverlayView*>(ghost->contentWidget());
        ASSERT_TRUE(waitFor([&] { return ghost->isVisible() && !view->isAnimating(); }));
        const WorkspaceGroup group = *store_->ghostState().group();
        expectGhostOnScreen(framebuffer, group, underlay, wheel->geometry(), before);
        if (before) {
            ASSERT_NE(before->id, group.id);
        }
        before = group;
        keepScreen("ghost-x11-no-compositor-" + std::to_string(slice));
    }
    controller_->closeWheel();
}

TEST_F(WheelX11Ghost, ShowsEachGroupWholeWithoutACompositor) {
    showsEachGroupWholeWithoutACompositor();
}

TEST_F(WheelX11GhostAtRatio2, ShowsEachGroupWholeWithoutACompositor) {
    showsEachGroupWholeWithoutACompositor();
}

TEST_F(WheelX11Ghost, CrossFadesByWindowOpacityAndLooksAsPainted) {
    crossFadesByWindowOpacityAndLooksAsPainted();
}

TEST_F(WheelX11GhostAtRatio2, CrossFadesByWindowOpacityAndLooksAsPainted) {
    crossFadesByWindowOpacityAndLooksAsPainted();
}
} // namespace
} // namespace vantory
