#pragma once

// A small desktop that makes faults visible: two screens side by side, three applications with
// windows on both screens, a Dock with their tiles, this program itself, and an installed
// application that is not running yet. Time is virtual.
//
// Screens (bottom-left space): primary (0,0,1440,900) with the menu bar on top and the Dock at
// the bottom, visible (0,70,1440,805), display 1; secondary to its right (1440,0,1920,1080),
// visible (1440,0,1920,1055), display 2. In the top-left space the secondary is
// (1440,-180,1920,1080).

#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"

#include <cstdint>
#include <string>

namespace vantory {

struct DesktopFixture {
    static constexpr const char* ownBundleID = "com.vantory.Pivora";
    static constexpr const char* terminalBundleID = "com.apple.Terminal";
    static constexpr const char* browserBundleID = "com.google.Chrome";
    static constexpr const char* finderBundleID = "com.apple.finder";
    // Installed, not running; starts 0.5 s after an open with one window.
    static constexpr const char* textEditBundleID = "com.apple.TextEdit";
    static constexpr const char* browserExecutable =
        "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";

    DesktopFixture();

    Desktop ports() { return desktop.ports(); }

    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};

    Pid own = 0;
    Pid terminal = 0;
    Pid browser = 0;
    Pid finder = 0;
    Pid dock = 0;

    // Top-left frames; the window list has the Dock bar in front, then terminalWindow,
    // finderWindow, browserWindow. The terminal is frontmost.
    std::uint32_t terminalWindow = 0; // (100,100,800,500), primary
    std::uint32_t finderWindow = 0;   // (200,150,700,450), primary
    std::uint32_t browserWindow = 0;  // (1540,-100,1200,800), secondary
    std::uint32_t dockWindow = 0;     // (0,830,1440,70), layer 20
    std::uint32_t finderDesktop = 0;  // the desktop background, never listed

    // Dock tiles of 64 x 64 at y 833: Finder at x 400, Terminal at 470, browser at 540.
    AXElement finderTile;
    AXElement terminalTile;
    AXElement browserTile;
};

} // namespace vantory
