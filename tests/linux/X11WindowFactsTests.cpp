// The window facts the context keeps between reads (owners, identities, properties) follow what
// other clients change, with or without the event loop dispatching in between.

#include "X11TestSupport.h"

#include "linux/LinuxDesktopServices.h"
#include "linux/X11Control.h"
#include "port/ManualScheduler.h"

#include <string>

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

INSTANTIATE_TEST_SUITE_P(EventsDispatchedOrNot, X11WindowFactsTest, ::testing::Bool());

} // namespace
} // namespace vantory
