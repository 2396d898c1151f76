// The tray icon and its panel on a real X server: a display of its own with openbox, an xterm in
// front and trayer as the tray, driven through xdotool as a user's mouse and keyboard.

#include "app/MenuBarPanelController.h"
#include "app/VantoryStore.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/X11Input.h"
#include "tests/linux/PrivateDisplay.h"
#include "tests/linux/X11TestSupport.h"
#include "tests/support/X11UiSupport.h"
#include "ui/KitUnits.h"
#include "ui/MenuBarPanelView.h"
#include "ui/QtFloatingPanel.h"
#include "ui/QtMenuBarPanelWindow.h"
#include "ui/QtScheduler.h"
#include "ui/QtTrayIcon.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vantory;
using namespace vantory::testing;
namespace fs = std::filesystem;

// Qt's tray support keeps one D-Bus allocation for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

// Longer than the shared default: a tray under load takes its time.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return vantory::testing::waitFor(done, limit);
}

WorkspaceGroup group(std::string name) {
    LayoutSlot slot{
        Uuid::random(), "org.example.Editor", "Editor",     std::nullopt, {0, 0, 1, 1}, 360, 260,
        std::nullopt,   std::nullopt,         std::nullopt, std::nullopt, std::nullopt};
    return {Uuid::random(), std::move(name), "", "square", "#38BDF8", {slot}, false, 8, 8};
}

} // namespace

TEST(TrayPanelX11, TheIconDocksAndItsPanelOpensBesideItWithoutTakingTheFocus) {
    if (testDisplayName().empty()) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
    // A tray adds a dock to the desktop: a display of our own.
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    const std::string name = display.name();

    PosixProcesses processes;
    auto x = x11::X11Connection::open(name);
    ASSERT_TRUE(x);
    ClientApp xterm(processes, *x, ClientApp::Kind::xterm, "60x15+200+300", name);
    ASSERT_NE(xterm.window(), 0u);
    ASSERT_TRUE(waitUntil([&] { return x11::activeWindow(*x) == xterm.window(); },
                          std::chrono::seconds(20)));

    // The program's side: Qt on the same display.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", name.c_str(), 1);
    static int argc = 1;
    static char argv0[] = "tray_x11_tests";
    static char* argv[] = {argv0, nullptr};
    QApplication app(argc, argv);

    char pattern[] = "/tmp/vantory-tray-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    QtScheduler scheduler;
    auto services = std::make_unique<LinuxDesktopServices>(x11::X11Connection::open(name),
                                                           scheduler, root / "settings.json");
    auto polling = services->context.startPolling(Seconds(0.01));
    VantoryStore store({scheduler, services->settings, services->accessibility, root, {}});
    store.setGroups({group("Alpha"), group("Beta"), group("Gamma")});
    store.setEventTapActive(true);

    std::vector<std::string> requests;
    MenuBarPanelActions actions;
    actions.applyGroup = [&](const WorkspaceGroup& g) { requests.push_back("apply " + g.name); };
    actions.openStudio = [&] { requests.push_back("studio"); };

    QtFloatingPanels panels;
    QtMenuBarPanelWindow window(store, panels);
    X11Input input(services->context);
    MenuBarPanelController controller(store, actions,
                                      {services->accessibility, services->screens, input, window});
    QtTrayIcon tray(QtTrayIcon::markIcon(), "Pivora", &scheduler);
    tray.onActivated = [&] {
        if (controller.isShown())
            controller.close();
        else
            controller.show(tray);
    };

    // No tray yet: the program runs on and the icon docks once trayer starts.
    tray.show();
    auto trayer = processes.spawn("env",
                                  {"DISPLAY=" + name, "trayer", "--edge", "top", "--align", "right",
                                   "--widthtype", "request", "--height", "24", "--SetDockType",
                                   "true", "--SetPartialStrut", "true"},
                                  {.nullStdio = true});
    ASSERT_TRUE(trayer);
    struct Stop {
        PosixProcesses& p;
        Pid pid;
        ~Stop() {
            p.terminate(pid);
            p.waitForExit(pid, Seconds(5));
        }
    } stopTrayer{processes, *trayer};
    const Screen screen = services->screens.screens().at(0);
    // Docked once the icon stands in the tray at the top right (trayer moves there after it maps).
    ASSERT_TRUE(pumpUntil([&] {
        auto g = tray.geometry();
        return tray.isDocked() && g && g->minY() > screen.frame.maxY() - 30 &&
               g->minX() > screen.frame.maxX() - 60;
    }));
    // Where the tray leaves it once it has laid out its icons.
    pumpUntil(vantory::testing::unchangedFor([&] { return tray.geometry(); }));
    const Rect icon = *tray.geometry();

    auto click = [&](Point bottomLeft) {
        const double primaryMaxY = screen.frame.maxY();
        const auto top = flipPoint(bottomLeft, primaryMaxY);
        processes.spawn("env",
                        {"DISPLAY=" + name, "xdotool", "mousemove", std::to_string(int(top.x)),
                         std::to_string(int(top.y)), "click", "1"},
                        {.nullStdio = true});
    };

    // A click on the icon opens the panel hanging from it, and the xterm keeps the focus.
    click(icon.center());
    ASSERT_TRUE(pumpUntil([&] { return controller.isShown() && window.panel()->isVisible(); }));
    const Rect frame = window.frame();
    EXPECT_EQ(frame.maxY(), icon.minY() + 2);
    EXPECT_EQ(frame.maxX(), screen.visibleFrame.maxX() + 10) << "clamped at the right edge";
    // What is checked is that nothing happens: the window manager, had it moved the focus to the
    // panel, would have done so within this while.
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(x11::activeWindow(*x), xterm.window());
    QGuiApplication::primaryScreen()->grabWindow(0).save(QCoreApplication::applicationDirPath() +
                                                         "/tray-panel-x11.png");

    // A click on a workspace row closes the panel and applies that workspace.
    auto* view = window.view();
    ASSERT_TRUE(view);
    QRectF row;
    for (const auto& t : view->targets())
        if (t.kind == MenuBarPanelView::Target::Kind::row && t.index == 1) row = t.rect;
    const QRectF logical = deviceToLogical(frame);
    const Rect rowOnScreen = logicalToDevice(row.translated(logical.topLeft()));
    click(rowOnScreen.center());
    ASSERT_TRUE(pumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, (std::vector<std::string>{"apply Beta"}));
    EXPECT_FALSE(controller.isShown());
    EXPECT_EQ(x11::activeWindow(*x), xterm.window());

    // Escape closes it too, though the keyboard stays with the xterm.
    click(icon.center());
    ASSERT_TRUE(pumpUntil([&] { return controller.isShown(); }));
    processes.spawn("env", {"DISPLAY=" + name, "xdotool", "key", "Escape"}, {.nullStdio = true});
    EXPECT_TRUE(pumpUntil([&] { return !controller.isShown(); }));

    // Open again; a click outside (into the xterm) closes it.
    click(icon.center());
    ASSERT_TRUE(pumpUntil([&] { return controller.isShown(); }));
    click({400, screen.frame.maxY() - 350});
    EXPECT_TRUE(pumpUntil([&] { return !controller.isShown(); }));
    EXPECT_EQ(requests.size(), 1u);

    controller.close();
    fs::remove_all(root);
}
