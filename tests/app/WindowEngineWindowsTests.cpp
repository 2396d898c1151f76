/*
 * Tests how the engine finds and handles a single window: picking the best one of an application,
 * looking one up by number, reading its frame and flags, and writing a new frame. The ranking test
 * is a table whose rows refer to windows by index; arrange turns a row into a new simulated
 * application and returns the real window numbers, which translate those indexes for the call and
 * the check. Other tests inject failures or wrong attribute types into the simulated desktop and
 * look at the result or the recorded writes.
 */
#include "tests/app/WindowEngineTestSupport.h"

#include <string>
#include <vector>

using namespace vantory;
using namespace vantory::testing;

namespace {

// The defaults describe an ordinary window, so a row spells out the frame and whatever else makes
// its windows differ.
struct W {
    Rect frame;
    std::string subrole = "AXStandardWindow";
    bool minimized = false;
    std::string title = "Document";
    std::string role = "AXWindow";
};

// expected and excluded are indexes into windows, since window numbers do not exist until the row
// is arranged; an expected without a value means that no window qualifies. title keeps no
// preference apart from an empty string, which has its own row.
struct RankCase {
    const char* name;
    std::vector<W> windows; // in the application's order
    std::optional<std::size_t> expected;
    std::string bundleID = "com.example.Editor";
    std::optional<std::string> title{};
    std::optional<Rect> preferredScreen{};
    std::vector<std::size_t> excluded{};
    bool withoutWindowList = false;
};

// In top-left coordinates: it starts 180 above the primary's top edge and ends at -180 + 1080 =
// 900, so windows with x = 1500 or 1600 lie on it.
const Rect secondaryTopLeft{1440, -180, 1920, 1080};

class WindowsTest : public EngineTest {
protected:
    // A fresh application holding the case's windows; their numbers in the case's order.
    std::vector<std::uint32_t> arrange(const RankCase& c, Pid& pid) {
        pid = addApp(c.bundleID, "Editor");
        std::vector<std::uint32_t> numbers(c.windows.size());
        // Each new window goes in front, so the last one made is listed first.
        for (std::size_t i = c.windows.size(); i-- > 0;) {
            SimWindowSpec spec;
            spec.frame = c.windows[i].frame;
            spec.subrole = c.windows[i].subrole;
            spec.minimized = c.windows[i].minimized;
            spec.title = c.windows[i].title;
            spec.role = c.windows[i].role;
            // Creation runs backwards but the number is stored at the row's index, so numbers[0]
            // is the first listed window.
            numbers[i] = desktop().addWindow(pid, spec);
        }
        return numbers;
    }
};

} // namespace

// Rows pit one criterion against another. A standard window of 150 x 110 passes the 140 x 100
// minimum, while 180 x 300 of another subrole fails its 200 x 140 minimum on width alone. Being
// standard outranks being unminimised, and that outranks area: 600 x 400 beats a minimised 1400 x
// 800. A title match or the preferred screen also outranks area. The title test ignores case and
// accepts a part, as notes is found in Project NOTES - Editor.
TEST_F(WindowsTest, BestWindowRanking) {
    const RankCase cases[] = {
        {.name = "focused window stands in for a missing list",
         .windows = {{Rect(0, 0, 800, 600)}},
         .expected = 0,
         .withoutWindowList = true},
        {"non-standard 180x300 is skipped, standard 150x110 kept",
         {{Rect(0, 0, 180, 300), "AXUnknown"}, {Rect(0, 0, 150, 110)}},
         1},
        {"non-standard window under 200x140 only", {{Rect(0, 0, 180, 300), "AXUnknown"}}, {}},
        {"standard window under 140x100", {{Rect(0, 0, 139, 300)}}, {}},
        {.name = "unminimised on the preferred screen beats minimised",
         .windows = {{Rect(1500, 0, 1000, 800), "AXStandardWindow", true},
                     {Rect(1500, 0, 600, 400)}},
         .expected = 1,
         .preferredScreen = secondaryTopLeft},
        {"unminimised beats a larger minimised window",
         {{Rect(0, 0, 1400, 800), "AXStandardWindow", true}, {Rect(0, 0, 600, 400)}},
         1},
        {"standard is compared before minimisation",
         {{Rect(0, 0, 1000, 800), "AXUnknown"}, {Rect(0, 0, 300, 200), "AXStandardWindow", true}},
         1},
        {.name = "a title match beats a larger window",
         .windows = {{Rect(0, 0, 1000, 800), "AXStandardWindow", false, "Inbox"},
                     {Rect(0, 0, 400, 300), "AXStandardWindow", false, "Project NOTES - Editor"}},
         .expected = 1,
         .title = "notes"},
        {.name = "an empty preferred title matches nothing",
         .windows = {{Rect(0, 0, 1000, 800), "AXStandardWindow", false, "Inbox"},
                     {Rect(0, 0, 400, 300), "AXStandardWindow", false, "Inbox"}},
         .expected = 0,
         .title = ""},
        {.name = "the preferred screen beats a larger window",
         .windows = {{Rect(0, 0, 1200, 800)}, {Rect(1600, 0, 600, 400)}},
         .expected = 1,
         .preferredScreen = secondaryTopLeft},
        {"equal areas keep the first listed",
         {{Rect(0, 0, 800, 600)}, {Rect(90, 90, 800, 600)}},
         0},
        {"the Finder returns standard windows only",
         {{Rect(0, 0, 800, 600), "AXUnknown"}},
         {},
         "com.apple.finder"},
        {"dialogs, system dialogs and floating windows are skipped",
         {{Rect(0, 0, 900, 700), "AXDialog"},
          {Rect(0, 0, 900, 700), "AXSystemDialog"},
          {Rect(0, 0, 900, 700), "AXFloatingWindow"},
          {Rect(0, 0, 300, 200), ""}},
         3},
        {"only windows have the window role",
         {{Rect(0, 0, 900, 700), "AXStandardWindow", false, "Sheet", "AXSheet"},
          {Rect(0, 0, 300, 200)}},
         1},
        {.name = "excluded numbers are skipped",
         .windows = {{Rect(0, 0, 900, 700)}, {Rect(0, 0, 300, 200)}},
         .expected = 1,
         .excluded = {0}},
        {.name = "every window excluded",
         .windows = {{Rect(0, 0, 900, 700)}, {Rect(0, 0, 300, 200)}},
         .expected = {},
         .excluded = {0, 1}},
    };
    // Applications of earlier rows stay on the desktop, so a row relies on its own pid to keep
    // their windows out.
    for (const auto& c : cases) {
        Pid pid = 0;
        const auto numbers = arrange(c, pid);
        if (c.withoutWindowList) {
            // Makes the list attribute read as absent, which leaves the focused and main window as
            // sources.
            desktop().setAttributeOverride(desktop().applicationElement(pid), "AXWindows",
                                           std::nullopt);
            desktop().setFocusedWindow(pid, numbers[0]);
            desktop().setMainWindow(pid, numbers[0]);
        }
        WindowNumberSet excluded;
        for (auto i : c.excluded)
            excluded.insert(numbers[i]);
        const auto best = engine->bestWindow(pid, c.bundleID, c.title, c.preferredScreen, excluded);
        if (c.expected) {
            EXPECT_EQ(best, element(numbers[*c.expected])) << c.name;
        } else {
            EXPECT_FALSE(best) << c.name;
        }
    }
}

TEST_F(WindowsTest, WindowByNumberSearchesOnlyTheWindowList) {
    // Declared before the engine that refers to it, so it is destroyed after it. Just the
    // accessibility port is swapped; the others are the fixture's own.
    CountingAccessibility counting(desktop());
    auto ports = fx.ports();
    WindowEngine counted(*store,
                         Desktop{ports.scheduler, counting, ports.windowList, ports.spaces,
                                 ports.applications, ports.workspace, ports.screens, ports.input,
                                 ports.processes, ports.settings, ports.haptics});

    EXPECT_FALSE(counted.window(fx.terminal, 0));
    EXPECT_EQ(counting.reads, 0) << "number 0 asks the application nothing";

    EXPECT_EQ(counted.window(fx.terminal, fx.terminalWindow), element(fx.terminalWindow));
    EXPECT_FALSE(counted.window(fx.terminal, fx.browserWindow)) << "another application's";

    // Focused, but not in the window list: never looked at.
    desktop().setAttributeOverride(desktop().applicationElement(fx.terminal), "AXWindows",
                                   AXValue(std::vector<AXElement>{}));
    desktop().setFocusedWindow(fx.terminal, fx.terminalWindow);
    EXPECT_FALSE(counted.window(fx.terminal, fx.terminalWindow));
}

TEST_F(WindowsTest, FramesAndBooleansReadFailuresAsNoValue) {
    const auto w = element(fx.terminalWindow);
    EXPECT_EQ(engine->frame(w), Rect(100, 100, 800, 500));
    // One failed read is enough: the position is still readable here, yet no partial frame comes
    // back.
    desktop().failNext("copyAttribute:AXSize");
    EXPECT_FALSE(engine->frame(w));
    desktop().setAttributeOverride(w, "AXPosition", AXValue(Size{1, 2}));
    EXPECT_FALSE(engine->frame(w)) << "a position of another type";

    // A string is not converted to a flag, whatever it says.
    desktop().setAttributeOverride(w, "AXMinimized", AXValue(std::string("yes")));
    EXPECT_FALSE(engine->boolAttribute("AXMinimized", w));
    desktop().setAttributeOverride(w, "AXMinimized", AXValue(true));
    EXPECT_TRUE(engine->boolAttribute("AXMinimized", w));
}

// The size is written before and after the position, because macOS can limit a window's size by
// the screen it is still on. With the enhanced interface on, it is switched off before these
// writes and back on after them; with it off, that attribute is not written at all.
TEST_F(WindowsTest, SetFrameWritesSizePositionSizeAroundTheEnhancedInterface) {
    struct Case {
        bool enhanced;
        std::vector<std::string> writes;
    };
    const std::string app = "app" + std::to_string(fx.terminal);
    const std::string win = "w" + std::to_string(fx.terminalWindow);
    const Case cases[] = {
        {false,
         {"setAttribute " + win + " AXSize (640x480)",
          "setAttribute " + win + " AXPosition (20,40)",
          "setAttribute " + win + " AXSize (640x480)"}},
        {true,
         {"setAttribute " + app + " AXEnhancedUserInterface false",
          "setAttribute " + win + " AXSize (640x480)",
          "setAttribute " + win + " AXPosition (20,40)",
          "setAttribute " + win + " AXSize (640x480)",
          "setAttribute " + app + " AXEnhancedUserInterface true"}},
    };
    for (const auto& c : cases) {
        desktop().setEnhancedUserInterface(fx.terminal, c.enhanced);
        desktop().clearEventLog();
        // A failed write does not stop the others.
        desktop().failNext("setAttribute:AXPosition");
        engine->setFrame(element(fx.terminalWindow), fx.terminal, Rect(20, 40, 640, 480));
        // The log lists the position write although it failed, along with the writes that follow
        // it.
        EXPECT_EQ(desktop().eventLog("setAttribute"), c.writes) << c.enhanced;
        EXPECT_EQ(desktop().enhancedUserInterface(fx.terminal), c.enhanced);
    }
    // No failure is armed now, so the frame really lands, with the enhanced interface still on
    // from the last case.
    engine->setFrame(element(fx.terminalWindow), fx.terminal, Rect(20, 40, 640, 480));
    EXPECT_EQ(frameOf(fx.terminalWindow), Rect(20, 40, 640, 480));
}

TEST_F(WindowsTest, ProcessIdentifiersKeepTheOrder) {
    // The result is neither sorted nor made unique: 7 appears twice, in its own places.
    EXPECT_EQ(WindowEngine::processIdentifiers({{.pid = 7}, {.pid = 3}, {.pid = 7}}),
              (std::vector<Pid>{7, 3, 7}));
}
