#pragma once

// Real client windows on the private test display. Each test starts its own windows with a
// unique title and touches only those, so tests may share the display.

#include "linux/PosixProcesses.h"
#include "linux/X11Connection.h"
#include "linux/X11Window.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantory::testing {

// The desktop-entry, settings and data folders of the test process. GLib reads them once per
// process, so they are set before the first lookup.
inline const std::filesystem::path& xdgFolder() {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("vantory-xdg-" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "data" / "applications");
        std::filesystem::create_directories(d / "config");
        setenv("XDG_DATA_HOME", (d / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
        return d;
    }();
    return dir;
}

inline std::string testDisplayName() {
    const char* d = std::getenv("VANTORY_TEST_DISPLAY");
    return d ? d : "";
}

// The test display, or none (the caller skips).
inline std::unique_ptr<x11::X11Connection> openTestDisplay() {
    const std::string name = testDisplayName();
    if (name.empty()) return nullptr;
    return x11::X11Connection::open(name);
}

inline std::string uniqueTitle(const std::string& stem) {
    static int counter = 0;
    return "vantory-" + stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

inline std::optional<x11::WindowId> findClient(x11::X11Connection& x, const std::string& title) {
    for (x11::WindowId w : x11::clientList(x))
        if (x11::windowTitle(x, w) == title) return w;
    return std::nullopt;
}

// One xterm or xlogo on the test display, stopped when the test ends.
class ClientApp {
public:
    enum class Kind { xterm, xlogo };

    ClientApp(PosixProcesses& processes, x11::X11Connection& x, Kind kind,
              std::optional<std::string> geometry = std::nullopt, std::string display = {})
        : processes_(processes), title_(uniqueTitle(kind == Kind::xterm ? "xterm" : "xlogo")) {
        if (display.empty()) display = testDisplayName();
        if (kind == Kind::xterm)
            pid_ = processes.spawn("xterm",
                                   {"-display", display, "-T", title_, "-geometry",
                                    geometry.value_or("60x15+200+200"), "-e", "sleep", "600"},
                                   {.nullStdio = true});
        else
            pid_ = processes.spawn("xlogo",
                                   {"-display", display, "-title", title_, "-geometry",
                                    geometry.value_or("300x200+200+200")},
                                   {.nullStdio = true});
        if (pid_)
            waitUntil(
                [&] {
                    window_ = findClient(x, title_);
                    return window_ && x11::isViewable(x, *window_) &&
                           x11::frameExtents(x, *window_) != x11::Extents{};
                },
                std::chrono::seconds(30));
    }
    ~ClientApp() {
        if (pid_) {
            processes_.terminate(*pid_);
            processes_.waitForExit(*pid_, Seconds(5));
        }
    }
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;

    std::optional<Pid> pid() const { return pid_; }
    const std::string& title() const { return title_; }
    // The client window; 0 when it never appeared.
    x11::WindowId window() const { return window_.value_or(0); }

private:
    PosixProcesses& processes_;
    std::string title_;
    std::optional<Pid> pid_;
    std::optional<x11::WindowId> window_;
};

// The strut height every test's panel uses: tests sharing the display then agree on the
// usable area whichever of their panels is up.
inline constexpr uint32_t panelHeight = 37;

// A panel of the test's own: a dock window reserving a band along the top edge. It is ready
// once the window manager lists it, since usable areas are read from listed windows only.
class DockWindow {
public:
    explicit DockWindow(x11::X11Connection& x, uint32_t top = panelHeight) : x_(x) {
        // A window mapped while the window manager settles can stay unmanaged: then a fresh one
        // takes its place. Mapping the same window again would race with the window manager
        // still managing it late and then unmanaging it for the unmap.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (w_) xcb_destroy_window(x.xcb(), w_);
            w_ = create(top);
            if (waitUntil(
                    [&] {
                        auto list = x11::clientList(x_);
                        return std::find(list.begin(), list.end(), w_) != list.end();
                    },
                    std::chrono::seconds(10)))
                break;
        }
    }
    ~DockWindow() {
        xcb_destroy_window(x_.xcb(), w_);
        x_.flush();
    }
    DockWindow(const DockWindow&) = delete;
    DockWindow& operator=(const DockWindow&) = delete;
    x11::WindowId window() const { return w_; }

private:
    x11::WindowId create(uint32_t top) {
        const x11::WindowId w = xcb_generate_id(x_.xcb());
        xcb_create_window(x_.xcb(), XCB_COPY_FROM_PARENT, w, x_.root(), 0, 0, x_.rootWidth(), top,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t dock = x_.ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
        xcb_change_property(x_.xcb(), XCB_PROP_MODE_REPLACE, w, x_.ewmh()->_NET_WM_WINDOW_TYPE,
                            XCB_ATOM_ATOM, 32, 1, &dock);
        const uint32_t strut[12] = {0, 0, top, 0, 0, 0, 0, 0, 0, x_.rootWidth() - 1u, 0, 0};
        xcb_change_property(x_.xcb(), XCB_PROP_MODE_REPLACE, w, x_.ewmh()->_NET_WM_STRUT_PARTIAL,
                            XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_map_window(x_.xcb(), w);
        x_.flush();
        return w;
    }

    x11::X11Connection& x_;
    x11::WindowId w_ = 0;
};

} // namespace vantory::testing

#define VANTORY_REQUIRE_DISPLAY(conn)                                                              \
    auto conn = ::vantory::testing::openTestDisplay();                                             \
    if (!conn) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)"
