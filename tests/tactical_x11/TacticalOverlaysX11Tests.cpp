// Focus Dim and Glass Pin on a real X server with openbox, real client windows and the real
// program pieces: the window engine on the X11 backend, the tactical engine, the Qt panels, the
// in-process region capture, the clipboard and the save dialog. The user's pointer is XTEST
// (xdotool). Everything runs on a display of its own, since the tests start a compositor and
// read the whole screen.

#include "app/TacticalActionsEngine.h"
#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/LinuxFileTree.h"
#include "sim/SimulatedAgentFolderWatch.h"
#include "sim/SimulatedAudioInput.h"
#include "sim/SimulatedDesktop.h"
#include "sim/SimulatedPacking.h"
#include "sim/SimulatedProcessStartTimes.h"
#include "tests/linux/PrivateDisplay.h"
#include "tests/linux/X11TestSupport.h"
#include "tests/support/X11UiSupport.h"
#include "ui/FocusSpotlightView.h"
#include "ui/GlassPinView.h"
#include "ui/QtFloatingPanel.h"
#include "ui/QtPasteboard.h"
#include "ui/QtRegionCapture.h"
#include "ui/QtSavePanel.h"
#include "ui/QtScheduler.h"
#include "ui/QtTacticalPanels.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QScreen>

#include <QWindow>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

// libdbus keeps a buffer of the session bus lookup Qt's X11 plugin makes for its whole life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace vantory {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::run;

// Longer than the shared default: captures and compositing under load take their time.
template <typename Pred> bool waitFor(Pred done, std::chrono::milliseconds limit = 15s) {
    return testing::waitFor(done, limit) || done();
}

std::string hexId(unsigned long id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", id);
    return buf;
}

unsigned long activeWindow() {
    auto out = run("xprop -root _NET_ACTIVE_WINDOW");
    auto hash = out.find('#');
    return hash == std::string::npos ? 0 : std::stoul(out.substr(hash + 2), nullptr, 16);
}

// What the screen shows in a rectangle (composited, when a compositor runs), read from the root
// window as any other client would.
QImage rootPixels(x11::X11Connection& x, QRect area) {
    auto cookie =
        xcb_get_image(x.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(x.xcb(), cookie, nullptr), &std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * area.height() * 4)
        return {};
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

QColor screenAt(x11::X11Connection& x, QPoint at) {
    return rootPixels(x, QRect(at, QSize(1, 1))).pixelColor(0, 0);
}

QImage decode(const std::vector<std::uint8_t>& png) {
    QImage image;
    image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

class TacticalOverlaysX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qt_ = testing::QtOnPrivateDisplay::start("tactical_x11_tests");
        if (qt_) qt_->splitIntoTwoMonitors();
    }
    static void TearDownTestSuite() { qt_.reset(); }

    void SetUp() override {
        if (!qt_) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        char pattern[] = "/tmp/vantory-tactical-x11-XXXXXX";
        root_ = mkdtemp(pattern);
        services_ = std::make_unique<LinuxDesktopServices>(
            x11::X11Connection::open(qt_->display.name()), scheduler_, root_ / "settings.json");
        polling_ = services_->context.startPolling(Seconds{0.02});
        auto& s = *services_;
        store_ = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler_, s.settings, s.accessibility, root_, {}});
        windowEngine_ = std::make_unique<WindowEngine>(
            *store_, Desktop{scheduler_, s.accessibility, s.windowList, s.spaces, s.applications,
                             s.workspace, s.screens, sim_, s.processes, s.settings, sim_});
        engine_ = std::make_unique<TacticalActionsEngine>(
            *store_, *windowEngine_,
            TacticalActionsServices{scheduler_, s.applications, s.workspace, sim_, audio_,
                                    startTimes_, codec_, archiver_, reveal_, openPanel_,
                                    folderWatch_, files_, root_ / "home"},
            TacticalOverlayServices{s.screens, panels_, compositing_, capture_, pasteboard_,
                                    savePanel_},
            [](const fs::path&, WallTime) { return std::vector<AgentSessionInfo>{}; });
        engine_->onToast = [this](const ActionToastPayload& t) { toasts_.push_back(t); };
        // As the program entry wires it.
        windowEngine_->onFocusCutoutsChanged = [this] { engine_->refreshFocusSpotlight(); };
        windowEngine_->start();
    }
    void TearDown() override {
        if (windowEngine_) windowEngine_->stop();
        engine_.reset();
        windowEngine_.reset();
        store_.reset();
        polling_.cancel();
        clients_.clear();
        services_.reset();
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            processes_.terminate(*it);
            processes_.waitForExit(*it, Seconds(5));
        }
        // The next test starts without a compositor.
        waitFor([] { return !QtFloatingPanels::compositorRunning(); });
        if (!root_.empty()) fs::remove_all(root_);
    }

    x11::X11Connection& x() { return services_->context.x(); }
    testing::ClientApp& start(testing::ClientApp::Kind kind, const std::string& geometry) {
        clients_.push_back(std::make_unique<testing::ClientApp>(services_->processes, x(), kind,
                                                                geometry, qt_->display.name()));
        return *clients_.back();
    }
    void activate(x11::WindowId w) {
        run("xdotool windowactivate --sync " + std::to_string(w) + " 2>/dev/null");
        ASSERT_TRUE(waitFor([&] { return activeWindow() == w; }));
    }
    void startCompositor() {
        auto pid = processes_.spawn("xcompmgr", {}, {.nullStdio = true});
        ASSERT_TRUE(pid);
        children_.push_back(*pid);
        ASSERT_TRUE(waitFor([] { return QtFloatingPanels::compositorRunning(); }));
        // And the panels have heard of it.
        ASSERT_TRUE(waitFor([&] { return compositing_.isAvailable(); }));
    }
    // The frame of a client window with its decoration, in root coordinates.
    Rect frameOf(x11::WindowId w) { return x11::outerFrame(x(), w).value_or(Rect{}); }

    static std::unique_ptr<testing::QtOnPrivateDisplay> qt_;

    QtScheduler scheduler_;
    PosixProcesses processes_;
    std::vector<Pid> children_;
    fs::path root_;
    std::unique_ptr<LinuxDesktopServices> services_;
    TimerHandle polling_;
    SimulatedDesktop sim_{scheduler_};
    SimulatedAudioInput audio_;
    SimulatedProcessStartTimes startTimes_;
    SimulatedImageCodec codec_;
    SimulatedArchiver archiver_;
    SimulatedFileReveal reveal_;
    SimulatedOpenPanel openPanel_{scheduler_};
    SimulatedAgentFolderWatch folderWatch_;
    LinuxFileTree files_;
    QtFloatingPanels floating_;
    QtTacticalPanels panels_{floating_};
    QtCompositing compositing_{floating_};
    QtRegionCapture capture_{scheduler_};
    QtPasteboard pasteboard_;
    QtSavePanel savePanel_;
    std::unique_ptr<VantoryStore> store_;
    std::unique_ptr<WindowEngine> windowEngine_;
    std::unique_ptr<TacticalActionsEngine> engine_;
    std::vector<std::unique_ptr<testing::ClientApp>> clients_;
    std::vector<ActionToastPayload> toasts_;
};

std::unique_ptr<testing::QtOnPrivateDisplay> TacticalOverlaysX11::qt_;

TEST_F(TacticalOverlaysX11, FocusDimCoversTheUsableAreaLetsClicksThroughAndFollowsTheWindow) {
    startCompositor();
    testing::DockWindow dock(x());
    // Both on the right-hand monitor.
    auto& term = start(testing::ClientApp::Kind::xterm, "60x15+1000+650");
    auto& logo = start(testing::ClientApp::Kind::xlogo, "300x200+1400+200");
    ASSERT_NE(term.window(), 0u);
    ASSERT_NE(logo.window(), 0u);
    activate(logo.window());
    ASSERT_TRUE(waitFor([&] {
        auto all = services_->screens.screens();
        return all.size() == 2 && all[1].visibleFrame.height == 1080 - testing::panelHeight;
    }));
    const Rect logoFrame = frameOf(logo.window());
    const Rect termFrame = frameOf(term.window());
    // Inside the xterm's text area and inside the logo's window (openbox may park its dock
    // across the middle of the screen: these points keep clear of it).
    const QPoint inTerm(int(termFrame.x) + 60, int(termFrame.maxY()) - 40);
    const QPoint inLogo(int(logoFrame.midX()), int(logoFrame.maxY()) - 15);
    const QPoint onLeft(400, 900);
    // As the screen stands once the clients and the compositor have painted it.
    waitFor(testing::unchangedFor([&] {
        return std::array{screenAt(x(), inTerm), screenAt(x(), inLogo), screenAt(x(), onLeft)};
    }));
    const QColor termBefore = screenAt(x(), inTerm);
    const QColor logoBefore = screenAt(x(), inLogo);
    const QColor leftBefore = screenAt(x(), onLeft);
    // The area of the right-hand monitor, less the dock's strut, relative to which holes are given.
    const Rect rightArea(960, testing::panelHeight, 960, 1080 - testing::panelHeight);
    auto holeOver = [&](x11::WindowId w, const Rect& area) {
        const auto& holes = panels_.focusDimView->content().cutoutRects;
        return holes.size() == 1 && holes[0] == frameOf(w).offsetBy(-area.x, -area.y);
    };

    engine_->toggleFocusSpotlight();
    ASSERT_EQ(toasts_.size(), 1u);
    EXPECT_EQ(toasts_[0].title, "Focus Dim Active");
    QtFloatingPanel* panel = panels_.focusDimWindow;
    ASSERT_TRUE(panel);
    ASSERT_TRUE(
        waitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    EXPECT_EQ(panel->geometry(),
              QRect(960, testing::panelHeight, 960, 1080 - testing::panelHeight));
    const std::string props =
        run("xprop -id " + hexId(panel->winId()) + " _NET_WM_STATE _NET_WM_DESKTOP WM_HINTS");
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                              "_NET_WM_STATE_SKIP_TASKBAR", "4294967295"})
        EXPECT_NE(props.find(state), std::string::npos) << state << ": " << props;
    EXPECT_NE(props.find("accepts input or input focus: False"), std::string::npos) << props;
    EXPECT_TRUE(holeOver(logo.window(), rightArea));

    // Composited: the xterm behind is dimmed to about half; the logo in its hole and the other
    // monitor are untouched.
    ASSERT_TRUE(waitFor([&] {
        return screenAt(x(), inTerm).lightness() < termBefore.lightness() * 0.7;
    })) << screenAt(x(), inTerm).name().toStdString()
        << " was " << termBefore.name().toStdString();
    EXPECT_NEAR(screenAt(x(), inLogo).lightness(), logoBefore.lightness(), 6);
    EXPECT_NEAR(screenAt(x(), onLeft).lightness(), leftBefore.lightness(), 6);
    EXPECT_EQ(activeWindow(), logo.window());

    // A click on the dimmed xterm reaches it: it comes to the front, and the hole follows it.
    run("xdotool mousemove " + std::to_string(inTerm.x()) + " " + std::to_string(inTerm.y()) +
        " click 1");
    ASSERT_TRUE(waitFor([&] { return activeWindow() == term.window(); }));
    ASSERT_TRUE(waitFor([&] { return holeOver(term.window(), rightArea); }));

    // The front window moves within its monitor, then to the other one: the hole and then the
    // overlay follow.
    run("xdotool windowmove --sync " + std::to_string(term.window()) + " 1100 150");
    ASSERT_TRUE(waitFor([&] { return frameOf(term.window()).y != termFrame.y; }));
    ASSERT_TRUE(waitFor([&] { return holeOver(term.window(), rightArea); }));
    run("xdotool windowmove --sync " + std::to_string(term.window()) + " 100 150");
    const Rect leftArea(0, testing::panelHeight, 960, 1080 - testing::panelHeight);
    ASSERT_TRUE(waitFor([&] { return holeOver(term.window(), leftArea); }));
    EXPECT_EQ(panel->geometry(), QRect(0, testing::panelHeight, 960, 1080 - testing::panelHeight));
    EXPECT_TRUE(panel->isVisible());

    engine_->toggleFocusSpotlight();
    EXPECT_FALSE(panels_.focusDimWindow);
}

TEST_F(TacticalOverlaysX11, FocusDimLeavesWithTheCompositorAndReturnsWithTheNextOne) {
    startCompositor();
    auto& logo = start(testing::ClientApp::Kind::xlogo, "300x200+1400+200");
    ASSERT_NE(logo.window(), 0u);
    activate(logo.window());
    ASSERT_TRUE(waitFor([&] { return compositing_.isAvailable(); }));
    engine_->toggleFocusSpotlight();
    QtFloatingPanel* panel = panels_.focusDimWindow;
    ASSERT_TRUE(panel);
    ASSERT_TRUE(
        waitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));

    // Heard after the program's own observers, in the very turn the server's report is read:
    // by then the overlay must already be hidden (or shown), not a frame later.
    std::vector<bool> visibleWhenHeard;
    Subscription heard =
        floating_.compositor().observe([&] { visibleWhenHeard.push_back(panel->isVisible()); });

    // The compositor quits: the dim goes at once (a dim without one would be black).
    processes_.terminate(children_.back());
    ASSERT_TRUE(processes_.waitForExit(children_.back(), Seconds(5)));
    children_.pop_back();
    ASSERT_TRUE(waitFor([&] { return visibleWhenHeard.size() == 1; }));
    EXPECT_FALSE(visibleWhenHeard[0]);
    EXPECT_TRUE(waitFor([&] { return !x11::isViewable(x(), x11::WindowId(panel->winId())); }));
    EXPECT_TRUE(store_->focusSpotlightEnabled());

    // A new compositor: the dim is back without the focus having changed.
    startCompositor();
    ASSERT_TRUE(waitFor([&] { return visibleWhenHeard.size() == 2; }));
    EXPECT_TRUE(visibleWhenHeard[1]);
    EXPECT_TRUE(waitFor([&] { return x11::isViewable(x(), x11::WindowId(panel->winId())); }));
    EXPECT_EQ(activeWindow(), logo.window());

    engine_->toggleFocusSpotlight();
}

TEST_F(TacticalOverlaysX11, WithoutACompositorFocusDimStaysHidden) {
    auto& logo = start(testing::ClientApp::Kind::xlogo, "300x200+900+300");
    ASSERT_NE(logo.window(), 0u);
    activate(logo.window());
    ASSERT_FALSE(QtFloatingPanels::compositorRunning());
    engine_->toggleFocusSpotlight();
    ASSERT_EQ(toasts_.size(), 1u);
    EXPECT_EQ(toasts_[0].title, "Focus Dim Waiting");
    EXPECT_FALSE(panels_.focusDimWindow);
    EXPECT_EQ(store_->focusCutoutRects().size(), 1u);
}

TEST_F(TacticalOverlaysX11, AGlassPinCapturesTheDraggedRegionThenCopiesAndSaves) {
    auto& logo = start(testing::ClientApp::Kind::xlogo, "300x200+400+300");
    ASSERT_NE(logo.window(), 0u);
    activate(logo.window());
    // Placed and painted as it will stay.
    waitFor(testing::unchangedFor([&] {
        const Rect frame = frameOf(logo.window());
        return std::pair(frame, rootPixels(x(), QRect(int(frame.x), int(frame.y), int(frame.width),
                                                      int(frame.height))));
    }));
    const Rect logoFrame = frameOf(logo.window());
    // The region, well inside the logo's window.
    const int left = int(logoFrame.x) + 60, top = int(logoFrame.y) + 50;
    const QImage expected = rootPixels(x(), QRect(left, top, 120, 90));

    engine_->startGlassPin();
    ASSERT_TRUE(capture_.overlay);
    // Shown and given the keyboard.
    ASSERT_TRUE(waitFor([&] {
        return capture_.overlay->windowHandle() && capture_.overlay->windowHandle()->isExposed() &&
               capture_.overlay->isActiveWindow();
    }));
    run("xdotool mousemove " + std::to_string(left) + " " + std::to_string(top) +
        " mousedown 1 mousemove " + std::to_string(left + 60) + " " + std::to_string(top + 45) +
        " mousemove " + std::to_string(left + 120) + " " + std::to_string(top + 90) + " mouseup 1");
    ASSERT_TRUE(waitFor([&] { return store_->pins().size() == 1; }));
    const auto pin = store_->pins().front();
    const QImage pinned = decode(*pin.image);
    EXPECT_EQ(pinned.size(), QSize(120, 90));
    EXPECT_EQ(pinned, expected);
    EXPECT_EQ(toasts_.back().title, "Glass Pin Floating");

    // The card is centred on the pointer, at its smallest size, above and on every desktop.
    QtFloatingPanel* card = panels_.pinWindow;
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitFor([&] { return card->windowHandle() && card->windowHandle()->isExposed(); }));
    EXPECT_EQ(card->size(), QSize(180, 120));
    // Centred on the pointer (to the pixel the flip between the two spaces rounds to).
    EXPECT_LE((card->geometry().center() - QPoint(left + 120, top + 90)).manhattanLength(), 2)
        << card->geometry().x() << "," << card->geometry().y();
    const std::string props = run("xprop -id " + hexId(card->winId()) + " _NET_WM_STATE");
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_EQ(activeWindow(), logo.window());

    // Hovering shows the bar; its Copy button puts the image on the clipboard for other clients.
    const QRect geometry = card->geometry();
    run("xdotool mousemove " + std::to_string(geometry.center().x()) + " " +
        std::to_string(geometry.center().y()));
    // Its buttons take clicks once the control bar has faded in.
    auto controlsShown = [&] {
        return panels_.pinView && panels_.pinView->isHovering() &&
               panels_.pinView->controlsOpacity() >= 1;
    };
    ASSERT_TRUE(waitFor(controlsShown));
    auto buttonAt = [&](GlassPinView::Button b) {
        const QPointF p = GlassPinView::buttonRect(QSizeF(geometry.size()), b).center();
        return std::to_string(geometry.x() + int(p.x())) + " " +
               std::to_string(geometry.y() + int(p.y()));
    };
    run("xdotool mousemove " + buttonAt(GlassPinView::Button::copyImage) + " click 1");
    ASSERT_TRUE(waitFor([&] { return toasts_.back().title == "Copied to Clipboard"; }));
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    ASSERT_TRUE(waitFor([&] { return xclip.state() == QProcess::NotRunning; }));
    const QByteArray pasted = xclip.readAllStandardOutput();
    QImage fromClipboard;
    ASSERT_TRUE(fromClipboard.loadFromData(pasted, "PNG")) << pasted.size() << " bytes";
    EXPECT_EQ(fromClipboard.convertToFormat(QImage::Format_RGB32), expected);

    // Save: the dialog offers the name, the file is written as a PNG.
    const fs::path target = root_ / "saved.png";
    savePanel_.onShown = [&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(root_.string()));
        dialog.selectFile("saved");
        static_cast<QDialog&>(dialog).accept();
    };
    run("xdotool mousemove " + buttonAt(GlassPinView::Button::savePNG) + " click 1");
    ASSERT_TRUE(waitFor([&] { return fs::exists(target) && fs::file_size(target) > 0; }));
    std::ifstream file(target, std::ios::binary);
    std::vector<std::uint8_t> saved((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GT(saved.size(), 8u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(decode(saved), expected);

    // Close.
    run("xdotool mousemove " + std::to_string(geometry.center().x()) + " " +
        std::to_string(geometry.center().y()));
    ASSERT_TRUE(waitFor(controlsShown));
    run("xdotool mousemove " + buttonAt(GlassPinView::Button::closePin) + " click 1");
    ASSERT_TRUE(waitFor([&] { return store_->pins().empty(); }));
    EXPECT_EQ(engine_->pinPanelCount(), 0u);
    EXPECT_TRUE(waitFor([&] { return !panels_.pinWindow; }));
}

TEST_F(TacticalOverlaysX11, EscapeCancelsTheCapture) {
    engine_->startGlassPin();
    ASSERT_TRUE(capture_.overlay);
    // Shown and given the keyboard.
    ASSERT_TRUE(waitFor([&] {
        return capture_.overlay->windowHandle() && capture_.overlay->windowHandle()->isExposed() &&
               capture_.overlay->isActiveWindow();
    }));
    run("xdotool key Escape");
    ASSERT_TRUE(waitFor([&] { return !capture_.overlay; }));
    // What is checked is that nothing follows: no pin and no toast come of the cancelled capture.
    waitFor([] { return false; }, 300ms);
    EXPECT_TRUE(store_->pins().empty());
    EXPECT_TRUE(toasts_.empty());
}

} // namespace
} // namespace vantory
