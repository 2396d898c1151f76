#pragma once

// An X server of our own (Xvfb, 1920x1080), normally with openbox on it, for runs that must not
// share a display: it stops when the object goes.

#include "linux/PosixProcesses.h"
#include "linux/X11Window.h"

#include <algorithm>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantory::testing {

class PrivateDisplay {
public:
    explicit PrivateDisplay(bool withWindowManager = true) {
        char file[] = "/tmp/vantory-display-XXXXXX";
        const int fd = mkstemp(file); // inherited by Xvfb, which writes its number there
        if (fd < 0) return;
        auto server = processes_.spawn(
            "Xvfb",
            {"-displayfd", std::to_string(fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
            {.nullStdio = true});
        std::string number;
        if (server) {
            children_.push_back(*server);
            poll([&] {
                std::ifstream(file) >> number;
                return !number.empty();
            });
        }
        close(fd);
        unlink(file);
        if (number.empty()) return;
        const std::string name = ":" + number;
        if (!withWindowManager) {
            name_ = name;
            return;
        }
        // openbox and wmctrl take their display from the environment only.
        const char* previous = std::getenv("DISPLAY");
        const std::optional<std::string> saved =
            previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("DISPLAY", name.c_str(), 1);
        auto wm = processes_.spawn("openbox", {"--sm-disable"}, {.nullStdio = true});
        if (wm) children_.push_back(*wm);
        const bool managed =
            wm && poll([&] {
                auto probe = processes_.spawn("wmctrl", {"-m"}, {.nullStdio = true});
                return probe && processes_.waitForExit(*probe, Seconds(5)) ==
                                    std::optional<ExitStatus>(ExitStatus{0, false});
            });
        if (saved)
            setenv("DISPLAY", saved->c_str(), 1);
        else
            unsetenv("DISPLAY");
        // wmctrl answers before openbox is done starting; a window it manages shows it is.
        if (managed && windowManaged(name)) name_ = name;
    }
    ~PrivateDisplay() {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            processes_.terminate(*it);
            processes_.waitForExit(*it, Seconds(5));
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when the server or the window manager did not start.
    const std::string& name() const { return name_; }

private:
    // A window mapped while openbox is still starting can stay unmanaged: probe until one is.
    static bool windowManaged(const std::string& name) {
        auto x = x11::X11Connection::open(name);
        if (!x) return false;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const x11::WindowId w = xcb_generate_id(x->xcb());
            xcb_create_window(x->xcb(), XCB_COPY_FROM_PARENT, w, x->root(), 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(x->xcb(), w);
            x->flush();
            const bool ok = poll(
                [&] {
                    auto list = x11::clientList(*x);
                    return std::find(list.begin(), list.end(), w) != list.end();
                },
                std::chrono::milliseconds(500));
            xcb_destroy_window(x->xcb(), w);
            x->flush();
            if (ok) return true;
        }
        return false;
    }

    template <typename F>
    static bool poll(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    PosixProcesses processes_;
    std::vector<Pid> children_;
    std::string name_;
};

} // namespace vantory::testing
