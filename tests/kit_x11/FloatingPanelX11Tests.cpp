// Floating panels on a real X server with a real window manager: window type and states, the
// keyboard focus left where it was, clicks passing through where asked, and the look with and
// without a compositing manager. Everything runs on a display of its own, since the tests start
// and stop a compositor.

#include "linux/PosixProcesses.h"
#include "linux/X11Connection.h"
#include "linux/X11Window.h"
#include "tests/linux/PrivateDisplay.h"
#include "tests/support/X11UiSupport.h"
#include "ui/CrystalGlassSurface.h"
#include "ui/QtFloatingPanel.h"
#include "ui/QtX11.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

// libdbus keeps a buffer of the session bus lookup Qt's X11 plugin makes for its whole life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace vantory {
namespace {

using namespace std::chrono_literals;

using testing::run;
using testing::waitFor;

std::string hexId(WId id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(id));
    return buf;
}

std::string activeWindow() {
    auto out = run("xprop -root _NET_ACTIVE_WINDOW");
    auto hash = out.find('#');
    return hash == std::string::npos
               ? ""
               : out.substr(hash + 2, out.find_first_of(",\n", hash) - hash - 2);
}

// A glass card in the middle, nothing in the corners.
class GlassContent : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        CrystalGlassSurface{GlassShape::roundedRect(QRectF(rect()).adjusted(30, 30, -30, -30), 20),
                            false, 0.72}
            .paint(p);
    }
};

// Paints nothing while it enters and its whole rectangle once settled, as the wheel does.
class EnteringContent : public QWidget, public SettledPainting {
public:
    void paintEvent(QPaintEvent*) override {}
    void paintSettled(QPainter& p) override { p.fillRect(rect(), QColor(200, 40, 40)); }
    std::size_t settledKey() const override { return 1; }
};

// The same, counting its settled paintings, with keys of its choice.
class CountedEnteringContent : public EnteringContent {
public:
    int settledPaints = 0;
    std::size_t key = 1;
    std::optional<std::size_t> blur;
    void paintSettled(QPainter& p) override {
        ++settledPaints;
        EnteringContent::paintSettled(p);
    }
    std::size_t settledKey() const override { return key; }
    std::size_t blurKey() const override { return blur.value_or(key); }
};

// Paints its window's own pixels in one colour, counting its paints and those put off.
class OwnPixelsContent : public QWidget, public PanelContent {
public:
    QColor colour{200, 40, 40};
    int painted = 0;
    int putOff = 0;
    QRegion paintedRegion;
    bool wantsOwnPixels() const override { return true; }
    QPaintEngine* paintEngine() const override { return nullptr; }
    void paintEvent(QPaintEvent* event) override {
        PanelWindow* window = panelWindow();
        QImage* image = window ? window->beginOwnPaint(event->region(), true) : nullptr;
        if (!image) {
            ++putOff;
            return;
        }
        {
            QPainter p(image);
            for (const QRect& r : event->region())
                p.fillRect(r, colour);
        }
        window->endOwnPaint(event->region());
        ++painted;
        paintedRegion |= event->region();
    }
};

// The child of the root that holds `w` (the window manager's frame, for a managed window).
xcb_window_t topLevelOf(x11::X11Connection& x, xcb_window_t w) {
    for (;;) {
        auto* tree = xcb_query_tree_reply(x.xcb(), xcb_query_tree(x.xcb(), w), nullptr);
        if (!tree) return XCB_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == x.root() || parent == XCB_NONE) return w;
        w = parent;
    }
}

// The top level a click at a point of the screen goes to, as the server finds it (input shapes
// and stacking included).
xcb_window_t topLevelAt(x11::X11Connection& x, int px, int py) {
    auto* at = xcb_translate_coordinates_reply(
        x.xcb(), xcb_translate_coordinates(x.xcb(), x.root(), x.root(), int16_t(px), int16_t(py)),
        nullptr);
    const xcb_window_t child = at ? at->child : XCB_NONE;
    std::free(at);
    return child;
}

// A plain window that counts the clicks it gets.
class Target : public QWidget {
public:
    int clicks = 0;
    bool showAt(const QRect& geometry) {
        setGeometry(geometry);
        show();
        return waitFor([&] { return windowHandle() && windowHandle()->isExposed(); });
    }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 200, 0)); }
};

class FloatingPanelX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qt_ = testing::QtOnPrivateDisplay::start("kit_x11_tests"); }
    static void TearDownTestSuite() { qt_.reset(); }
    void SetUp() override {
        if (!qt_) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
    }
    void TearDown() override {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            processes_.terminate(*it);
            processes_.waitForExit(*it, Seconds(5));
        }
    }

    // An xterm that has the keyboard focus; returns its window.
    std::string focusedXterm() {
        auto pid = processes_.spawn("xterm", {"-title", "kit-xterm"}, {.nullStdio = true});
        if (!pid) return "";
        children_.push_back(*pid);
        std::string id;
        waitFor([&] {
            auto out = run("xdotool search --name '^kit-xterm$' 2>/dev/null");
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

    void startCompositor() {
        auto pid = processes_.spawn("xcompmgr", {}, {.nullStdio = true});
        ASSERT_TRUE(pid);
        children_.push_back(*pid);
        ASSERT_TRUE(waitFor([] { return QtFloatingPanels::compositorRunning(); }));
    }

    PosixProcesses processes_;
    std::vector<Pid> children_;
    static inline std::unique_ptr<testing::QtOnPrivateDisplay> qt_;
};

// The panels of the program, each with its own set of flags.
struct PanelCase {
    const char* name;
    FloatingPanelConfig config;
};
const PanelCase panelCases[] = {
    {"wheel", {PanelLevel::screenSaver, 265, false, true, false}},
    {"ghost", {PanelLevel::floating, 265, false, false, true}},
    {"toast", {PanelLevel::status, 265, false, false, true}},
    {"tray panel", {PanelLevel::status, 265, false, true, false}},
    {"focus dim", {PanelLevel::floating, 273, false, false, true}},
    {"pin", {PanelLevel::floating, 257, true, true, false, true, true}},
};

TEST_F(FloatingPanelX11, EachKindMapsAsAStickyUtilityAboveAndLeavesTheFocus) {
    const std::string xterm = focusedXterm();
    ASSERT_FALSE(xterm.empty());
    QtFloatingPanels panels;
    for (const auto& c : panelCases) {
        auto panel = panels.makeQtPanel({100, 200, 300, 200}, c.config);
        panel->setContentWidget(new GlassContent);
        panel->orderFrontRegardless();
        const std::string id = hexId(panel->winId());
        std::string props;
        ASSERT_TRUE(waitFor([&] {
            props = run("xprop -id " + id + " _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_DESKTOP");
            return props.find("_NET_WM_STATE_ABOVE") != std::string::npos;
        })) << c.name
            << ": " << props;
        EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << c.name;
        for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            EXPECT_NE(props.find(state), std::string::npos) << c.name << " " << state;
        // On every desktop: window managers without the sticky state (openbox) keep the
        // desktop number for all desktops instead.
        EXPECT_TRUE(props.find("_NET_WM_STATE_STICKY") != std::string::npos ||
                    props.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295") != std::string::npos)
            << c.name << ": " << props;
        // What is checked is that nothing happens: the window manager, had it moved the focus to
        // the panel, would have done so within this while.
        waitFor([] { return false; }, 300ms);
        EXPECT_EQ(activeWindow(), xterm) << c.name;
        panel->orderOut();
        EXPECT_FALSE(panel->isVisible());
    }
}

TEST_F(FloatingPanelX11, AClickThroughPanelLetsTheClickReachTheWindowBelow) {
    auto x = x11::X11Connection::open(qt_->display.name());
    ASSERT_TRUE(x);
    Target below;
    ASSERT_TRUE(below.showAt(QRect(50, 50, 500, 400)));
    QtFloatingPanels panels;
    for (bool ignores : {false, true}) {
        FloatingPanelConfig config{PanelLevel::status, 265, false, false, ignores};
        auto panel = panels.makeQtPanel({0, 0, 10, 10}, config);
        panel->setContentWidget(new GlassContent);
        panel->setGeometry(150, 150, 300, 200);
        panel->orderFrontRegardless();
        ASSERT_TRUE(waitFor([&] { return panel->windowHandle()->isExposed(); }));
        // Clicked once the server stacks the panel where it was put, and cuts its input as asked:
        // a panel the window manager is still framing is not yet the one a click would find.
        const auto expected = ignores ? below.winId() : panel->winId();
        waitFor([&] { return topLevelAt(*x, 300, 250) == topLevelOf(*x, xcb_window_t(expected)); });
        const int before = below.clicks;
        run("xdotool mousemove 300 250 click 1");
        waitFor([&] { return below.clicks > before; }, ignores ? 5000ms : 700ms);
        EXPECT_EQ(below.clicks - before, ignores ? 1 : 0) << "ignores mouse " << ignores;
        panel->orderOut();
        const auto gone = xcb_window_t(panel->winId());
        EXPECT_TRUE(waitFor([&] { return !x11::isViewable(*x, gone); }));
    }
}

// What the screen shows at a point of a panel over a green window.
QColor screenAt(int x, int y) {
    return QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixelColor(0, 0);
}

TEST_F(FloatingPanelX11, TranslucentWithACompositorOpaqueAndShapedWithout) {
    Target below;
    ASSERT_TRUE(below.showAt(QRect(50, 50, 500, 400)));
    QtFloatingPanels panels;
    for (bool composited : {false, true}) {
        if (composited) startCompositor();
        EXPECT_EQ(QtFloatingPanels::compositorRunning(), composited);
        FloatingPanelConfig config{PanelLevel::status, 265, false, false, true};
        auto panel = panels.makeQtPanel({0, 0, 10, 10}, config);
        panel->setContentWidget(new GlassContent);
        panel->setGeometry(150, 150, 300, 200);
        panel->orderFrontRegardless();
        ASSERT_TRUE(waitFor([&] { return panel->windowHandle()->isExposed(); }));
        EXPECT_EQ(panel->usesOpaqueFallback(), !composited);
        QColor corner, inside;
        // The corner of the panel, outside the card, shows the green window, never black.
        EXPECT_TRUE(waitFor([&] {
            corner = screenAt(150 + 5, 150 + 5);
            inside = screenAt(150 + 150, 150 + 100);
            return corner.green() > 150 && corner.red() < 60 && inside.green() < 150;
        })) << composited
            << " corner " << corner.name().toStdString() << " inside "
            << inside.name().toStdString();
        // Inside the card: dark glass; green shows through it only with a compositor.
        if (composited)
            EXPECT_GT(inside.green(), inside.red() + 8) << inside.name().toStdString();
        else
            EXPECT_LE(std::abs(inside.green() - inside.red()), 8) << inside.name().toStdString();
        QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath(QStringLiteral("renders"));
        QGuiApplication::primaryScreen()
            ->grabWindow(0, 100, 100, 400, 300)
            .save(dir.filePath(composited ? QStringLiteral("renders/panel-x11-composited.png")
                                          : QStringLiteral("renders/panel-x11-opaque.png")));
        panel->orderOut();
    }
}

// The numbers of a CARDINAL property as xprop shows it; empty when the window has none.
std::vector<long> cardinals(WId window, const std::string& property) {
    const std::string out = run("xprop -id " + hexId(window) + " " + property);
    std::vector<long> values;
    const auto equals = out.find(" = ");
    if (equals == std::string::npos) return values;
    std::istringstream in(out.substr(equals + 3));
    for (std::string number; std::getline(in, number, ',');)
        values.push_back(std::stol(number));
    return values;
}

// A glass panel asks the compositor to blur behind its painted card, in the window's own pixels,
// and only where a compositor runs; shown, it is transient for nothing, so it keeps its own layer.
TEST_F(FloatingPanelX11, AGlassPanelAsksForBlurBehindItsCardOnlyWithACompositor) {
    QtFloatingPanels panels;
    for (bool composited : {false, true}) {
        SCOPED_TRACE(composited);
        if (composited) startCompositor();
        FloatingPanelConfig config;
        config.level = PanelLevel::status;
        config.blursBehind = true;
        auto panel = panels.makeQtPanel({0, 0, 10, 10}, config);
        panel->setContentWidget(new GlassContent);
        panel->setGeometry(150, 150, 300, 200);
        panel->orderFrontRegardless();
        ASSERT_TRUE(waitFor([&] { return panel->windowHandle()->isExposed(); }));
        EXPECT_EQ(run("xprop -id " + hexId(panel->winId()) + " WM_TRANSIENT_FOR").find("WINDOW"),
                  std::string::npos);
        std::vector<long> blur;
        if (!composited) {
            EXPECT_TRUE(cardinals(panel->winId(), "_KDE_NET_WM_BLUR_BEHIND_REGION").empty());
            panel->orderOut();
            continue;
        }
        ASSERT_TRUE(waitFor([&] {
            blur = cardinals(panel->winId(), "_KDE_NET_WM_BLUR_BEHIND_REGION");
            return !blur.empty();
        }));
        ASSERT_EQ(blur.size() % 4, 0u);
        // x, y, width, height each: within the card, inset 30 from the window's edges, and
        // reaching across most of it.
        long left = 300, top = 200, right = 0, bottom = 0;
        for (std::size_t i = 0; i < blur.size(); i += 4) {
            left = std::min(left, blur[i]);
            top = std::min(top, blur[i + 1]);
            right = std::max(right, blur[i] + blur[i + 2]);
            bottom = std::max(bottom, blur[i + 1] + blur[i + 3]);
        }
        EXPECT_GE(left, 25);
        EXPECT_GE(top, 25);
        EXPECT_LE(right, 275);
        EXPECT_LE(bottom, 175);
        EXPECT_GT(right - left, 200);
        EXPECT_GT(bottom - top, 100);
        panel->orderOut();
    }
}

// Counts the property changes Qt's connection hears of on one window.
class PropertyNotices : public QAbstractNativeEventFilter {
public:
    explicit PropertyNotices(WId window) : window_(xcb_window_t(window)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PropertyNotices() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    int count = 0;
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->window == window_)
            ++count;
        return false;
    }

private:
    xcb_window_t window_;
};

// A panel the window manager leaves alone does not hear its own opacity written back as it fades
// (each would wake Qt's event thread and loop); a managed one keeps following the states its
// manager writes. The compositor reads the opacity either way.
TEST_F(FloatingPanelX11, OnlyManagedPanelsHearTheirPropertiesChange) {
    QtFloatingPanels panels;
    for (const auto& c : panelCases) {
        SCOPED_TRACE(c.name);
        auto panel = panels.makeQtPanel({100, 200, 300, 200}, c.config);
        panel->setContentWidget(new GlassContent);
        panel->orderFrontRegardless();
        ASSERT_TRUE(waitFor([&] { return panel->windowHandle()->isExposed(); }));
        const bool managed = !panel->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
        PropertyNotices notices(panel->winId());
        for (const double opacity : {0.9, 0.7, 0.5})
            panel->setWindowOpacity(opacity);
        qtx11::roundTrip();
        // What is checked for the unmanaged is that nothing comes: anything sent would have
        // come within this while.
        waitFor([&] { return notices.count >= 3; }, 500ms);
        if (managed)
            EXPECT_GE(notices.count, 3);
        else
            EXPECT_EQ(notices.count, 0);
        const auto written = cardinals(panel->winId(), "_NET_WM_WINDOW_OPACITY");
        ASSERT_EQ(written.size(), 1u);
        EXPECT_NEAR(double(static_cast<unsigned long>(written[0])) / 0xFFFFFFFFu, 0.5, 0.01);
        panel->orderOut();
    }
}

// Every corner of the panel framed at (150, 150) 300 x 200 shows its dark underlay, not the
// green window below.
void expectUnderlayAtTheCorners() {
    for (QPoint p : {QPoint(155, 155), QPoint(445, 155), QPoint(155, 345), QPoint(445, 345)}) {
        QColor seen;
        EXPECT_TRUE(waitFor([&] {
            seen = screenAt(p.x(), p.y());
            return seen.green() < 100;
        })) << p.x()
            << "," << p.y() << ": " << seen.name().toStdString();
    }
}

// A panel made at one size and given another while hidden (the wheel is made ahead at its size
// in points, then framed in device pixels) is cut to its content at the new size, so nothing of
// it is left out of the first frame.
TEST_F(FloatingPanelX11, APanelResizedWhileHiddenIsCutToItsContentAtTheNewSize) {
    ASSERT_FALSE(QtFloatingPanels::compositorRunning());
    Target below;
    ASSERT_TRUE(below.showAt(QRect(50, 50, 500, 400)));
    QtFloatingPanels panels;
    auto panel =
        panels.makeQtPanel({0, 0, 100, 100}, {PanelLevel::status, 265, false, false, true});
    panel->setContentWidget(new EnteringContent);
    // 300 x 200 with its top left at (150, 150), in the desktop's bottom-left space.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    panel->setFrame({150, double(screenHeight - 150 - 200), 300, 200}, false);
    panel->orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return panel->windowHandle()->isExposed(); }));
    expectUnderlayAtTheCorners();
}

// A panel made ready while hidden (its window, cut and pixel buffer, a step at a time while idle)
// is not on screen, and its first show maps that window; framed at another size meanwhile, it is
// still cut to its content at the new size.
TEST_F(FloatingPanelX11, APanelPreparedWhileHiddenShowsInItsPreparedWindow) {
    ASSERT_FALSE(QtFloatingPanels::compositorRunning());
    Target below;
    ASSERT_TRUE(below.showAt(QRect(50, 50, 500, 400)));
    QtFloatingPanels panels;
    auto panel =
        panels.makeQtPanel({-2000, -2000, 280, 180}, {PanelLevel::status, 265, false, false, true});
    panel->setContentWidget(new EnteringContent);
    while (panel->prepareStep()) {
    }
    ASSERT_TRUE(panel->testAttribute(Qt::WA_WState_Created));
    const WId prepared = panel->winId();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_NE(run("xwininfo -id " + hexId(prepared)).find("IsUnMapped"), std::string::npos);
    EXPECT_TRUE((panel->windowHandle()->mask() ^ QRegion(0, 0, 280, 180)).isEmpty())
        << "cut to its content";
    EXPECT_EQ(panel->backingStore()->size(), QSize(280, 180));

    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    panel->setFrame({150, double(screenHeight - 150 - 200), 300, 200}, true);
    panel->orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return panel->windowHandle()->isExposed(); }));
    EXPECT_EQ(panel->winId(), prepared);
    expectUnderlayAtTheCorners();
}

// A shape found ahead for a settled content (the wheel's other ring, painted off the main thread)
// cuts the show of that content without painting it; a content of another key is painted.
TEST_F(FloatingPanelX11, AnOutlineKeptAheadCutsTheShowWithoutPaintingTheContent) {
    ASSERT_FALSE(QtFloatingPanels::compositorRunning());
    QtFloatingPanels panels;
    auto panel =
        panels.makeQtPanel({-2000, -2000, 300, 200}, {PanelLevel::status, 265, false, false, true});
    auto* content = new CountedEnteringContent;
    panel->setContentWidget(content);
    const QRegion ahead = QRegion(0, 0, 120, 200) | QRegion(0, 0, 300, 40);
    panel->keepSettledShapes(7, QSize(300, 200), ahead, std::nullopt);
    for (const std::size_t key : {std::size_t(7), std::size_t(8)}) {
        SCOPED_TRACE(key);
        content->key = key;
        content->settledPaints = 0;
        panel->orderFrontRegardless();
        ASSERT_TRUE(waitFor([&] { return panel->windowHandle()->isExposed(); }));
        const QRegion expected = key == 7 ? ahead : QRegion(0, 0, 300, 200);
        EXPECT_TRUE((panel->windowHandle()->mask() ^ expected).isEmpty());
        EXPECT_EQ(content->settledPaints, key == 7 ? 0 : 1);
        panel->orderOut();
    }
}

// Raised again while shown, as the wheel is above the ghost at a hover, a settled view whose blur
// key is unchanged keeps its blur rather than being painted whole to find it; a new blur key, or
// the view asking for its outline to be found again, paints it.
TEST_F(FloatingPanelX11, ARaisedViewKeepsItsBlurWhileItsBlurKeyStands) {
    startCompositor();
    QtFloatingPanels panels;
    FloatingPanelConfig config;
    config.level = PanelLevel::status;
    config.blursBehind = true;
    auto panel = panels.makeQtPanel({0, 0, 10, 10}, config);
    auto* content = new CountedEnteringContent;
    content->blur = 10;
    panel->setContentWidget(content);
    panel->setGeometry(150, 150, 300, 200);
    panel->orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return content->settledPaints == 1; }));

    content->key = 2;
    panel->orderFrontRegardless();
    // Long enough for the queued blur to have run.
    waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(content->settledPaints, 1);

    content->key = 3;
    content->blur = 11;
    panel->orderFrontRegardless();
    EXPECT_TRUE(waitFor([&] { return content->settledPaints == 2; }));

    content->key = 4;
    panel->refreshShape();
    EXPECT_TRUE(waitFor([&] { return content->settledPaints == 3; }));
    panel->orderOut();
}

// A view that asks for it paints into its window's own pixels, which reach the screen through
// memory shared with the server, Qt's store never sized for them. A paint that comes while the
// server has not yet said it read the frame before is put off, and made once it has.
TEST_F(FloatingPanelX11, AViewKeepingItsOwnPixelsPaintsOnceTheServerHasReadTheFrameBefore) {
    ASSERT_TRUE(qtx11::SharedPixels::supported());
    QtFloatingPanels panels;
    auto panel =
        panels.makeQtPanel({-2000, -2000, 300, 200}, {PanelLevel::status, 265, false, false, true});
    auto* content = new OwnPixelsContent;
    panel->setContentWidget(content);
    ASSERT_TRUE(panel->keepsOwnPixels());
    // Top left at (150, 150).
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    panel->setFrame({150, double(screenHeight - 150 - 200), 300, 200}, false);
    panel->orderFrontRegardless();
    auto shows = [](QPoint at, auto colour) {
        QColor seen;
        const bool shown = waitFor([&] {
            seen = screenAt(at.x(), at.y());
            return colour(seen);
        });
        EXPECT_TRUE(shown) << at.x() << "," << at.y() << ": " << seen.name().toStdString();
    };
    auto red = [](const QColor& c) { return c.red() > 150 && c.blue() < 100; };
    auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100; };
    shows(QPoint(300, 250), red);
    EXPECT_TRUE(panel->backingStore()->size().isEmpty());

    // A paint goes through once the server has read all that was sent before; one more in the
    // same turn of the loop comes before the server's word on it.
    content->colour = QColor(40, 40, 200);
    ASSERT_TRUE(waitFor([&] {
        const int painted = content->painted;
        content->repaint(0, 0, 100, 100);
        return content->painted > painted;
    }));
    const int putOff = content->putOff;
    content->paintedRegion = QRegion();
    content->repaint(100, 0, 100, 100);
    EXPECT_EQ(content->putOff, putOff + 1);
    EXPECT_TRUE(content->paintedRegion.isEmpty());
    EXPECT_TRUE(waitFor([&] {
        return (QRegion(100, 0, 100, 100) - content->paintedRegion).isEmpty();
    })) << "the area put off is painted";
    shows(QPoint(200, 200), blue);
    shows(QPoint(300, 200), blue);

    // A compositor that starts changes the panel's form: the view is painted again, whole.
    content->paintedRegion = QRegion();
    startCompositor();
    EXPECT_TRUE(waitFor([&] {
        return (QRegion(0, 0, 300, 200) - content->paintedRegion).isEmpty();
    })) << "painted again for the compositor";
    panel->orderOut();
}

} // namespace
} // namespace vantory
