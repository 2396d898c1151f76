// The real program on the desktops people run: openbox with xcompmgr and trayer, with picom and
// with no compositing manager, IceWM with its taskbar and Fluxbox with its toolbar (no compositing
// manager), each at ratio 1 and 2 (Xft.dpi 192). In each, holding the trigger opens the wheel,
// which the screen shows whole before the pointer moves (read from Xvfb's framebuffer, what the
// screen really shows), and a flick onto a workspace lands its three xterms in their columns of
// the window manager's work area, clear of its panels. One display per case, so the cases run in
// parallel.

#include "PivoraX11Fixture.h"
#include "tests/support/XvfbFramebuffer.h"

#include <cstdint>
#include <cstdio>
#include <numbers>

namespace vantory {
namespace {

using testing::ClientApp;
using testing::waitUntil;
using testing::XvfbFramebuffer;

struct DesktopCase {
    const char* name;
    const char* windowManager; // openbox, icewm, fluxbox
    const char* compositor;    // nullptr: none
    int ratio;
    // A panel of its own besides the window manager's (IceWM's taskbar, Fluxbox's toolbar).
    bool trayer = false;
};

class DesktopMatrix : public PivoraX11Test, public ::testing::WithParamInterface<DesktopCase> {
protected:
    void SetUp() override {
        // The cases start desktops of their own; like the other x11 tests they run only where
        // the test run provides displays.
        if (testing::testDisplayName().empty())
            GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const DesktopCase& c = GetParam();
        char pattern[] = "/tmp/vantory-matrix-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* d : {"home", "config", "data/Vantory", "fb", "icewm"})
            fs::create_directories(root_ / d);
        const int r = c.ratio;
        display_ = std::make_unique<testing::PrivateDisplay>(
            // No reset when the last client leaves: it would drop the resources set below.
            false, std::vector<std::string>{"-fbdir", (root_ / "fb").string(), "-noreset"},
            std::string{}, std::to_string(1920 * r) + "x" + std::to_string(1080 * r) + "x24");
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        // The desktop's ratio for Qt, before anything else starts.
        if (r != 1) shell("echo 'Xft.dpi: " + std::to_string(96 * r) + "' | xrdb -nocpp -merge");

        startWindowManager(c.windowManager);
        ASSERT_TRUE(testing::PrivateDisplay::windowManaged(name()))
            << c.windowManager << " did not start";
        // A plain blue desktop, where a black box would show.
        shell("xsetroot -solid '#3a6ea5'");
        x_ = x11::X11Connection::open(name());
        ASSERT_TRUE(x_);
        if (c.compositor) {
            if (std::string(c.compositor) == "picom")
                helper({"picom", "--backend", "xrender", "--config", "/dev/null"});
            else
                helper({c.compositor});
            ASSERT_TRUE(waitUntil([&] { return compositorRunning(); }))
                << c.compositor << " did not start";
        }
        if (c.trayer)
            helper({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                    "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true"});
        // The program starts once the window manager leaves the panel out of the work area.
        if (c.trayer || std::string(c.windowManager) != "openbox") {
            ASSERT_TRUE(waitUntil([&] {
                auto area = workArea();
                return area && area->height < 1080 * r;
            })) << "no panel in the work area";
        }
        services_ = std::make_unique<LinuxDesktopServices>(x11::X11Connection::open(name()),
                                                           scheduler_, root_ / "test.json");
    }

    // _NET_WORKAREA of the current desktop, as the window manager publishes it.
    std::optional<Rect> workArea() {
        const auto desktop =
            x_->cardinal(x_->root(), x_->ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
        const auto all = x_->cardinals(x_->root(), x_->ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
        const std::size_t at = 4 * std::size_t(desktop.value_or(0));
        if (all.size() < at + 4) return std::nullopt;
        return Rect(all[at], all[at + 1], all[at + 2], all[at + 3]);
    }

    void startWindowManager(const std::string& wm) {
        if (wm == "openbox") {
            const fs::path config = root_ / "rc.xml";
            std::ofstream(config) << testing::openboxWithoutKeys;
            helper({"openbox", "--sm-disable", "--config-file", config.string()});
        } else if (wm == "icewm") {
            // No Alt+Tab switcher of its own, so the trigger is free; no "not responding" dialog
            // (it grabs the keyboard) for a sanitised build slow to answer on a busy machine.
            std::ofstream(root_ / "icewm" / "preferences")
                << "QuickSwitch=0\nKeySysSwitchNext=\"\"\nKeySysSwitchLast=\"\"\n"
                << "PingTimeout=0\n";
            helper({"ICEWM_PRIVCFG=" + (root_ / "icewm").string(), "icewm"});
        } else if (wm == "fluxbox") {
            // A key file of one binding nobody presses: Fluxbox binds no Alt+Tab. It must stand
            // in the home folder: a first start there writes the default one, Alt+Tab included.
            const fs::path folder = root_ / "home" / ".fluxbox";
            fs::create_directories(folder);
            std::ofstream(folder / "keys") << "Mod4 Mod1 F12 :Exec true\n";
            std::ofstream(folder / "init")
                << "session.keyFile: " << (folder / "keys").string() << "\n";
            helper({"fluxbox", "-rc", (folder / "init").string()});
        }
    }

    // A helper program on the display with the test's home, ended in TearDown.
    void helper(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
                         {"DISPLAY=" + name(), "HOME=" + (root_ / "home").string()});
        auto pid = processes_.spawn("env", arguments, {.nullStdio = true});
        ASSERT_TRUE(pid);
        helpers_.push_back(*pid);
    }
    void shell(const std::string& command) {
        auto pid = processes_.spawn("env", {"DISPLAY=" + name(), "sh", "-c", command},
                                    {.nullStdio = true});
        ASSERT_TRUE(pid);
        ASSERT_TRUE(processes_.waitForExit(*pid, Seconds(20)));
    }
    // What the screen shows now, for a reviewer: <build>/renders/matrix-<case>.xwd.
    void keepScreen() {
        fs::create_directories("renders");
        fs::copy_file(root_ / "fb" / "Xvfb_screen0",
                      fs::path("renders") / (std::string("matrix-") + GetParam().name + ".xwd"),
                      fs::copy_options::overwrite_existing);
    }
    bool compositorRunning() {
        const auto atom = x_->atom("_NET_WM_CM_S0");
        auto* reply = xcb_get_selection_owner_reply(
            x_->xcb(), xcb_get_selection_owner(x_->xcb(), atom), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }
};

TEST_P(DesktopMatrix, TheWheelShowsWholeAndAWorkspaceLandsItsWindows) {
    const double r = GetParam().ratio;
    for (const char* at : {"60x15+40+600", "60x15+500+650", "60x15+900+700"}) {
        std::string geometry = at;
        if (r != 1) {
            int x = 0, y = 0;
            std::sscanf(at, "60x15+%d+%d", &x, &y);
            geometry = "60x15+" + std::to_string(int(x * r)) + "+" + std::to_string(int(y * r));
        }
        xterms_.push_back(
            std::make_unique<ClientApp>(processes_, *x_, ClientApp::Kind::xterm, geometry, name()));
        ASSERT_NE(xterms_.back()->window(), 0u);
    }
    auto bundle = runningApplication(services_->applications, *xterms_[0]->pid());
    ASSERT_TRUE(bundle && bundle->bundleID);
    // Three workspaces and the ring's "Save layout": four slices, the first at the top.
    std::vector<WorkspaceGroup> groups;
    for (const char* title : {"Trio", "Second", "Third"})
        groups.push_back(xtermColumns(title, *bundle->bundleID));
    std::ofstream(root_ / "data" / "Vantory" / "workspaces.json") << *encodeWorkspaces(groups);

    const Pid pivora = startPivora();
    // Ready once its Studio shows at launch; closed, since it would stand over the wheel.
    ASSERT_TRUE(waitUntil([&] { return studioOf(pivora).has_value(); }, std::chrono::seconds(60)))
        << "no Studio at launch";
    auto close = processes_.spawn(
        "env", {"DISPLAY=" + name(), "wmctrl", "-i", "-c", std::to_string(studioOf(pivora)->id)},
        {.nullStdio = true});
    ASSERT_TRUE(close && processes_.waitForExit(*close, Seconds(20)));
    // Not every window manager passes the request on (and a loaded machine is slow); the wheel
    // stands above the Studio anyway.
    waitUntil([&] { return !studioOf(pivora); });

    const XvfbFramebuffer screen(root_ / "fb" / "Xvfb_screen0");
    ASSERT_TRUE(screen.valid());
    const Point centre{960 * r, 540 * r};
    // Where the wheel will stand: its hub, and a point of each of its four slices; and two
    // corners of its window, which must go on showing what lies below.
    auto place = [&](double points, double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return std::pair{int(centre.x + points * r * std::cos(a)),
                         int(centre.y + points * r * std::sin(a))};
    };
    // The hub up and to the left of the pointer: Xvfb draws the pointer into its framebuffer.
    std::vector<std::pair<int, int>> wheelPoints{place(40, -135)};
    // In each slice's body, off its icons and title: a grey application icon can match the
    // grey desktop a compositor paints.
    for (double degrees : {-90.0, 0.0, 90.0, 180.0})
        wheelPoints.push_back(place(150, degrees + 25));
    const std::vector<std::pair<int, int>> cornerPoints{
        {int(centre.x - 272 * r), int(centre.y - 271 * r)},
        {int(centre.x + 272 * r), int(centre.y - 271 * r)}};
    auto snapshot = [&](const auto& points) {
        std::vector<std::uint32_t> out;
        for (auto [x, y] : points)
            out.push_back(screen.at(x, y));
        return out;
    };
    // Nothing else changes the screen meanwhile: wait until it is still.
    movePointer(int(centre.x), int(centre.y));
    waitUntil(testing::unchangedFor(
        [&] { return std::pair(snapshot(wheelPoints), snapshot(cornerPoints)); }));
    const auto wheelBefore = snapshot(wheelPoints);
    const auto cornersBefore = snapshot(cornerPoints);

    // Holding the trigger (Alt held, Tab pressed) opens the wheel at the pointer.
    xdotool({"keydown", "alt", "key", "Tab"});
    std::optional<ShownWindow> wheel;
    if (!waitUntil([&] { return (wheel = windowOfSize(pivora, 560 * r, 610 * r)).has_value(); }))
        keepScreen();
    ASSERT_TRUE(waitUntil([&] {
        return (wheel = windowOfSize(pivora, 560 * r, 610 * r)).has_value();
    })) << "no wheel of 560 x 610 points";
    EXPECT_EQ(wheel->rect.x, centre.x - 280 * r);
    EXPECT_NEAR(wheel->rect.y, centre.y - 279 * r, r);

    // Seen whole before the pointer moves: every slice and the hub show, and the window's corners
    // show the desktop, not a black box.
    const bool shown = waitUntil(
        [&] {
            const auto now = snapshot(wheelPoints);
            for (std::size_t i = 0; i < now.size(); ++i)
                if (XvfbFramebuffer::difference(now[i], wheelBefore[i]) < 24) return false;
            return true;
        },
        std::chrono::seconds(20));
    if (!shown) {
        const auto now = snapshot(wheelPoints);
        for (std::size_t i = 0; i < now.size(); ++i)
            ADD_FAILURE() << "at " << wheelPoints[i].first << "," << wheelPoints[i].second << ": "
                          << std::hex << wheelBefore[i] << " then " << now[i];
    }
    EXPECT_TRUE(shown) << "the wheel is not seen whole";
    keepScreen();
    const auto corners = snapshot(cornerPoints);
    for (std::size_t i = 0; i < corners.size(); ++i)
        EXPECT_LT(XvfbFramebuffer::difference(corners[i], cornersBefore[i]), 24)
            << "corner " << i << ": " << std::hex << cornersBefore[i] << " then " << corners[i];

    // Onto the workspace's slice (straight up), and Alt released.
    for (int step = 1; step <= 6; ++step)
        movePointer(int(centre.x), int(centre.y - 20 * step * r));
    // Released once the slice lights: its workspace's ghost shows.
    ASSERT_TRUE(waitUntil([&] { return ghostShown(pivora, 1920 * r, 1080 * r); }, kLoaded))
        << "no slice lit";
    xdotool({"keyup", "alt"});

    // The three xterms land in their columns of the work area, their decorations too: none
    // reaches over a panel or above the screen's top edge.
    const auto area = workArea();
    ASSERT_TRUE(area);
    const double column = area->width / 3;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::optional<Rect> f;
        EXPECT_TRUE(waitUntil([&] {
            f = x11::outerFrame(*x_, xterms_[std::size_t(i)]->window());
            const double left = area->x + i * column;
            return f && f->y >= 0 && f->x >= left && f->x < left + 20 * r &&
                   f->maxX() <= left + column && f->width > column - 40 * r && f->y >= area->y &&
                   f->y < area->y + 60 * r && f->maxY() <= area->maxY() &&
                   f->maxY() > area->maxY() - 60 * r;
        })) << "xterm "
            << i << " not in its column of the work area " << area->x << "," << area->y << " "
            << area->width << "x" << area->height << ": "
            << (f ? std::to_string(int(f->x)) + "," + std::to_string(int(f->y)) + " " +
                        std::to_string(int(f->width)) + "x" + std::to_string(int(f->height))
                  : "no frame");
    }
    EXPECT_TRUE(waitUntil([&] { return windowOfSize(pivora, 560 * r, 96 * r).has_value(); }))
        << "no result toast of 560 x 96 points";
}

const DesktopCase desktops[] = {
    {"OpenboxXcompmgr", "openbox", "xcompmgr", 1, true},
    {"OpenboxXcompmgrRatio2", "openbox", "xcompmgr", 2, true},
    {"OpenboxAlone", "openbox", nullptr, 1},
    {"OpenboxAloneRatio2", "openbox", nullptr, 2},
    {"OpenboxPicom", "openbox", "picom", 1},
    {"OpenboxPicomRatio2", "openbox", "picom", 2},
    {"IceWM", "icewm", nullptr, 1},
    {"IceWMRatio2", "icewm", nullptr, 2},
    {"Fluxbox", "fluxbox", nullptr, 1},
    {"FluxboxRatio2", "fluxbox", nullptr, 2},
};

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopMatrix, ::testing::ValuesIn(desktops),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantory
