/*
 * Builds a complete simulated desktop in its constructor, so that a test starts from known pids,
 * window numbers and frames. The steps build on each other: applications come first because
 * windows need their pids, and the Dock tiles reuse the paths of the same application specs.
 * Ordinary windows are added back to front, which leaves the last one added in front. Installed
 * applications, URL handlers and scripted executables only supply answers for later calls.
 */
#include "sim/DesktopFixture.h"

namespace vantory {

namespace {

constexpr int dockLayer = 20;
constexpr int desktopLayer = -2147483623;

SimWindowSpec windowSpec(std::string title, Rect frame) {
    SimWindowSpec spec;
    spec.title = std::move(title);
    spec.frame = frame;
    return spec;
}

SimAppSpec appSpec(const char* bundleID, const char* name, const char* path,
                   ActivationPolicy policy = ActivationPolicy::regular) {
    SimAppSpec spec;
    spec.bundleID = bundleID;
    spec.name = name;
    spec.bundlePath = path;
    spec.policy = policy;
    return spec;
}

std::string fileURL(const std::string& path) {
    return "file://" + path + "/";
}

} // namespace

DesktopFixture::DesktopFixture() {
    // The visible part starts 70 above the bottom for the Dock and ends at 70 + 805 = 875, which
    // leaves 25 of the 900 for the menu bar.
    desktop.addScreen({Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805), 1u});
    desktop.addScreen({Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1055), 2u});
    desktop.setPointerLocation({720, 450});

    const auto ownApp =
        appSpec(ownBundleID, "Pivora", "/usr/bin/pivora", ActivationPolicy::accessory);
    const auto terminalApp =
        appSpec(terminalBundleID, "Terminal", "/System/Applications/Utilities/Terminal.app");
    const auto browserApp =
        appSpec(browserBundleID, "Google Chrome", "/Applications/Google Chrome.app");
    const auto finderApp =
        appSpec(finderBundleID, "Finder", "/System/Library/CoreServices/Finder.app");

    own = desktop.addApplication(ownApp);
    // The pid exists only after addApplication; ownBundleID and ownBundlePath look the application
    // up by it.
    desktop.setOwnPid(own);
    finder = desktop.addApplication(finderApp);
    dock = desktop.addDock();
    terminal = desktop.addApplication(terminalApp);
    browser = desktop.addApplication(browserApp);

    SimWindowSpec background = windowSpec("", Rect(0, 0, 1440, 900));
    // windowSpec always sets a title, so it is reset here to make the title absent rather than
    // empty.
    background.title.reset();
    background.isDesktopElement = true;
    background.layer = desktopLayer;
    background.role = "AXScrollArea";
    background.subrole = "";
    background.hiddenFromAccessibility = true;
    background.onAllSpaces = true;
    finderDesktop = desktop.addWindow(finder, background);

    SimWindowSpec dockBar;
    // Top-left space: 830 + 70 = 900, the bottom edge of the primary screen, so the bar fills the
    // strip that the visible frame leaves free.
    dockBar.frame = Rect(0, 830, 1440, 70);
    dockBar.layer = dockLayer;
    dockBar.hiddenFromAccessibility = true;
    dockBar.onAllSpaces = true;
    dockWindow = desktop.addWindow(dock, dockBar);

    // The negative y is still on a screen: the secondary one starts at y -180 in top-left space,
    // and this window spans -100 to 700.
    browserWindow = desktop.addWindow(
        browser, windowSpec("New Tab - Google Chrome", Rect(1540, -100, 1200, 800)));
    finderWindow = desktop.addWindow(finder, windowSpec("Documents", Rect(200, 150, 700, 450)));
    terminalWindow =
        desktop.addWindow(terminal, windowSpec("zsh — 80×24", Rect(100, 100, 800, 500)));

    // Each tile spans y 833 to 897, inside the bar's 830 to 900, with gaps of 6 between tiles (400
    // + 64 = 464, next at 470).
    finderTile =
        desktop.addDockTile(fileURL(*finderApp.bundlePath), "Finder", Rect(400, 833, 64, 64));
    terminalTile =
        desktop.addDockTile(fileURL(*terminalApp.bundlePath), "Terminal", Rect(470, 833, 64, 64));
    browserTile = desktop.addDockTile(fileURL(*browserApp.bundlePath), "Google Chrome",
                                      Rect(540, 833, 64, 64));

    // The delay and the window listed here apply only when a new instance is launched; opening the
    // path of a running application reuses that instance.
    desktop.installApplication({finderApp,
                                std::nullopt,
                                Seconds{0.5},
                                {windowSpec("Home", Rect(240, 180, 700, 450))},
                                {}});
    desktop.installApplication({terminalApp,
                                std::nullopt,
                                Seconds{0.5},
                                {windowSpec("zsh", Rect(140, 140, 800, 500))},
                                {}});
    desktop.installApplication({browserApp,
                                browserExecutable,
                                Seconds{0.8},
                                {windowSpec("New Tab - Google Chrome", Rect(120, 60, 1200, 800))},
                                {}});
    desktop.installApplication(
        {appSpec(textEditBundleID, "TextEdit", "/System/Applications/TextEdit.app"),
         std::nullopt,
         Seconds{0.5},
         {windowSpec("Untitled", Rect(300, 200, 600, 400))},
         {}});
    // Schemes are given in lower case because the lookup lowers the URL's scheme first.
    desktop.setURLHandler("file", finderBundleID);
    desktop.setURLHandler("http", browserBundleID);
    desktop.setURLHandler("https", browserBundleID);
    desktop.scriptExecutable("/bin/sh", {});
    desktop.scriptExecutable(browserExecutable, {0, std::nullopt});

    // Needs the terminal to be registered already, since an unknown pid is ignored. It also moves
    // the terminal's windows to the front.
    desktop.setFrontmost(terminal);
}

} // namespace vantory
