#pragma once

// Another program with many top-level windows on a display, for benchmarks that measure how a
// read or an apply scales with the windows on screen: a child process with a connection of its
// own maps `count` small windows of one class and keeps them until it is stopped.

#include "linux/X11Connection.h"
#include "linux/X11Window.h"

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vantory::bench {

class ManyWindows {
public:
    // instance and className make WM_CLASS; the windows are titled "<className> <n>".
    ManyWindows(const std::string& display, int count, const std::string& instance,
                const std::string& className)
        : count_(count) {
        if (count <= 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            serve(display, count, instance, className);
            _exit(0);
        }
    }
    ~ManyWindows() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ManyWindows(const ManyWindows&) = delete;
    ManyWindows& operator=(const ManyWindows&) = delete;

    // Until the window manager lists all of them (or the time is up).
    bool waitListed(x11::X11Connection& x, std::size_t before,
                    std::chrono::seconds limit = std::chrono::seconds(60)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (x11::clientList(x).size() >= before + std::size_t(count_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    static void serve(const std::string& display, int count, const std::string& instance,
                      const std::string& className) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto intern = [&](const char* name) {
            auto* r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, uint16_t(std::string(name).size()), name), nullptr);
            const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(r);
            return a;
        };
        const xcb_atom_t netPid = intern("_NET_WM_PID");
        const std::string cls = instance + '\0' + className + '\0';
        const uint32_t pid = uint32_t(getpid());
        for (int i = 0; i < count; ++i) {
            const xcb_window_t w = xcb_generate_id(c);
            const int16_t x = int16_t(40 + (i % 20) * 60);
            const int16_t y = int16_t(80 + (i / 20) * 60 % 800);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x, y, 160, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            const std::string title = className + " " + std::to_string(i);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                uint32_t(title.size()), title.data());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                uint32_t(cls.size()), cls.data());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netPid, XCB_ATOM_CARDINAL, 32, 1,
                                &pid);
            xcb_map_window(c, w);
        }
        xcb_flush(c);
        // Until the connection ends or the signal stops the process.
        while (xcb_generic_event_t* e = xcb_wait_for_event(c))
            std::free(e);
        xcb_disconnect(c);
    }

    int count_ = 0;
    pid_t pid_ = -1;
};

} // namespace vantory::bench
