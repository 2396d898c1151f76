/*
 * Exercises the Linux desktop services against real X11 clients such as xterm and xlogo, checking
 * what the accessibility, window list, spaces, screens and workspace parts report against the X
 * server's own answers. Most tests share a fixture that builds the services on one connection and
 * keeps pointers to their parts; the screen tests build a context by hand on a private display.
 * Requests to the window manager take effect later, so a test sends one and then polls with
 * waitUntil. Callbacks are delivered only when the test pumps: X events go to the services first,
 * then the manual scheduler runs what they posted. Clients are started after the services, because
 * they are created with the services' process object.
 */
#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "linux/LinuxApplications.h"
#include "linux/LinuxDesktopServices.h"
#include "linux/LinuxWorkspace.h"
#include "linux/X11Accessibility.h"
#include "linux/X11Control.h"
#include "linux/X11Screens.h"
#include "linux/X11Spaces.h"
#include "linux/X11WindowList.h"
#include "port/ManualScheduler.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using testing::ClientApp;
using testing::waitUntil;

using testing::xdgFolder;

// Fixture holding one set of services and shortcuts to its parts. A test that needs another
// display or a newly read desktop-entry index calls makeServices() again, before it starts clients
// or takes observers.
class X11PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the services are built, because makeServices() reads the desktop entries at
        // that moment.
        xdgFolder();
        auto conn = testing::openTestDisplay();
        // A skip in SetUp returns at once and GoogleTest then leaves out the test body, so the
        // null service pointers are not used.
        if (!conn) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        makeServices(std::move(conn));
    }
    // The services on a connection of their own, with a desktop-entry index read now.
    void makeServices(std::unique_ptr<x11::X11Connection> conn) {
        // On a second call the new services are fully built before the assignment destroys the old
        // ones, so both connections exist for a moment. Anything still referring to the old
        // services, such as a ClientApp or an observer, must be gone by then.
        services_ = std::make_unique<LinuxDesktopServices>(std::move(conn), scheduler_);
        auto& s = *services_;
        // These pointers lead into the object services_ owns. They have to be set again on each
        // call, or they would keep pointing into the destroyed services.
        ctx_ = &s.context;
        ax_ = &s.accessibility;
        windows_ = &s.windowList;
        spaces_ = &s.spaces;
        screens_ = &s.screens;
        apps_ = &s.applications;
        workspace_ = &s.workspace;
    }
    // Runs once after the last test of the suite, so desktop entries written by one test are not
    // cleaned up here before the next one starts.
    static void TearDownTestSuite() { fs::remove_all(xdgFolder()); }

    // The services' own connection, so tests that use it for direct X requests and reads share its
    // request order with the services.
    x11::X11Connection& x() { return ctx_->x(); }
    // Hands the X events that arrived to the services, then runs what they posted.
    void pump() {
        // The order matters: handling the events posts callbacks, which the scheduler then runs.
        // The other way round, those callbacks would wait for the next pump().
        ctx_->pump();
        scheduler_.runUntilIdle();
    }
    // Position and size are two separate reads. If either is missing the result is empty, which
    // compares unequal to a wanted rectangle, so a waitUntil around it simply tries again.
    std::optional<Rect> axFrame(const AXElement& w) {
        auto p = attributePoint(*ax_, w, ax::position);
        auto s = attributeSize(*ax_, w, ax::size);
        if (!p || !s) return std::nullopt;
        return Rect(*p, *s);
    }
    // What the window engine does to place a window: size, position, size.
    void setFrame(const AXElement& w, const Rect& r) {
        // The results are ignored, as a successful request does not mean the window has moved yet.
        // Callers wait until axFrame() shows the outcome. The size is sent again after the move so
        // that it is also asked for at the new position.
        ax_->setAttribute(w, ax::size, r.size());
        ax_->setAttribute(w, ax::position, r.origin());
        ax_->setAttribute(w, ax::size, r.size());
    }

    // Declared first and so destroyed last, after the services that were given it. Nothing posted
    // to it runs until the test calls it.
    ManualScheduler scheduler_;
    // A test's own display, where it has one: it outlives the services connected to it.
    std::unique_ptr<testing::PrivateDisplay> display_;
    // Declared after display_ so that it is destroyed before it and the connection closes while
    // the display still exists.
    std::unique_ptr<LinuxDesktopServices> services_;
    // Not owned. Null until makeServices() has run, then valid for as long as services_ holds the
    // same object.
    X11Context* ctx_ = nullptr;
    X11Accessibility* ax_ = nullptr;
    X11WindowList* windows_ = nullptr;
    X11Spaces* spaces_ = nullptr;
    X11Screens* screens_ = nullptr;
    LinuxApplications* apps_ = nullptr;
    LinuxWorkspace* workspace_ = nullptr;
};

// Goes from a process to its application element, from there to its single window, and compares
// each attribute with what the client or the X server says.
TEST_F(X11PortTest, ApplicationElementListsItsWindowsWithRolesAndFrames) {
    ClientApp term(services_->processes, x(), ClientApp::Kind::xterm);
    // A window number of 0 means the client got no window, so the test stops here instead of
    // reading attributes of nothing.
    ASSERT_NE(term.window(), 0u);
    const AXElement app = ax_->applicationElement(*term.pid());
    auto windows = attributeElements(*ax_, app, ax::windows);
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    const AXElement w = windows->front();
    // The accessibility window number is the X window id, which is what lets the tests pass
    // between elements and direct X calls.
    EXPECT_EQ(ax_->windowNumber(w), term.window());
    EXPECT_EQ(attributeString(*ax_, w, ax::role), "AXWindow");
    EXPECT_EQ(attributeString(*ax_, w, ax::subrole), "AXStandardWindow");
    EXPECT_EQ(attributeString(*ax_, w, ax::title), term.title());
    // The attribute is an optional bool: a missing value does not equal false, so this also checks
    // that the attribute is present.
    EXPECT_EQ(attributeBool(*ax_, w, ax::minimized), false);
    EXPECT_EQ(attributeBool(*ax_, w, ax::fullScreen), false);
    EXPECT_EQ(axFrame(w), x11::outerFrame(x(), term.window()));
    EXPECT_EQ(attributeString(*ax_, app, ax::role), "AXApplication");
    // The desktop entry of xterm names the application.
    auto described = runningApplication(*apps_, *term.pid());
    ASSERT_TRUE(described);
    EXPECT_EQ(described->activationPolicy, ActivationPolicy::regular);
    EXPECT_FALSE(described->isHidden);
}

// Covers the window list and the accessibility calls, both of which have to leave out windows of
// the process they run in.
TEST_F(X11PortTest, OwnWindowsAreNeverListed) {
    // A managed top-level window of this very process.
    auto own = testing::openTestDisplay();
    const x11::WindowId w = xcb_generate_id(own->xcb());
    xcb_create_window(own->xcb(), XCB_COPY_FROM_PARENT, w, own->root(), 10, 10, 200, 150, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(own->xcb(), w);
    own->flush();
    // Waits until the window manager lists the window. Without this, its absence from the list
    // below could just mean that it had not been managed yet.
    ASSERT_TRUE(waitUntil([&] {
        auto list = x11::clientList(x());
        return std::find(list.begin(), list.end(), w) != list.end();
    }));
    auto list = windows_->copyWindowList(WindowListScope::allWindows);
    ASSERT_TRUE(list);
    for (const auto& info : *list)
        EXPECT_NE(info.number, w);
    // Building an element from the window id directly bypasses the listing, so reading and writing
    // have to refuse the window on their own account.
    EXPECT_EQ(ax_->copyAttribute(X11Accessibility::windowElement(w), ax::role), std::nullopt);
    EXPECT_FALSE(ax_->setAttribute(X11Accessibility::windowElement(w), ax::position, Point{0, 0}));
}

TEST_F(X11PortTest, SettingAFrameLandsOnTheFrameAskedFor) {
    ClientApp logo(services_->processes, x(), ClientApp::Kind::xlogo);
    ClientApp term(services_->processes, x(), ClientApp::Kind::xterm);
    ASSERT_NE(logo.window(), 0u);
    ASSERT_NE(term.window(), 0u);
    const AXElement logoWindow = X11Accessibility::windowElement(logo.window());
    const AXElement termWindow = X11Accessibility::windowElement(term.window());

    // The two slots split a 1920 pixel wide screen in halves, and 37 + 1043 = 1080 brings both
    // down to the bottom edge. xlogo has no cell size to round to, so an exact match is expected.
    const Rect logoSlot(0, 37, 960, 1043);
    setFrame(logoWindow, logoSlot);
    EXPECT_TRUE(waitUntil([&] { return axFrame(logoWindow) == logoSlot; }));

    // xterm keeps whole character cells: the corner lands exactly, the size within one cell.
    const Rect termSlot(960, 37, 960, 1043);
    setFrame(termWindow, termSlot);
    auto inc = x11::sizeIncrements(x(), term.window());
    ASSERT_TRUE(inc);
    EXPECT_TRUE(waitUntil([&] {
        // With a width increment of 6, for example, widths from 955 to 960 pass: never larger than
        // the slot, and short of it by less than one whole cell. The height follows the same rule
        // with its own increment.
        auto f = axFrame(termWindow);
        return f && f->origin() == termSlot.origin() && f->width <= termSlot.width &&
               f->width > termSlot.width - inc->widthInc && f->height <= termSlot.height &&
               f->height > termSlot.height - inc->heightInc;
    }));
}

TEST_F(X11PortTest, MinimiseAndRestoreThroughTheMinimisedAttribute) {
    ClientApp logo(services_->processes, x(), ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    const AXElement w = X11Accessibility::windowElement(logo.window());
    // A true result only says that the request went out. The window manager changes the state
    // afterwards, hence the wait on the attribute.
    ASSERT_TRUE(ax_->setAttribute(w, ax::minimized, true));
    EXPECT_TRUE(waitUntil([&] { return attributeBool(*ax_, w, ax::minimized) == true; }));
    // Both lists are read after the minimised state has been seen, so the window must be missing
    // from the first and still present in the second.
    auto onScreen = windows_->copyWindowList(WindowListScope::onScreenOnly);
    auto all = windows_->copyWindowList(WindowListScope::allWindows);
    auto listed = [&](const std::optional<std::vector<WindowInfo>>& l) {
        return std::any_of(l->begin(), l->end(),
                           [&](const WindowInfo& i) { return i.number == logo.window(); });
    };
    EXPECT_FALSE(listed(onScreen));
    EXPECT_TRUE(listed(all));
    ASSERT_TRUE(ax_->setAttribute(w, ax::minimized, false));
    EXPECT_TRUE(waitUntil([&] { return attributeBool(*ax_, w, ax::minimized) == false; }));
    EXPECT_TRUE(x11::isViewable(x(), logo.window()));
}

// X11 has no hidden state for a whole application, so hiding is done by minimising its windows,
// and isHidden is expected to follow once the window manager has acted.
TEST_F(X11PortTest, HideAndUnhideMinimiseAndRestoreTheApplication) {
    ClientApp logo(services_->processes, x(), ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    const Pid pid = *logo.pid();
    ASSERT_TRUE(apps_->hide(pid));
    EXPECT_TRUE(waitUntil([&] { return runningApplication(*apps_, pid)->isHidden; }));
    ASSERT_TRUE(apps_->unhide(pid));
    EXPECT_TRUE(waitUntil([&] { return !runningApplication(*apps_, pid)->isHidden; }));
    // Hiding has to report failure for a pid that no listed application has.
    EXPECT_FALSE(apps_->hide(999999));
}

// On a display of its own: on the shared one, other tests map, focus and raise their windows
// while it runs.
TEST_F(X11PortTest, RaiseAndActivateChangeTheFrontWindowAndApplication) {
    // SetUp has already connected the services to the shared display. The private one is kept in
    // the fixture, not in a local, so that it is still there when the services are destroyed.
    display_ = std::make_unique<testing::PrivateDisplay>();
    const std::string display = display_->name();
    if (display.empty()) GTEST_SKIP() << "no Xvfb";
    auto connection = x11::X11Connection::open(display);
    ASSERT_TRUE(connection);
    // Has to come before the clients below: they use services_->processes and x(), and both change
    // with this call.
    makeServices(std::move(connection));
    ClientApp first(services_->processes, x(), ClientApp::Kind::xlogo, std::nullopt, display);
    ClientApp second(services_->processes, x(), ClientApp::Kind::xlogo, std::nullopt, display);
    ASSERT_NE(first.window(), 0u);
    ASSERT_NE(second.window(), 0u);
    // A window mapped late may still take the focus: ask again.
    auto bringToFront = [&](Pid pid) {
        // At most five attempts of one second each. A refused activation ends the loop at once,
        // while a timeout only leads to the next request.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!apps_->activate(pid)) return false;
            if (waitUntil(
                    [&] {
                        pump();
                        auto app = apps_->frontmostApplication();
                        return app && app->pid == pid;
                    },
                    std::chrono::seconds(1)))
                return true;
        }
        return false;
    };
    // The second application is brought forward before anyone subscribes, so that activating the
    // first is a real change and the subscription has something to report.
    ASSERT_TRUE(bringToFront(*second.pid()));
    std::vector<Pid> activated;
    Subscription sub =
        workspace_->observeApplicationActivated([&](std::optional<RunningApplication> app) {
            // The callback may come without an application, for instance while no window has the
            // focus, and such calls are not recorded.
            if (app) activated.push_back(app->pid);
        });
    EXPECT_TRUE(bringToFront(*first.pid()));
    EXPECT_TRUE(waitUntil([&] {
        pump();
        return std::find(activated.begin(), activated.end(), *first.pid()) != activated.end();
    }));

    // The list runs from front to back, so a smaller index means nearer the front. A window that
    // is not listed gives -1.
    auto frontIndex = [&](x11::WindowId w) {
        auto list = windows_->copyWindowList(WindowListScope::onScreenOnly);
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].number == w) return static_cast<int>(i);
        return -1;
    };
    EXPECT_TRUE(
        ax_->performAction(X11Accessibility::windowElement(second.window()), ax::raiseAction));
    EXPECT_TRUE(waitUntil([&] {
        // Both indexes must be checked for -1 first: a missing second window would otherwise count
        // as being in front of the first, because -1 is smaller than any real index.
        const int a = frontIndex(first.window()), b = frontIndex(second.window());
        return a >= 0 && b >= 0 && b < a;
    }));
    sub.cancel();
}

// Sends the window to another desktop with a direct X request, then has the spaces service bring
// it back.
TEST_F(X11PortTest, MovesAWindowToTheActiveSpace) {
    ClientApp logo(services_->processes, x(), ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    ASSERT_TRUE(spaces_->spacesAvailable());
    const SpaceID active = spaces_->activeSpace();
    ASSERT_GT(active, 0u);
    auto count = x().cardinal(x().root(), x().ewmh()->_NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL);
    // With a single desktop the remainder below would name the active one again, and the window
    // would never leave.
    ASSERT_TRUE(count && *count > 1);
    // Space ids start at 1 and desktop indexes at 0, so the id taken modulo the count is the index
    // of the next desktop. With 4 desktops, space 1 gives index 1 and space 4 wraps round to index
    // 0.
    const uint32_t elsewhere = static_cast<uint32_t>(active % *count); // another desktop's index
    x11::requestDesktop(x(), logo.window(), elsewhere);
    // The window manager unmaps windows of desktops that are not shown, so losing viewability
    // proves that the window has left before it is fetched back.
    ASSERT_TRUE(waitUntil([&] { return !x11::isViewable(x(), logo.window()); }));

    spaces_->moveWindowsToSpace({logo.window()}, active);
    EXPECT_TRUE(waitUntil([&] { return x11::isViewable(x(), logo.window()); }));
    EXPECT_EQ(x11::desktopOf(x(), logo.window()), active - 1);
}

TEST_F(X11PortTest, ObserverReportsMovesAndResizesOfTheObservedApplication) {
    ClientApp logo(services_->processes, x(), ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    // Declared before the observer, whose handler writes to it by reference, so it is still alive
    // when the observer is destroyed.
    std::vector<std::pair<AXElement, std::string>> seen;
    auto observer = ax_->createObserver(
        *logo.pid(), [&](const AXElement& e, const std::string& n) { seen.emplace_back(e, n); });
    ASSERT_TRUE(observer);
    const AXElement app = ax_->applicationElement(*logo.pid());
    ASSERT_TRUE(observer->addNotification(app, ax::windowMovedNotification));
    ASSERT_TRUE(observer->addNotification(app, ax::windowResizedNotification));
    // An observer belongs to one process, so it must refuse an element of another one, here pid 1.
    EXPECT_FALSE(
        observer->addNotification(ax_->applicationElement(1), ax::windowMovedNotification));

    const AXElement w = X11Accessibility::windowElement(logo.window());
    auto has = [&](const std::string& name) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const auto& s) { return s.first == w && s.second == name; });
    };
    ax_->setAttribute(w, ax::position, Point{400, 300});
    EXPECT_TRUE(waitUntil([&] {
        pump();
        return has("AXWindowMoved");
    }));
    ax_->setAttribute(w, ax::size, Size{420, 330});
    EXPECT_TRUE(waitUntil([&] {
        pump();
        return has("AXWindowResized");
    }));

    // Nothing arrives once the observer is gone.
    observer.reset();
    seen.clear();
    ax_->setAttribute(w, ax::position, Point{500, 300});
    // Lets the move take place before the last pump, so that its event would have been delivered
    // if the observer were still registered.
    waitUntil([&] { return axFrame(w) && axFrame(w)->x == 500; });
    pump();
    EXPECT_TRUE(seen.empty());
}

// A handler that drops its own subscription or observer, then reads what it captured: it must
// stay alive until it returns, and a second delivery must not come.
TEST_F(X11PortTest, HandlersMayUnsubscribeThemselvesWhileTheyRun) {
    ClientApp logo(services_->processes, x(), ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    std::vector<std::string> heard;
    // With 40 dots the tags are 45 and 48 characters long, too long for the usual small-string
    // buffer, so their text lies on the heap. If the handler were destroyed while running, reading
    // its tag would touch freed memory that a memory checker can report.
    const std::string spaceTag = "space" + std::string(40, '.');
    const std::string observerTag = "observer" + std::string(40, '.');
    std::optional<Subscription> space;
    // The tag is copied into the closure, while space and heard are captured by reference. Only
    // the tag depends on the closure staying alive after the reset.
    space = workspace_->observeActiveSpaceChanged([&, tag = spaceTag] {
        space.reset();
        heard.push_back(tag);
    });
    std::unique_ptr<AXObserver> observer = ax_->createObserver(
        *logo.pid(), [&, tag = observerTag](const AXElement&, const std::string&) {
            // The reset comes before the tag is read on purpose: this is the moment at which the
            // handler has dropped its own owner and must still be able to finish.
            observer.reset();
            heard.push_back(tag);
        });
    ASSERT_TRUE(observer);
    ASSERT_TRUE(observer->addNotification(ax_->applicationElement(*logo.pid()),
                                          ax::windowMovedNotification));

    // Rewriting the current desktop with its own value announces a change and changes nothing.
    const auto desktop =
        x().cardinal(x().root(), x().ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    ASSERT_TRUE(desktop);
    const AXElement w = X11Accessibility::windowElement(logo.window());
    // Two rounds produce two desktop announcements and two moves, to x = 300 and x = 350. A
    // subscription that survived its first call would be heard a second time.
    for (int round = 0; round < 2; ++round) {
        xcb_change_property(x().xcb(), XCB_PROP_MODE_REPLACE, x().root(),
                            x().ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 32, 1, &*desktop);
        ax_->setAttribute(w, ax::position, Point{300.0 + 50 * round, 300});
        waitUntil([&] { return axFrame(w) && axFrame(w)->x == 300.0 + 50 * round; });
    }
    // A round trip to the server, so that the property changes above have been processed before
    // the events are pumped.
    x().sync();
    EXPECT_TRUE(waitUntil([&] {
        pump();
        return heard.size() >= 2;
    }));
    // One more pump after both tags have arrived gives a surplus delivery the chance to show up
    // and spoil the comparison.
    pump();
    // The two notifications may come in either order, so the tags are sorted; the observer's then
    // stands first.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{observerTag, spaceTag}));
}

TEST_F(X11PortTest, CapturedWindowsStandWhereTheirRectanglesSay) {
    // xlogo takes this geometry in pixels, while xterm below counts 50x20 in character cells. The
    // positions, 50 and 900 from the left, keep the windows apart.
    ClientApp left(services_->processes, x(), ClientApp::Kind::xlogo, "400x300+50+100");
    ClientApp right(services_->processes, x(), ClientApp::Kind::xterm, "50x20+900+150");
    ASSERT_NE(left.window(), 0u);
    ASSERT_NE(right.window(), 0u);
    auto list = windows_->copyWindowList(WindowListScope::onScreenOnly);
    ASSERT_TRUE(list);
    int found = 0;
    for (const auto& info : *list) {
        // The display is shared, so windows of other tests may be listed as well and are passed
        // over.
        if (info.number != left.window() && info.number != right.window()) continue;
        ++found;
        EXPECT_EQ(info.layer, 0);
        ASSERT_TRUE(info.bounds);
        const Pid owner = info.number == left.window() ? *left.pid() : *right.pid();
        EXPECT_EQ(info.ownerPID, owner);
        EXPECT_EQ(info.name, info.number == left.window() ? left.title() : right.title());
        // The listed rectangle is the one the accessibility frame reports and the one the
        // X server has for the decorated frame.
        EXPECT_EQ(info.bounds, axFrame(X11Accessibility::windowElement(info.number)));
        EXPECT_EQ(info.bounds, x11::outerFrame(x(), info.number));
        auto app = runningApplication(*apps_, owner);
        ASSERT_TRUE(app && app->bundleID);
        // The launch test shows that an application found through a desktop entry is identified by
        // the entry's file name without its extension. The expected xterm value therefore depends
        // on the entry installed on the machine.
        EXPECT_EQ(*app->bundleID, info.number == left.window() ? "XLogo" : "debian-xterm");
    }
    // Without this count the test would pass if neither window were listed, because the loop would
    // check nothing.
    EXPECT_EQ(found, 2);
}

TEST(X11Screens, ScreenUnderThePointerAndItsUsableFrameWithAPanel) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    // It moves the pointer and adds a panel: a display of its own, so no other test notices.
    testing::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    ManualScheduler scheduler;
    X11Context ctx(x11::X11Connection::open(display.name()), scheduler, DesktopEntryIndex{});
    X11Screens screens(ctx);
    testing::DockWindow dock(ctx.x());
    // openbox may give a panel mapped while it is starting back and take it again: read until
    // the panel counts (or the limit passes, and the checks below show what was read).
    const Rect visible(0, 0, 1920, 1080 - testing::panelHeight);
    std::vector<Screen> all;
    waitUntil([&] {
        // Kept outside the lambda so that the checks after the wait look at the last reading, even
        // when the wait timed out.
        all = screens.screens();
        return !all.empty() && all[0].visibleFrame == visible;
    });
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].frame, Rect(0, 0, 1920, 1080));
    // Bottom-left space: the panel along the top edge shortens the visible frame from above.
    EXPECT_EQ(all[0].visibleFrame, visible);
    EXPECT_TRUE(all[0].displayNumber.has_value());

    // The top row and the bottom row of pixels both lie on the screen.
    for (Point topLeft : {Point{100, 0}, Point{100, 1079}, Point{0, 500}, Point{1919, 500}}) {
        screens.warpPointer(topLeft);
        const Point p = screens.pointerLocation();
        EXPECT_TRUE(all[0].frame.contains(p)) << p.x << "," << p.y;
        // warpPointer() counts rows from the top and pointerLocation() from the bottom. Row 0
        // becomes 1079 and row 1079 becomes 0; flipping against 1080 would put the top row at
        // 1080, beyond the last pixel row.
        EXPECT_EQ(p.y, 1079 - topLeft.y);
    }
    EXPECT_EQ(screens.pressedMouseButtons(), 0u);
}

void writeExecutable(const fs::path& file, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream(file) << text;
    chmod(file.c_str(), 0700);
}

TEST(X11Screens, UsableFrameFollowsPanelsOutsideTheClientListAndTheWorkArea) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    // The test writes the root's work area itself, as a window manager does: a display of its
    // own without one.
    testing::PrivateDisplay display(false);
    ASSERT_FALSE(display.name().empty());
    ManualScheduler scheduler;
    X11Context ctx(x11::X11Connection::open(display.name()), scheduler, DesktopEntryIndex{});
    X11Screens screens(ctx);
    // A second connection plays the window manager. What it writes reaches the screens only
    // through the server, as it would from another process.
    auto wm = x11::X11Connection::open(display.name());
    ASSERT_TRUE(wm);
    // Creates the window without mapping it, so the caller decides if and when it shows.
    auto window = [&](x11::WindowId parent, Rect r, bool overrideRedirect) {
        const x11::WindowId w = xcb_generate_id(wm->xcb());
        const uint32_t redirect = overrideRedirect ? 1 : 0;
        xcb_create_window(wm->xcb(), XCB_COPY_FROM_PARENT, w, parent, int16_t(r.x), int16_t(r.y),
                          uint16_t(r.width), uint16_t(r.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &redirect);
        return w;
    };
    auto setCardinals = [&](x11::WindowId w, xcb_atom_t name, std::vector<uint32_t> values) {
        xcb_change_property(wm->xcb(), XCB_PROP_MODE_REPLACE, w, name, XCB_ATOM_CARDINAL, 32,
                            uint32_t(values.size()), values.data());
        wm->flush();
    };
    auto* e = wm->ewmh();
    // A taskbar as IceWM makes it: a client (it has WM_STATE) inside a frame of the window
    // manager's own, never in the client list.
    const x11::WindowId frame = window(wm->root(), Rect(0, 1054, 1920, 26), true);
    const x11::WindowId taskbar = window(frame, Rect(0, 0, 1920, 26), false);
    const xcb_atom_t wmState = wm->atom("WM_STATE");
    // WM_STATE holds the state and an icon window: 1 is NormalState, and 0 stands for no icon
    // window.
    const uint32_t normal[2] = {1, 0};
    xcb_change_property(wm->xcb(), XCB_PROP_MODE_REPLACE, taskbar, wmState, wmState, 32, 2, normal);
    // A strut lists left, right, top and bottom, so this reserves 26 pixels at the bottom.
    setCardinals(taskbar, e->_NET_WM_STRUT, {0, 0, 0, 26});
    // A hidden panel reserves nothing.
    const x11::WindowId hidden = window(wm->root(), Rect(0, 0, 300, 1080), false);
    // Reserves 300 pixels on the left but is never mapped. If it counted, the usable area would
    // start at x = 300 in the checks below.
    setCardinals(hidden, e->_NET_WM_STRUT, {300, 0, 0, 0});
    // The child is mapped first and becomes viewable only when its frame is mapped, so the taskbar
    // appears together with its frame.
    xcb_map_window(wm->xcb(), taskbar);
    xcb_map_window(wm->xcb(), frame);
    wm->sync();

    // Each step changes one thing, which the next read sees without anything else changing.
    auto usable = [&] {
        // Reads the screens without pumping the context, so screens() has to notice a change by
        // itself. The result is flipped back to top-left coordinates, in which struts and work
        // areas are given.
        const auto all = screens.screens();
        return all.empty() ? Rect() : flipRect(all.front().visibleFrame, 1080);
    };
    Rect now;
    // Stores the last reading in now, which the failure messages print.
    auto becomes = [&](const Rect& expected) {
        return waitUntil([&] { return (now = usable()) == expected; });
    };
    EXPECT_TRUE(becomes(Rect(0, 0, 1920, 1054)))
        << "the taskbar's strut: " << now.y << "+" << now.height;
    setCardinals(taskbar, e->_NET_WM_STRUT, {0, 0, 0, 40});
    EXPECT_TRUE(becomes(Rect(0, 0, 1920, 1040))) << "a taller taskbar: " << now.height;
    // The work area of the current desktop, stricter at the top.
    setCardinals(wm->root(), e->_NET_WORKAREA, {0, 30, 1920, 1050, 0, 0, 1920, 1080});
    // The work area has four values per desktop, and index 0 picks the first four: rows 30 to
    // 1080. The taskbar's 40 pixels still apply, leaving rows 30 to 1040, a height of 1010.
    setCardinals(wm->root(), e->_NET_CURRENT_DESKTOP, {0});
    EXPECT_TRUE(becomes(Rect(0, 30, 1920, 1010))) << "desktop 1's work area: " << now.y;
    // Index 1 picks the second four values, the whole screen, so only the strut is left: 1080 - 40
    // = 1040.
    setCardinals(wm->root(), e->_NET_CURRENT_DESKTOP, {1});
    EXPECT_TRUE(becomes(Rect(0, 0, 1920, 1040))) << "desktop 2's work area: " << now.y;
    // Per monitor where the window manager says so (mutter), for the current desktop only.
    setCardinals(wm->root(), wm->atom("_GTK_WORKAREAS_D0"), {0, 80, 1920, 1000});
    // Desktop index 1 is current, so this area counts and the one for D0 does not. Rows 50 to 1040
    // remain, a height of 990; using D0 would give 80 and 960.
    setCardinals(wm->root(), wm->atom("_GTK_WORKAREAS_D1"), {0, 50, 1920, 1030});
    EXPECT_TRUE(becomes(Rect(0, 50, 1920, 990))) << "the monitor's work area: " << now.y;
    xcb_delete_property(wm->xcb(), taskbar, e->_NET_WM_STRUT);
    wm->flush();
    // With the strut gone the monitor's area stands alone: 1080 - 50 = 1030.
    EXPECT_TRUE(becomes(Rect(0, 50, 1920, 1030))) << "the taskbar's strut gone: " << now.height;
}

TEST_F(X11PortTest, LaunchesThroughDesktopEntriesAndOpensURLsWithTheirHandler) {
    const fs::path dir = xdgFolder();
    const fs::path apps = dir / "data" / "applications";
    // A title of its own lets the launched window be found among other xlogo windows on the shared
    // display.
    const std::string title = testing::uniqueTitle("launched");
    std::ofstream(apps / "vantory-logo.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Logo\nExec=xlogo -display "
        << testing::testDisplayName() << " -title " << title << " %U\n";
    // The script writes its arguments one per line to a temporary name and then renames the file.
    // Since a rename within a folder is atomic, a test that sees "opened" can read it complete.
    writeExecutable(dir / "handler", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                         (dir / "opened.tmp").string() + "\"\nmv \"" +
                                         (dir / "opened.tmp").string() + "\" \"" +
                                         (dir / "opened").string() + "\"\n");
    std::ofstream(apps / "vantory-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Handler\nExec=" << (dir / "handler").string()
        << " --flag %u\nMimeType=x-scheme-handler/vantorytest;\n";
    // Makes the handler entry the default for the vantorytest scheme. It is written before
    // makeServices() below, which reads the index anew.
    std::ofstream(dir / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/vantorytest=vantory-handler.desktop\n";

    // A fresh index sees the new entries.
    makeServices(testing::openTestDisplay());

    // The entry's file name is in lower case, so this also checks that the lookup ignores case.
    auto path = workspace_->applicationPath("VANTORY-LOGO");
    ASSERT_TRUE(path);
    // The entry only says "xlogo", which has to be resolved to a full path. The test expects the
    // program in /usr/bin.
    EXPECT_EQ(workspace_->executablePath(*path), "/usr/bin/xlogo");
    std::optional<OpenResult> result;
    // A new instance: xlogo windows of other tests count as this entry's application too.
    OpenConfiguration fresh;
    fresh.createsNewApplicationInstance = true;
    workspace_->openApplication(*path, fresh, [&](OpenResult r) { result = std::move(r); });
    EXPECT_FALSE(result) << "completes on the main queue, not inside the call";
    scheduler_.runUntilIdle();
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<RunningApplication>(*result));
    const RunningApplication launched = std::get<RunningApplication>(*result);
    // Only the process this test started (a reused one may belong to another test), also when
    // an assertion ends the test early.
    struct Stop {
        Pid pid;
        ~Stop() { kill(pid, SIGTERM); }
    } stop{launched.pid};
    EXPECT_EQ(launched.bundleID, "vantory-logo");
    EXPECT_TRUE(waitUntil([&] { return testing::findClient(x(), title).has_value(); }));
    auto running = runningApplications(*apps_, "vantory-logo");
    // Searches by pid because other xlogo processes may be listed under the same identifier.
    auto ours = std::find_if(running.begin(), running.end(),
                             [&](const RunningApplication& r) { return r.pid == launched.pid; });
    ASSERT_NE(ours, running.end());
    EXPECT_EQ(ours->localizedName, "Test Logo");

    // Without asking for a new instance, a running one is reused: no process starts.
    result.reset();
    workspace_->openApplication(*path, {}, [&](OpenResult r) { result = std::move(r); });
    scheduler_.runUntilIdle();
    ASSERT_TRUE(result && std::holds_alternative<RunningApplication>(*result));
    const Pid reused = std::get<RunningApplication>(*result).pid;
    // Any instance from the earlier list will do, including one started by another test. That is
    // why only the first launch is stopped at the end.
    EXPECT_TRUE(std::any_of(running.begin(), running.end(),
                            [&](const RunningApplication& r) { return r.pid == reused; }));

    // Contains &, $(...), a space and a semicolon, which a shell would act on. The URL has to
    // reach the handler as one unchanged argument.
    const std::string url = "vantorytest://open?a=1&b=$(touch x);c";
    EXPECT_TRUE(workspace_->openURL(url));
    EXPECT_TRUE(waitUntil([&] { return fs::exists(dir / "opened"); }));
    std::stringstream opened;
    opened << std::ifstream(dir / "opened").rdbuf();
    // Exactly two lines: the fixed flag from the Exec line, then the whole URL in place of %u. A
    // URL split at its space would give more lines.
    EXPECT_EQ(opened.str(), "--flag\n" + url + "\n");

    // Refused without any launch: the first has no scheme and starts like an option, the second
    // has a scheme without a handler.
    EXPECT_FALSE(workspace_->openURL("-not-a-url"));
    EXPECT_FALSE(workspace_->openURL("nohandler://x"));

    // With a configuration: the handler is looked up in the background, then launched.
    fs::remove(dir / "opened");
    // The earlier output was just removed and the result is cleared too, so that neither can be
    // taken for the outcome of the second opening.
    result.reset();
    OpenConfiguration withArgument;
    withArgument.arguments = {"--second"};
    workspace_->openURLWithConfiguration(url, withArgument, [&](OpenResult r) { result = r; });
    scheduler_.runUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::holds_alternative<RunningApplication>(*result));
    // Shows that the handler ran again. The content is not compared here, so the extra argument
    // itself is not checked.
    EXPECT_TRUE(waitUntil([&] { return fs::exists(dir / "opened"); }));
    result.reset();
    workspace_->openURLWithConfiguration("nohandler://x", {}, [&](OpenResult r) { result = r; });
    scheduler_.runUntilIdle();
    ASSERT_TRUE(result);
    // With a configuration, a missing handler is reported through the completion as an OpenError,
    // where plain openURL() returns false.
    EXPECT_TRUE(std::holds_alternative<OpenError>(*result));
}

} // namespace
} // namespace vantory

namespace vantory {
namespace {

// The failing case comes before the skip, so it is tested even where no display is available.
// open() reports an unreachable display with a null pointer.
TEST(LinuxDesktopServices, OpenOnADisplayOrNotAtAll) {
    ManualScheduler scheduler;
    EXPECT_EQ(LinuxDesktopServices::open("unreachable-host:99", scheduler), nullptr);
    const std::string display = testing::testDisplayName();
    if (display.empty()) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
    auto services = LinuxDesktopServices::open(display, scheduler);
    ASSERT_TRUE(services);
    EXPECT_FALSE(services->screens.screens().empty());
    EXPECT_TRUE(services->spaces.spacesAvailable());
    EXPECT_TRUE(services->accessibility.isProcessTrusted());
}

} // namespace
} // namespace vantory
