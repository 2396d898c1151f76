#pragma once

// An X server of our own (Xvfb, 1920x1080), normally with openbox on it, for runs that must not
// share a display: it stops when the object goes.

#include "linux/PosixProcesses.h"
#include "linux/X11Window.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantory::testing {

// An openbox configuration that binds no keys, so that the trigger's combinations are free.
inline constexpr const char* openboxWithoutKeys = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <keyboard></keyboard>
</openbox_config>
)";

class PrivateDisplay {
public:
    // serverArguments go to Xvfb as well ("-extension", "RANDR" leaves RandR out);
    // windowManagerConfig: an openbox configuration file of the test's own (empty: the default);
    // screen: Xvfb's screen, width x height x depth.
    explicit PrivateDisplay(bool withWindowManager = true,
                            const std::vector<std::string>& serverArguments = {},
                            std::string windowManagerConfig = {},
                            const std::string& screen = "1920x1080x24") {
        char file[] = "/tmp/vantory-display-XXXXXX";
        const int fd = mkstemp(file); // inherited by Xvfb, which writes its number there
        if (fd < 0) return;
        std::vector<std::string> arguments = {"-displayfd", std::to_string(fd), "-screen", "0",
                                              screen,       "-nolisten",        "tcp"};
        arguments.insert(arguments.end(), serverArguments.begin(), serverArguments.end());
        auto server = processes_.spawn("Xvfb", arguments, {.nullStdio = true});
        std::string number;
        if (server) {
            children_.push_back(*server);
            waitUntil(
                [&] {
                    std::ifstream(file) >> number;
                    return !number.empty();
                },
                startLimit);
        }
        close(fd);
        unlink(file);
        if (number.empty()) return;
        const std::string name = ":" + number;
        if (!withWindowManager) {
            name_ = name;
            return;
        }
        // openbox takes its display from the environment only. env sets it for that child
        // alone: a setenv here would race with other threads of the test reading theirs.
        std::vector<std::string> wmArguments{"DISPLAY=" + name, "openbox", "--sm-disable"};
        if (!windowManagerConfig.empty())
            wmArguments.insert(wmArguments.end(), {"--config-file", windowManagerConfig});
        auto wm = processes_.spawn("env", wmArguments, {.nullStdio = true});
        if (!wm) return;
        children_.push_back(*wm);
        if (windowManaged(name)) name_ = name;
    }
    ~PrivateDisplay() { stop(); }
    // Stops the window manager and the server, as a crash of the server would.
    void stop() {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            processes_.terminate(*it);
            processes_.waitForExit(*it, Seconds(5));
        }
        children_.clear();
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when the server or the window manager did not start.
    const std::string& name() const { return name_; }

    // Ready once the window manager on the display manages a window. One mapped while the
    // manager is still starting can stay unmanaged, so a fresh probe follows now and then; the
    // earlier ones stay mapped, since any of them may yet be managed.
    static bool windowManaged(const std::string& name) {
        std::unique_ptr<x11::X11Connection> x;
        if (!waitUntil([&] { return (x = x11::X11Connection::open(name)) != nullptr; }, startLimit))
            return false;
        std::vector<x11::WindowId> probes;
        auto managed = [&] {
            auto list = x11::clientList(*x);
            return std::any_of(probes.begin(), probes.end(), [&](x11::WindowId w) {
                return std::find(list.begin(), list.end(), w) != list.end();
            });
        };
        const auto end = std::chrono::steady_clock::now() + startLimit;
        bool ok = false;
        while (!ok && std::chrono::steady_clock::now() < end) {
            const x11::WindowId w = xcb_generate_id(x->xcb());
            xcb_create_window(x->xcb(), XCB_COPY_FROM_PARENT, w, x->root(), 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(x->xcb(), w);
            x->flush();
            probes.push_back(w);
            ok = waitUntil(managed, std::chrono::seconds(2));
        }
        for (x11::WindowId w : probes)
            xcb_destroy_window(x->xcb(), w);
        x->sync();
        return ok;
    }

private:
    // Limits only stop a broken start from hanging the test; a loaded machine may be slow.
    static constexpr std::chrono::seconds startLimit{30};

    PosixProcesses processes_;
    std::vector<Pid> children_;
    std::string name_;
};

} // namespace vantory::testing
