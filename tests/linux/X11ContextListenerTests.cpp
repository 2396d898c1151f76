#include "linux/PosixProcesses.h"
#include "linux/X11Context.h"
#include "linux/X11Window.h"
#include "port/ManualScheduler.h"

#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantory {
namespace {

// A listener that ends its own subscription while it runs must finish running on a live
// handler (ASan would report the destroyed one).
TEST(X11ContextListeners, AListenerMayCancelItselfWhileItRuns) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    std::unique_ptr<x11::X11Connection> connection;
    ASSERT_TRUE(
        testing::waitUntil([&] { return (connection = testing::openTestDisplay()) != nullptr; }));
    ManualScheduler scheduler;
    X11Context context(std::move(connection), scheduler, DesktopEntryIndex{});

    std::optional<Subscription> self;
    int calls = 0;
    std::string kept = "this text lives in the listener's own state";
    self = context.listen([&, copy = kept](const xcb_generic_event_t&) {
        ++calls;
        self.reset();
        EXPECT_EQ(copy, kept);
    });
    int others = 0;
    auto other = context.listen([&](const xcb_generic_event_t&) { ++others; });

    // A property change on the root reaches the context, whose connection watches the root.
    auto& x = context.x();
    const xcb_atom_t marker = x.atom("_VANTORY_TEST_MARKER");
    const uint32_t value = 1;
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, x.root(), marker, XCB_ATOM_CARDINAL, 32, 1,
                        &value);
    x.flush();
    ASSERT_TRUE(testing::waitUntil([&] {
        context.pump();
        return others >= 1;
    }));
    EXPECT_EQ(calls, 1);
    xcb_delete_property(x.xcb(), x.root(), marker);
    x.flush();
}

// Reads close together share one listing of the windows; a window another client opened later is
// still listed by the next read, also by an owner that reads no events and whose clock stands
// still (the virtual time of a test).
TEST(X11ContextListeners, ListingsSeeNewWindowsWithoutReadingEvents) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    std::unique_ptr<x11::X11Connection> connection;
    ASSERT_TRUE(
        testing::waitUntil([&] { return (connection = testing::openTestDisplay()) != nullptr; }));
    ManualScheduler scheduler;
    X11Context context(std::move(connection), scheduler, DesktopEntryIndex{});
    auto listed = [&](x11::WindowId w) {
        for (const auto& c : context.clientsFrontToBack())
            if (c.id == w) return true;
        return false;
    };
    EXPECT_FALSE(listed(0));

    PosixProcesses processes;
    testing::ClientApp logo(processes, context.x(), testing::ClientApp::Kind::xlogo);
    ASSERT_NE(logo.window(), 0u);
    EXPECT_TRUE(testing::waitUntil([&] { return listed(logo.window()); }));
    ASSERT_TRUE(context.client(logo.window()));
    EXPECT_EQ(context.client(logo.window())->pid, *logo.pid());
}

} // namespace
} // namespace vantory
