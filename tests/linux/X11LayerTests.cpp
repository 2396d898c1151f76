/*
 * Checks the functions that read windows and ask for changes to them, against a real server with
 * real clients. A request to the window manager returns before it has been carried out, so tests
 * wait for the state they expect instead of reading it once. Tests that a stray panel or a running
 * window manager would spoil start a display of their own; the others share one and look at the
 * windows they made.
 */
#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "linux/X11Context.h"
#include "linux/X11Control.h"
#include "linux/X11FrameRequests.h"
#include "linux/X11Monitors.h"
#include "port/ManualScheduler.h"

#include <xcb/xcb_icccm.h>

namespace vantory::x11 {
namespace {

using testing::ClientApp;
using testing::waitUntil;

// A window whose frame cannot be read counts as not there yet, so this can be polled while the
// window manager is still at work.
bool frameIs(X11Connection& x, WindowId w, const Rect& expected) {
    auto f = outerFrame(x, w);
    return f && *f == expected;
}

// A window of another client's, not mapped yet.
WindowId unmappedWindow(X11Connection& own) {
    // The request is only queued on this connection: the caller has to sync or flush before
    // another connection can see the window, and destroys it when done.
    const WindowId w = xcb_generate_id(own.xcb());
    xcb_create_window(own.xcb(), XCB_COPY_FROM_PARENT, w, own.root(), 300, 300, 420, 320, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
}

TEST(X11Layer, ReadsTitleClassKindPidAndFrame) {
    VANTORY_REQUIRE_DISPLAY(x);
    PosixProcesses processes;
    ClientApp term(processes, *x, ClientApp::Kind::xterm);
    ClientApp logo(processes, *x, ClientApp::Kind::xlogo);
    ASSERT_NE(term.window(), 0u);
    ASSERT_NE(logo.window(), 0u);

    // xterm sets WM_NAME only; the title still reads.
    EXPECT_EQ(windowTitle(*x, term.window()), term.title());
    EXPECT_EQ(wmClass(*x, term.window())->className, "XTerm");
    EXPECT_EQ(windowKind(*x, term.window()), WindowKind::normal);
    EXPECT_EQ(windowPid(*x, term.window()), term.pid());
    // xlogo has no _NET_WM_PID: the X server knows its pid.
    EXPECT_EQ(windowPid(*x, logo.window()), logo.pid());

    auto client = clientRect(*x, logo.window());
    auto outer = outerFrame(*x, logo.window());
    ASSERT_TRUE(client && outer);
    EXPECT_EQ(client->size(), (Size{300, 200}));
    const Extents e = frameExtents(*x, logo.window());
    // The title bar is the part of the decorations that is sure to be there, so only the top is
    // required to be above zero.
    EXPECT_GT(e.top, 0);
    // The outer frame is the client area grown by the decorations; the empty last argument says
    // there is no client-drawn shadow.
    EXPECT_EQ(*outer, outerFromClient(*client, e, {}));
}

TEST(X11Layer, OuterFrameLandsWhereAsked) {
    VANTORY_REQUIRE_DISPLAY(x);
    PosixProcesses processes;
    ClientApp logo(processes, *x, ClientApp::Kind::xlogo);
    ClientApp term(processes, *x, ClientApp::Kind::xterm);
    ASSERT_NE(logo.window(), 0u);
    ASSERT_NE(term.window(), 0u);

    const Rect logoTarget(120, 140, 500, 333);
    requestOuterFrame(*x, logo.window(), logoTarget);
    EXPECT_TRUE(waitUntil([&] { return frameIs(*x, logo.window(), logoTarget); }))
        << "at " << outerFrame(*x, logo.window())->x << "," << outerFrame(*x, logo.window())->y;

    // xterm keeps to whole character cells: the corner lands exactly, the size is the largest
    // whole number of cells that fits.
    const Rect termTarget(700, 150, 640, 400);
    requestOuterFrame(*x, term.window(), termTarget);
    auto inc = sizeIncrements(*x, term.window());
    ASSERT_TRUE(inc);
    ASSERT_GT(inc->widthInc, 1);
    const Extents e = frameExtents(*x, term.window());
    // Takes off the decorations, rounds down to whole steps above the base size, and puts the
    // decorations back. With an outer side of 640, decorations of 2, a base of 4 and a step of 6:
    // 634 / 6 gives 105 steps, so 4 + 630 + 2 = 636.
    auto expectedSide = [](double outer, int decorations, int base, int step) {
        const double client = outer - decorations;
        return base + std::floor((client - base) / step) * step + decorations;
    };
    const Rect expected(
        termTarget.x, termTarget.y,
        expectedSide(termTarget.width, e.left + e.right, inc->baseWidth, inc->widthInc),
        expectedSide(termTarget.height, e.top + e.bottom, inc->baseHeight, inc->heightInc));
    EXPECT_TRUE(waitUntil([&] { return frameIs(*x, term.window(), expected); }));
    auto got = outerFrame(*x, term.window());
    EXPECT_EQ(*got, expected);
    EXPECT_LE(got->width, termTarget.width);
    // Rounding down may lose less than one cell; a whole cell missing would mean the decorations
    // were counted wrongly.
    EXPECT_GT(got->width, termTarget.width - inc->widthInc);
}

TEST(X11Layer, MaximisedWindowLeavesMaximisedStateToTakeAFrame) {
    VANTORY_REQUIRE_DISPLAY(conn);
    ManualScheduler scheduler;
    X11Context ctx(std::move(conn), scheduler, DesktopEntryIndex{});
    X11FrameRequests frames(ctx);
    auto& x = ctx.x();
    PosixProcesses processes;
    ClientApp logo(processes, x, ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    auto* e = x.ewmh();
    requestState(x, logo.window(), true, e->_NET_WM_STATE_MAXIMIZED_VERT,
                 e->_NET_WM_STATE_MAXIMIZED_HORZ);
    // The maximised state has to be in force before the frame is requested, or the test would only
    // move an ordinary window.
    ASSERT_TRUE(
        waitUntil([&] { return hasState(x, logo.window(), e->_NET_WM_STATE_MAXIMIZED_HORZ); }));
    const Rect target(300, 300, 400, 300);
    // Kept for the failure message, since the decorations of a maximised window may differ from
    // those it has afterwards.
    const Extents maximised = frameExtents(x, logo.window());
    frames.setFrame(logo.window(), target);
    // Only the window manager's events move the request on: virtual time stands still.
    EXPECT_TRUE(waitUntil([&] {
        ctx.pump();
        scheduler.runUntilIdle();
        // The right frame alone is not enough: the request must also have finished, so that no
        // later step of it moves the window again.
        return frameIs(x, logo.window(), target) && !frames.isSettling(logo.window());
    }));
    auto f = outerFrame(x, logo.window());
    const Extents now = frameExtents(x, logo.window());
    EXPECT_EQ(*f, target) << f->x << "," << f->y << " " << f->width << "x" << f->height
                          << " extents " << now.left << "," << now.right << "," << now.top << ","
                          << now.bottom << " maximised " << maximised.left << "," << maximised.right
                          << "," << maximised.top << "," << maximised.bottom;
    EXPECT_FALSE(hasState(x, logo.window(), e->_NET_WM_STATE_MAXIMIZED_HORZ));
}

TEST(X11Layer, MinimiseThenActivateRestores) {
    VANTORY_REQUIRE_DISPLAY(x);
    PosixProcesses processes;
    ClientApp logo(processes, *x, ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    requestMinimize(*x, logo.window());
    EXPECT_TRUE(waitUntil([&] { return isIconic(*x, logo.window()); }));
    EXPECT_FALSE(isViewable(*x, logo.window()));
    requestActivate(*x, logo.window());
    EXPECT_TRUE(waitUntil([&] { return !isIconic(*x, logo.window()); }));
    EXPECT_TRUE(isViewable(*x, logo.window()));
}

TEST(X11Layer, ActivateAndRaiseChangeTheStack) {
    VANTORY_REQUIRE_DISPLAY(x);
    PosixProcesses processes;
    ClientApp first(processes, *x, ClientApp::Kind::xlogo);
    ClientApp second(processes, *x, ClientApp::Kind::xlogo);
    ASSERT_NE(first.window(), 0u);
    ASSERT_NE(second.window(), 0u);
    // The list runs from bottom to top, so the larger position is the higher window. A window
    // missing from the list makes the answer false, not a false match at the end.
    auto above = [&](WindowId a, WindowId b) {
        auto stack = stackingBottomToTop(*x);
        auto ia = std::find(stack.begin(), stack.end(), a);
        auto ib = std::find(stack.begin(), stack.end(), b);
        return ia != stack.end() && ib != stack.end() && ia > ib;
    };
    // Other tests map windows on the same display, which may take the focus: ask again.
    bool active = false;
    for (int attempt = 0; attempt < 5 && !active; ++attempt) {
        requestActivate(*x, first.window());
        active =
            waitUntil([&] { return activeWindow(*x) == first.window(); }, std::chrono::seconds(1));
    }
    EXPECT_TRUE(active);
    EXPECT_TRUE(waitUntil([&] { return above(first.window(), second.window()); }));

    // Raises without activating, so the order has to change by the raise request alone.
    requestRaise(*x, second.window());
    EXPECT_TRUE(waitUntil([&] { return above(second.window(), first.window()); }));
}

TEST(X11Layer, MovesAWindowToAnotherDesktopAndBack) {
    VANTORY_REQUIRE_DISPLAY(x);
    PosixProcesses processes;
    ClientApp logo(processes, *x, ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    auto current = x->cardinal(x->root(), x->ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    auto count = x->cardinal(x->root(), x->ewmh()->_NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL);
    ASSERT_TRUE(current && count);
    ASSERT_GT(*count, 1u);
    // Wraps round: on desktop 3 of 4 counted from zero, (3 + 1) % 4 gives 0. The check for more
    // than one desktop guarantees that the result differs from the current one.
    const uint32_t other = (*current + 1) % *count;
    requestDesktop(*x, logo.window(), other);
    EXPECT_TRUE(waitUntil([&] { return desktopOf(*x, logo.window()) == other; }));
    // The desktop number is a property and may change before the window is hidden, so the two are
    // awaited separately.
    EXPECT_TRUE(waitUntil([&] { return !isViewable(*x, logo.window()); }));
    requestDesktop(*x, logo.window(), *current);
    EXPECT_TRUE(waitUntil([&] { return isViewable(*x, logo.window()); }));
}

TEST(X11Layer, MonitorUsableAreaLeavesOutAPanelStrut) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    // Panels of other tests would change the usable area: a display of its own.
    testing::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    auto x = X11Connection::open(display.name());
    ASSERT_TRUE(x);
    // The panel takes its strut from the top edge. If it were 30 high, the usable area would start
    // at y 30 and be 1050 high, while the monitor's full frame stays 1080.
    testing::DockWindow dock(*x);
    // openbox may give a panel mapped while it is starting back and take it again: read until
    // the panel counts (or the limit passes, and the checks below show what was read).
    const Rect usable(0, testing::panelHeight, 1920, 1080 - testing::panelHeight);
    std::vector<Monitor> all;
    // The last reading stays in all, so the checks below report what was really found if the limit
    // passes.
    waitUntil([&] {
        all = monitors(*x);
        return !all.empty() && all.front().usable == usable;
    });
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(all.front().primary);
    EXPECT_EQ(all.front().frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(all.front().usable, usable);
    auto pointer = queryPointer(*x);
    ASSERT_TRUE(pointer);
    EXPECT_TRUE(all.front().frame.contains(pointer->position));
}

TEST(X11Layer, DecorationsNotPublishedYetAreAskedFor) {
    VANTORY_REQUIRE_DISPLAY(x);
    // A window not mapped yet: the window manager publishes its decorations only when asked.
    auto own = X11Connection::open(testing::testDisplayName());
    ASSERT_TRUE(own);
    const WindowId w = unmappedWindow(*own);
    // The window has to exist on the server before the other connection asks about it.
    own->sync();
    auto published = [&] {
        return x->property(w, x->ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL).has_value();
    };
    // Guards the premise: had the extents been published already, the read below would not show
    // that it asks for them.
    ASSERT_FALSE(published());
    // Read as none meanwhile; the read asks, and the title bar's estimate follows.
    EXPECT_EQ(frameFacts(*x, w).frame, Extents{});
    EXPECT_TRUE(waitUntil(published));
    EXPECT_GT(frameExtents(*x, w).top, 0);
    xcb_destroy_window(own->xcb(), w);
    own->flush();
}

TEST(X11Layer, ClientSideShadowStaysOutsideTheFrame) {
    VANTORY_REQUIRE_DISPLAY(x);
    // A window drawing its own decorations, like a GTK header-bar window: undecorated by the
    // window manager, with an invisible shadow margin announced in _GTK_FRAME_EXTENTS.
    auto own = X11Connection::open(testing::testDisplayName());
    ASSERT_TRUE(own);
    const WindowId w = unmappedWindow(*own);
    // The leading 2 marks the decorations field as the one in use, and the zero in that field asks
    // for none.
    const uint32_t noDecorations[5] = {2, 0, 0, 0, 0};
    const xcb_atom_t motif = own->atom("_MOTIF_WM_HINTS");
    xcb_change_property(own->xcb(), XCB_PROP_MODE_REPLACE, w, motif, motif, 32, 5, noDecorations);
    // In the order left, right, top, bottom; the unequal top and bottom would expose a mix-up of
    // the two.
    const uint32_t shadow[4] = {10, 10, 8, 12};
    xcb_change_property(own->xcb(), XCB_PROP_MODE_REPLACE, w, own->atom("_GTK_FRAME_EXTENTS"),
                        XCB_ATOM_CARDINAL, 32, 4, shadow);
    xcb_map_window(own->xcb(), w);
    own->flush();
    // Being in the client list shows that the window manager has taken the window on, so the frame
    // request below reaches a managed window.
    ASSERT_TRUE(waitUntil([&] {
        auto list = clientList(*x);
        return std::find(list.begin(), list.end(), w) != list.end();
    }));
    // The shadow belongs to the client's own area, so it must not be reported as decoration.
    EXPECT_EQ(frameExtents(*x, w), Extents{});

    const Rect target(200, 150, 600, 400);
    // The target is the visible frame, so the shadow is added around it: x 200 - 10 = 190, y 150 -
    // 8 = 142, width 600 + 20 = 620, height 400 + 20 = 420.
    requestOuterFrame(*x, w, target);
    EXPECT_TRUE(waitUntil([&] { return frameIs(*x, w, target); }));
    // The client area is larger by the shadow on each side.
    EXPECT_EQ(clientRect(*x, w), Rect(190, 142, 620, 420));
    xcb_destroy_window(own->xcb(), w);
    own->flush();
}

TEST(X11Layer, WithoutTheMoveResizeMessageAPlainConfigureRequestServes) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    // No window manager at all: nothing announces _NET_MOVERESIZE_WINDOW.
    testing::PrivateDisplay display(false);
    ASSERT_FALSE(display.name().empty());
    auto x = X11Connection::open(display.name());
    ASSERT_TRUE(x);
    ASSERT_FALSE(x->wmSupports(x->ewmh()->_NET_MOVERESIZE_WINDOW));
    const WindowId w = xcb_generate_id(x->xcb());
    xcb_create_window(x->xcb(), XCB_COPY_FROM_PARENT, w, x->root(), 10, 10, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(x->xcb(), w);
    const Rect target(250, 120, 640, 480);
    requestOuterFrame(*x, w, target);
    // With no window manager in between, the server carries out the request itself and in order,
    // so one round trip is enough and no waiting is needed.
    x->sync();
    EXPECT_EQ(outerFrame(*x, w), target);
}

TEST(X11Layer, ServerTimeAdvances) {
    VANTORY_REQUIRE_DISPLAY(x);
    const auto first = x->serverTime();
    // XCB_CURRENT_TIME is a placeholder that clients send, not a moment the server would report.
    EXPECT_NE(first, static_cast<xcb_timestamp_t>(XCB_CURRENT_TIME));
    // Server time counts in milliseconds, so two quick reads may be equal; the later one is
    // repeated until it is greater.
    EXPECT_TRUE(testing::waitUntil([&] { return x->serverTime() > first; }));
}

} // namespace
} // namespace vantory::x11
