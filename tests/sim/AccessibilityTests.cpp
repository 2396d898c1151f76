/*
 * Checks a simulated desktop through the two views a window manager has of it, the accessibility
 * elements and the system's window list. Tests change windows by attribute writes, actions or
 * direct calls on the desktop, then read the result back through one or both views, which must
 * agree. Reads that cannot be answered give an empty optional or the number 0, and refused writes
 * give false. Notifications go through the fixture's scheduler, so a test must run its queue
 * before it looks for them.
 */
#include "sim/DesktopFixture.h"

#include <gtest/gtest.h>

#include "core/Text.h"

#include <algorithm>

namespace vantory {
namespace {

// The reference d points into f, so f must stay declared first. Each test gets a fresh fixture, so
// windows and failures set in one do not reach the next.
class SimAccessibility : public ::testing::Test {
protected:
    DesktopFixture f;
    SimulatedDesktop& d = f.desktop;

    // Position and size are two separate reads. If either fails there is no frame at all, never
    // one with a part missing or made up.
    std::optional<Rect> axFrame(std::uint32_t number) {
        auto w = d.windowElement(number);
        auto p = attributePoint(d, w, ax::position);
        auto s = attributeSize(d, w, ax::size);
        if (!p || !s) return std::nullopt;
        return Rect(*p, *s);
    }
    // Empty both when the list cannot be copied and when the window is not in it, so a caller
    // cannot tell the two apart.
    std::optional<Rect> listedBounds(std::uint32_t number, WindowListScope scope) {
        auto list = d.copyWindowList(scope);
        if (!list) return std::nullopt;
        auto it = std::ranges::find(*list, number, &WindowInfo::number);
        if (it == list->end()) return std::nullopt;
        return it->bounds;
    }
};

// Elements are compared by what they refer to: asking twice for the same application gives equal
// ones. Unequal elements may in general share a hash; the check is only that these two do not.
TEST_F(SimAccessibility, ApplicationElementAnswersWindowsFocusAndIdentity) {
    auto app = d.applicationElement(f.finder);
    EXPECT_EQ(app, d.applicationElement(f.finder));
    EXPECT_NE(app, d.applicationElement(f.terminal));
    EXPECT_NE(std::hash<AXElement>{}(app),
              std::hash<AXElement>{}(d.applicationElement(f.terminal)));

    // The desktop background is not in the application's accessibility tree.
    auto windows = attributeElements(d, app, ax::windows);
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ(d.windowNumber(windows->front()), f.finderWindow);
    EXPECT_EQ(attributeElement(d, app, ax::focusedWindow), windows->front());
    EXPECT_EQ(attributeString(d, windows->front(), ax::role), "AXWindow");
    EXPECT_EQ(attributeString(d, windows->front(), ax::subrole), "AXStandardWindow");
    EXPECT_EQ(attributeString(d, windows->front(), ax::title), "Documents");
    EXPECT_EQ(attributeBool(d, windows->front(), ax::minimized), false);
}

// A write that returns true does not prove that the window obeyed. The minimum size turns a width
// of 300 into 500 and leaves the height of 450, which is above 400. The window that ignores moves
// accepts the new size but stays at (300, 300). Only reading the frame back shows the outcome, and
// both window list scopes must give the same one.
TEST_F(SimAccessibility, FrameWritesAgreeAcrossAccessibilityAndWindowList) {
    struct Case {
        const char* name;
        SimWindowSpec tweak;
        Rect target;
        Rect expected;
    };
    SimWindowSpec plain;
    SimWindowSpec withMinimum;
    withMinimum.minimumSize = Size{500, 400};
    SimWindowSpec ignoring;
    ignoring.ignoresMoves = true;
    const Case cases[] = {
        {"plain", plain, Rect(10, 20, 640, 480), Rect(10, 20, 640, 480)},
        {"minimum size clamps", withMinimum, Rect(10, 20, 300, 450), Rect(10, 20, 500, 450)},
        {"ignores moves", ignoring, Rect(10, 20, 640, 480), Rect(300, 300, 640, 480)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimWindowSpec spec = c.tweak;
        spec.frame = Rect(300, 300, 400, 300);
        auto number = d.addWindow(f.terminal, spec);
        auto w = d.windowElement(number);
        // Cleared so that just the three writes below are counted. Each is logged, also the second
        // size write that repeats the first and the move that is ignored.
        d.clearEventLog();
        EXPECT_TRUE(d.setAttribute(w, ax::size, c.target.size()));
        EXPECT_TRUE(d.setAttribute(w, ax::position, c.target.origin()));
        EXPECT_TRUE(d.setAttribute(w, ax::size, c.target.size()));
        EXPECT_EQ(axFrame(number), c.expected);
        EXPECT_EQ(listedBounds(number, WindowListScope::onScreenOnly), c.expected);
        EXPECT_EQ(listedBounds(number, WindowListScope::allWindows), c.expected);
        EXPECT_EQ(d.eventLog().size(), 3u);
        d.removeWindow(number);
    }
    // Fixes the exact text of log lines for a point, a true and a false value, and for both kinds
    // of target: a window by its number, an application by its process id.
    auto w = d.windowElement(f.terminalWindow);
    d.clearEventLog();
    d.setAttribute(w, ax::position, Point{10, 20});
    d.setAttribute(w, ax::minimized, true);
    d.setAttribute(d.applicationElement(f.terminal), ax::enhancedUserInterface, false);
    EXPECT_EQ(
        d.eventLog(),
        (std::vector<std::string>{
            "setAttribute w" + std::to_string(f.terminalWindow) + " AXPosition (10,20)",
            "setAttribute w" + std::to_string(f.terminalWindow) + " AXMinimized true",
            "setAttribute app" + std::to_string(f.terminal) + " AXEnhancedUserInterface false",
        }));
}

// Screen frames and window bounds use opposite vertical directions, so the screens are flipped
// about the top edge of the primary one, screens[0], before they are compared with a window.
TEST_F(SimAccessibility, AWindowMovedOntoTheSecondScreenLiesInsideItInEveryView) {
    auto screens = d.screens();
    const double primaryMaxY = screens[0].frame.maxY();
    const Rect secondary = flipRect(screens[1].visibleFrame, primaryMaxY);
    const Rect target(secondary.minX() + 40, secondary.minY() + 30, 900, 600);

    auto w = d.windowElement(f.terminalWindow);
    d.setAttribute(w, ax::size, target.size());
    d.setAttribute(w, ax::position, target.origin());
    d.setAttribute(w, ax::size, target.size());

    for (auto bounds : {axFrame(f.terminalWindow),
                        listedBounds(f.terminalWindow, WindowListScope::onScreenOnly)}) {
        ASSERT_TRUE(bounds);
        EXPECT_EQ(*bounds, target);
        // The intersection equals the bounds only when the whole window lies inside the visible
        // part of the screen; a mere overlap would give a smaller rectangle.
        EXPECT_EQ(bounds->intersection(secondary), *bounds);
        EXPECT_TRUE(flipRect(screens[1].frame, primaryMaxY).contains(bounds->center()));
        EXPECT_FALSE(flipRect(screens[0].frame, primaryMaxY).intersects(*bounds));
    }
}

// Four reasons for refusal: a size given as a position, a text given as a flag, a title, which
// cannot be written even with the right type, and a window number that does not exist. The last
// check shows that the refused position left the frame alone.
TEST_F(SimAccessibility, WrongValueTypesAndUnknownTargetsAreRefused) {
    auto w = d.windowElement(f.terminalWindow);
    EXPECT_FALSE(d.setAttribute(w, ax::position, Size{1, 2}));
    EXPECT_FALSE(d.setAttribute(w, ax::minimized, std::string("yes")));
    EXPECT_FALSE(d.setAttribute(w, ax::title, std::string("renamed")));
    EXPECT_FALSE(d.setAttribute(d.windowElement(9999), ax::position, Point{0, 0}));
    EXPECT_EQ(axFrame(f.terminalWindow), Rect(100, 100, 800, 500));
}

// A failure is named by the call, with the attribute or scope after a colon where one is meant, so
// its neighbours still answer. failNext is used up by one call, while failAlways holds until
// clearFailures.
TEST_F(SimAccessibility, InjectedFailuresAndWrongTypesReadAsNoValue) {
    auto app = d.applicationElement(f.terminal);
    auto w = d.windowElement(f.terminalWindow);

    d.failNext("copyAttribute:AXPosition");
    EXPECT_EQ(attributePoint(d, w, ax::position), std::nullopt);
    EXPECT_TRUE(attributeSize(d, w, ax::size));      // other attributes still answer
    EXPECT_TRUE(attributePoint(d, w, ax::position)); // failNext fails once

    d.failAlways("copyWindowList:onScreenOnly");
    EXPECT_EQ(d.copyWindowList(WindowListScope::onScreenOnly), std::nullopt);
    EXPECT_EQ(d.copyWindowList(WindowListScope::onScreenOnly), std::nullopt);
    EXPECT_TRUE(d.copyWindowList(WindowListScope::allWindows));
    d.clearFailures();
    EXPECT_TRUE(d.copyWindowList(WindowListScope::onScreenOnly));

    d.failNext("windowNumber");
    // A failed lookup gives 0, which therefore has to be read as no window and not as a number.
    EXPECT_EQ(d.windowNumber(w), 0u);
    d.failNext("setAttribute:AXSize");
    EXPECT_FALSE(d.setAttribute(w, ax::size, Size{10, 10}));
    EXPECT_EQ(axFrame(f.terminalWindow), Rect(100, 100, 800, 500));

    // A value of the wrong type reads as no value through the typed reads.
    d.setAttributeOverride(app, "AXWindows", AXValue(true));
    EXPECT_EQ(attributeElements(d, app, ax::windows), std::nullopt);
    EXPECT_EQ(attributeBool(d, app, ax::windows), true);
    // An override with no value makes the attribute read as absent, unlike the one above, which
    // has a value that only the matching typed read accepts.
    d.setAttributeOverride(app, "AXFocusedWindow", std::nullopt);
    EXPECT_EQ(d.copyAttribute(app, ax::focusedWindow), std::nullopt);
}

// Three ways for a window to be off the screen: minimised, on another Space, or in a hidden
// application. All three drop out of the on-screen list and stay in the full one.
TEST_F(SimAccessibility, WindowsOffScreenStayInTheFullListOnly) {
    auto minimized =
        d.addWindow(f.browser, {.title = "min", .frame = Rect(0, 0, 300, 300), .minimized = true});
    auto elsewhere =
        d.addWindow(f.browser, {.title = "other Space", .frame = Rect(0, 0, 300, 300), .space = 7});
    d.hide(f.finder);

    auto onScreen = *d.copyWindowList(WindowListScope::onScreenOnly);
    auto all = *d.copyWindowList(WindowListScope::allWindows);
    auto numbers = [](const std::vector<WindowInfo>& list) {
        std::vector<std::uint32_t> out;
        for (const auto& e : list)
            out.push_back(e.number);
        return out;
    };
    EXPECT_EQ(numbers(onScreen),
              (std::vector<std::uint32_t>{f.dockWindow, f.terminalWindow, f.browserWindow}));
    // The order is front to back. A new window goes in front of the older ones, so the one added
    // last comes before the minimised one, and the Dock's window on layer 20 stays ahead of both.
    EXPECT_EQ(numbers(all),
              (std::vector<std::uint32_t>{f.dockWindow, elsewhere, minimized, f.terminalWindow,
                                          f.finderWindow, f.browserWindow}));
    EXPECT_EQ(onScreen[0].layer, 20);
    EXPECT_EQ(onScreen[1].ownerName, "Terminal");
    EXPECT_EQ(onScreen[1].ownerPID, f.terminal);

    // The accessibility tree lists minimised windows but not those on another Space.
    auto listed = *attributeElements(d, d.applicationElement(f.browser), ax::windows);
    EXPECT_EQ(listed, (std::vector<AXElement>{d.windowElement(minimized),
                                              d.windowElement(f.browserWindow)}));
    // Once on the active Space the window joins the accessibility tree, so the browser now has
    // three: this one, the minimised one and its first.
    d.moveWindowsToSpace({elsewhere}, d.activeSpace());
    EXPECT_EQ(attributeElements(d, d.applicationElement(f.browser), ax::windows)->size(), 3u);
}

// The elements are made before the application is removed. They can still be passed around and
// asked afterwards; they just answer nothing.
TEST_F(SimAccessibility, GoneWindowsAndApplicationsFailEveryRead) {
    auto w = d.windowElement(f.browserWindow);
    auto app = d.applicationElement(f.browser);
    d.removeApplication(f.browser);
    EXPECT_EQ(d.copyAttribute(w, ax::position), std::nullopt);
    EXPECT_EQ(d.copyAttribute(app, ax::windows), std::nullopt);
    EXPECT_EQ(d.windowNumber(w), 0u);
    EXPECT_FALSE(d.performAction(w, ax::raiseAction));
    auto all = d.copyWindowList(WindowListScope::allWindows);
    ASSERT_TRUE(all);
    // An empty list would let the loop below pass without checking anything.
    EXPECT_FALSE(all->empty());
    for (const auto& e : *all)
        EXPECT_NE(e.ownerPID, f.browser);
}

TEST_F(SimAccessibility, RaiseBringsTheWindowForwardAndMakesItMain) {
    // The new window starts in front of the Finder's first one, so the raise has to swap the two:
    // the first becomes main and this one moves to index 1.
    auto second = d.addWindow(f.finder, {.title = "Second", .frame = Rect(0, 0, 400, 300)});
    d.setFrontmost(f.terminal);
    EXPECT_TRUE(d.performAction(d.windowElement(f.finderWindow), ax::raiseAction));
    EXPECT_EQ(d.zOrder().front(), f.finderWindow);
    auto app = d.applicationElement(f.finder);
    EXPECT_EQ(attributeElement(d, app, ax::mainWindow), d.windowElement(f.finderWindow));
    EXPECT_EQ(attributeElements(d, app, ax::windows)->at(1), d.windowElement(second));
}

// An observer serves one application and refuses an element of another. The list it fills is
// declared before it, so the callback cannot outlive what it writes to.
TEST_F(SimAccessibility, MoveAndResizeNotificationsArriveOnTheMainQueue) {
    std::vector<std::pair<std::uint32_t, std::string>> heard;
    auto observer = d.createObserver(f.terminal, [&](const AXElement& e, const std::string& n) {
        EXPECT_TRUE(f.scheduler.isMainThread());
        heard.emplace_back(d.windowNumber(e), n);
    });
    ASSERT_TRUE(observer);
    auto app = d.applicationElement(f.terminal);
    EXPECT_TRUE(observer->addNotification(app, ax::windowMovedNotification));
    EXPECT_TRUE(observer->addNotification(app, ax::windowResizedNotification));
    EXPECT_FALSE(
        observer->addNotification(d.applicationElement(f.finder), ax::windowMovedNotification));

    auto w = d.windowElement(f.terminalWindow);
    d.setAttribute(w, ax::size, Size{640, 480});
    d.setAttribute(w, ax::position, Point{100, 100}); // unchanged: no notification
    // A change made by the user is reported like one made through an attribute. The size is the
    // one set just before, so only a move is heard, not a second resize.
    d.userSetFrame(f.terminalWindow, Rect(5, 5, 640, 480));
    d.setAttribute(d.windowElement(f.finderWindow), ax::position, Point{0, 0}); // not observed
    EXPECT_TRUE(heard.empty()) << "delivered inline";
    f.scheduler.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::pair<std::uint32_t, std::string>>{
                         {f.terminalWindow, "AXWindowResized"},
                         {f.terminalWindow, "AXWindowMoved"},
                     }));

    // Dropping the observer stops deliveries already queued.
    heard.clear();
    d.setAttribute(w, ax::position, Point{50, 50});
    observer.reset();
    f.scheduler.runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

// The second creation works because the injected failure was used up by the first. A live observer
// can still fail to register, so both results need a check by the caller.
TEST_F(SimAccessibility, ObserverCreationCanFail) {
    d.failNext("createObserver");
    EXPECT_EQ(d.createObserver(f.terminal, [](const AXElement&, const std::string&) {}), nullptr);
    auto observer = d.createObserver(f.terminal, [](const AXElement&, const std::string&) {});
    d.failNext("addNotification");
    EXPECT_FALSE(
        observer->addNotification(d.applicationElement(f.terminal), ax::windowMovedNotification));
}

// The tiles are two levels down: the application has a single child, and that child holds the
// three tiles. The terminal's URL ends in a slash, so code that matches tiles by path has to allow
// for it.
TEST_F(SimAccessibility, DockTreeHoldsTilesWithUrlTitleAndFrame) {
    auto children = attributeElements(d, d.applicationElement(f.dock), ax::children);
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 1u);
    auto tiles = attributeElements(d, children->front(), ax::children);
    ASSERT_TRUE(tiles);
    ASSERT_EQ(tiles->size(), 3u);
    EXPECT_EQ(tiles->at(1), f.terminalTile);
    EXPECT_EQ(attributeURL(d, f.terminalTile, ax::url)->text,
              "file:///System/Applications/Utilities/Terminal.app/");
    EXPECT_EQ(attributeString(d, f.terminalTile, ax::title), "Terminal");
    EXPECT_EQ(attributePoint(d, f.terminalTile, ax::position), (Point{470, 833}));
    EXPECT_EQ(attributeSize(d, f.terminalTile, ax::size), (Size{64, 64}));
}

// The byte E9 opens a three-byte UTF-8 sequence, but the title ends there, so it is not valid
// text. The repair must give the same result in both views, or a window could not be matched by
// title between them.
TEST_F(SimAccessibility, InvalidUtf8TitlesArriveRepaired) {
    auto number =
        d.addWindow(f.terminal, {.title = std::string("caf\xE9"), .frame = Rect(0, 0, 300, 300)});
    auto title = attributeString(d, d.windowElement(number), ax::title);
    ASSERT_TRUE(title);
    EXPECT_TRUE(text::isValidUtf8(*title));
    auto list = *d.copyWindowList(WindowListScope::allWindows);
    auto it = std::ranges::find(list, number, &WindowInfo::number);
    EXPECT_EQ(it->name, title);
}

} // namespace
} // namespace vantory
