// The wheel on a real X server with openbox and a compositing manager, split into two monitors:
// opened at the pointer it stands centred there on the monitor under it, pointer moves made with
// XTEST hover its slices, a click elsewhere closes it, and the xterm in front keeps the keyboard
// focus throughout; a toast shows at the top centre and leaves 2.2 s later. A screenshot of the
// live wheel is saved beside the test program (renders/wheel-x11-live.png).

#include "app/VantoryStore.h"
#include "app/WheelPanelController.h"
#include "app/WindowEngine.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/NoHaptics.h"
#include "linux/X11Input.h"
#include "tests/linux/PrivateDisplay.h"
#include "tests/support/X11UiSupport.h"
#include "ui/QtScheduler.h"
#include "ui/QtWheelSurfaces.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pumpX();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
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
        if (!std::getenv("VANTORY_TEST_DISPLAY")) return;
        display_ = new testing::PrivateDisplay();
        if (display_->name().empty()) return;
        setenv("DISPLAY", display_->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No session bus: Qt would keep what it allocated for one past the leak check.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // Two monitors side by side on the one screen.
        run("xrandr --setmonitor left 960/254x1080/286+0+0 screen 2>&1");
        run("xrandr --setmonitor right 960/254x1080/286+960+0 none 2>&1");
        static int argc = 1;
        static char name[] = "wheel_x11_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        if (!app_) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        char pattern[] = "/tmp/vantory-wheel-x11-XXXXXX";
        root_ = mkdtemp(pattern);
        scheduler_ = std::make_unique<QtScheduler>();
        auto conn = x11::X11Connection::open(display_->name());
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
        store_ = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{*scheduler_, s.settings, s.accessibility, root_, {}});
        const Desktop desktop{*scheduler_,    s.accessibility, s.windowList, s.spaces,
                              s.applications, s.workspace,     s.screens,    *input_,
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

    static testing::PrivateDisplay* display_;
    static QApplication* app_;
    fs::path root_;
    PosixProcesses processes_;
    std::vector<Pid> children_;
    NoHaptics haptics_;
    std::unique_ptr<QtScheduler> scheduler_;
    std::unique_ptr<LinuxDesktopServices> services_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<X11Input> input_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<WindowEngine> engine_;
    std::unique_ptr<QtWheelSurfaces> surfaces_;
    std::unique_ptr<WheelPanelController> controller_;
    int executed_ = 0;
};
testing::PrivateDisplay* WheelX11::display_ = nullptr;
QApplication* WheelX11::app_ = nullptr;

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
    waitFor([] { return false; }, 400ms); // let the springs settle for the picture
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

} // namespace
} // namespace vantory
