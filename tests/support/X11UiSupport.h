#pragma once

// What the tests of Qt views on a real X server share: a private display with a Qt application
// on it, running a command line tool (xdotool, xprop) for its output, and running the event loop
// until something holds.

#include "tests/linux/PrivateDisplay.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCoreApplication>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vantory::testing {

inline std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe.get()))
        out += buf.data();
    return out;
}

// Runs the event loop until done() holds; the limit only guards against a hang.
template <typename Pred>
bool waitFor(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        limit);
}

// A private display (with its window manager) and a Qt application drawing on it, for one test
// suite. Null when no test display is given (VANTORY_TEST_DISPLAY) or none could be started.
struct QtOnPrivateDisplay {
    // serverArguments and screen go to Xvfb (PrivateDisplay); the commands run on the display
    // before Qt opens it (monitors, resources Qt reads once).
    static std::unique_ptr<QtOnPrivateDisplay>
    start(const char* programName, const std::vector<std::string>& serverArguments = {},
          const std::string& screen = "1920x1080x24", const std::vector<std::string>& before = {}) {
        if (!std::getenv("VANTORY_TEST_DISPLAY")) return nullptr;
        auto made = std::make_unique<QtOnPrivateDisplay>(serverArguments, screen);
        if (made->display.name().empty()) return nullptr;
        setenv("DISPLAY", made->display.name().c_str(), 1);
        for (const auto& command : before)
            run(command + " 2>&1");
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No session bus: Qt would keep what it allocated for one past the leak check.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        static int argc = 1;
        static std::string name;
        name = programName;
        static char* argv[] = {name.data(), nullptr};
        made->app = std::make_unique<QApplication>(argc, argv);
        return made;
    }
    explicit QtOnPrivateDisplay(const std::vector<std::string>& serverArguments = {},
                                const std::string& screen = "1920x1080x24")
        : display(true, serverArguments, {}, screen) {}
    ~QtOnPrivateDisplay() { app.reset(); }

    // Two monitors side by side on the one screen, as RandR shows them.
    void splitIntoTwoMonitors() {
        run("xrandr --setmonitor left 960/254x1080/286+0+0 screen 2>&1");
        run("xrandr --setmonitor right 960/254x1080/286+960+0 none 2>&1");
    }

    PrivateDisplay display;
    std::unique_ptr<QApplication> app;
};

} // namespace vantory::testing
