// The window facts the context keeps between reads (owners, identities, properties) follow what
// other clients change, with or without the event loop dispatching in between.

#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "linux/LinuxDesktopServices.h"
#include "linux/X11Control.h"
#include "port/ManualScheduler.h"

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace vantory {
namespace {

using testing::ClientApp;
using testing::waitUntil;

class X11WindowFactsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        testing::xdgFolder();
        auto conn = testing::openTestDisplay();
        if (!conn) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        services_ = std::make_unique<LinuxDesktopServices>(std::move(conn), scheduler_);
        other_ = testing::openTestDisplay();
    }
    // With the parameter set, the events are handed out between reads, as the program's event
    // loop does; without, nobody dispatches them.
    void maybePump() {
        if (GetParam()) services_->context.pump();
    }
    std::optional<WindowInfo> listed(x11::WindowId w) {
        maybePump();
        auto list = services_->windowList.copyWindowList(WindowListScope::allWindows);
        if (!list) return std::nullopt;
        for (auto& info : *list)
            if (info.number == w) return info;
        return std::nullopt;
    }
    void setTitle(x11::WindowId w, const std::string& title) {
        xcb_change_property(other_->xcb(), XCB_PROP_MODE_REPLACE, w, other_->ewmh()->_NET_WM_NAME,
                            other_->atom("UTF8_STRING"), 8, uint32_t(title.size()), title.data());
        other_->sync();
    }

    ManualScheduler scheduler_;
    std::unique_ptr<LinuxDesktopServices> services_;
    std::unique_ptr<x11::X11Connection> other_;
};

TEST_P(X11WindowFactsTest, ListedTitleAndStateFollowChangesByOtherClients) {
    ClientApp logo(services_->processes, *other_, ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    const x11::WindowId w = logo.window();
    ASSERT_TRUE(listed(w));
    EXPECT_EQ(listed(w)->name, logo.title());
    // Read once, so that what follows is a change to a kept fact.
    const AXElement element = X11Accessibility::windowElement(w);
    EXPECT_EQ(attributeBool(services_->accessibility, element, ax::minimized), false);

    for (const std::string title : {"renamed once", "renamed twice"}) {
        setTitle(w, title);
        EXPECT_TRUE(waitUntil([&] { return listed(w) && listed(w)->name == title; })) << title;
        EXPECT_EQ(attributeString(services_->accessibility, element, ax::title), title);
    }

    // The window manager changes the state; the application reads hidden, then shown again.
    x11::requestMinimize(*other_, w);
    other_->flush();
    EXPECT_TRUE(waitUntil([&] {
        maybePump();
        auto app = runningApplication(services_->applications, *logo.pid());
        return app && app->isHidden;
    }));
    EXPECT_EQ(attributeBool(services_->accessibility, element, ax::minimized), true);
    x11::requestRestore(*other_, w);
    other_->flush();
    EXPECT_TRUE(waitUntil([&] {
        maybePump();
        auto app = runningApplication(services_->applications, *logo.pid());
        return app && !app->isHidden;
    }));
}

TEST_P(X11WindowFactsTest, AProcessWhoseWindowsWentIsNoLongerRunning) {
    std::optional<Pid> pid;
    {
        ClientApp logo(services_->processes, *other_, ClientApp::Kind::xlogo);
        ASSERT_NE(logo.window(), 0u);
        pid = logo.pid();
        auto app = runningApplication(services_->applications, *pid);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->bundleID, std::optional<std::string>("XLogo"));
        const auto all = services_->applications.runningApplications();
        EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                                [&](const RunningApplication& a) { return a.pid == *pid; }));
    }
    EXPECT_TRUE(waitUntil([&] {
        maybePump();
        return !runningApplication(services_->applications, *pid);
    }));
    const auto all = services_->applications.runningApplications();
    EXPECT_FALSE(std::any_of(all.begin(), all.end(),
                             [&](const RunningApplication& a) { return a.pid == *pid; }));
}

// A panel of another process along the top edge, reserving `first` rows, then `second` rows once
// the process receives SIGUSR1.
class ForeignPanel {
public:
    ForeignPanel(const std::string& display, uint32_t first, uint32_t second) {
        pid_ = fork();
        if (pid_ != 0) return;
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigprocmask(SIG_BLOCK, &usr1, nullptr);
        auto x = x11::X11Connection::open(display);
        if (!x) _exit(1);
        const x11::WindowId w = xcb_generate_id(x->xcb());
        xcb_create_window(x->xcb(), XCB_COPY_FROM_PARENT, w, x->root(), 0, 0, x->rootWidth(),
                          first, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        const xcb_atom_t dock = x->ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
        xcb_change_property(x->xcb(), XCB_PROP_MODE_REPLACE, w, x->ewmh()->_NET_WM_WINDOW_TYPE,
                            XCB_ATOM_ATOM, 32, 1, &dock);
        auto reserve = [&](uint32_t top) {
            const uint32_t strut[12] = {0, 0, top, 0, 0, 0, 0, 0, 0, x->rootWidth() - 1u, 0, 0};
            xcb_change_property(x->xcb(), XCB_PROP_MODE_REPLACE, w,
                                x->ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, 12, strut);
            x->sync();
        };
        reserve(first);
        xcb_map_window(x->xcb(), w);
        x->sync();
        int signal = 0;
        sigwait(&usr1, &signal);
        reserve(second);
        pause();
        _exit(0);
    }
    ~ForeignPanel() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ForeignPanel(const ForeignPanel&) = delete;
    ForeignPanel& operator=(const ForeignPanel&) = delete;
    void change() { kill(pid_, SIGUSR1); }

private:
    pid_t pid_ = -1;
};

// Another program's panel is read once and kept; when it reserves another band, the usable area
// follows.
TEST_P(X11WindowFactsTest, UsableAreaFollowsAnotherProgramsPanel) {
    // A display of its own: the panels of the shared one agree on one height.
    testing::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    ManualScheduler scheduler;
    LinuxDesktopServices services(x11::X11Connection::open(display.name()), scheduler);
    ForeignPanel panel(display.name(), 30, 64);
    auto visibleHeight = [&] {
        if (GetParam()) services.context.pump();
        const auto all = services.screens.screens();
        return all.empty() ? 0.0 : all.front().visibleFrame.height;
    };
    EXPECT_TRUE(waitUntil([&] { return visibleHeight() == 1080 - 30; }));
    panel.change();
    EXPECT_TRUE(waitUntil([&] { return visibleHeight() == 1080 - 64; }));
}

INSTANTIATE_TEST_SUITE_P(EventsDispatchedOrNot, X11WindowFactsTest, ::testing::Bool());

} // namespace
} // namespace vantory
