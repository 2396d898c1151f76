#include "linux/PosixProcesses.h"
#include "linux/X11Context.h"
#include "linux/X11Window.h"
#include "port/ManualScheduler.h"

#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace vantory {
namespace {

// The test server refuses a connection now and then when many are made at once.
std::unique_ptr<x11::X11Connection> openWithRetries() {
    std::unique_ptr<x11::X11Connection> connection;
    testing::waitUntil([&] { return (connection = testing::openTestDisplay()) != nullptr; });
    return connection;
}

// A listener that ends its own subscription while it runs must finish running on a live
// handler (ASan would report the destroyed one).
TEST(X11ContextListeners, AListenerMayCancelItselfWhileItRuns) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    auto connection = openWithRetries();
    ASSERT_TRUE(connection);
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
    auto connection = openWithRetries();
    ASSERT_TRUE(connection);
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

// The server gives a closed client's window numbers to the next client that connects: a window
// that closed, and one that opened under its number before the listing was read again, are two
// windows with two owners, not one that stayed. On a display of its own, where no other client
// takes the number first.
TEST(X11ContextListeners, AWindowNumberGivenAgainIsLearnedAfresh) {
    testing::PrivateDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
    auto connection = x11::X11Connection::open(display.name());
    ASSERT_TRUE(connection);
    ManualScheduler scheduler;
    X11Context context(std::move(connection), scheduler, DesktopEntryIndex{});
    auto& x = context.x();
    auto ownerOf = [&](x11::WindowId w) -> std::optional<Pid> {
        context.pump();
        const auto c = context.client(w);
        return c ? std::optional(c->pid) : std::nullopt;
    };
    PosixProcesses processes;
    auto first = std::make_unique<testing::ClientApp>(processes, x, testing::ClientApp::Kind::xlogo,
                                                      std::nullopt, display.name());
    const x11::WindowId w = first->window();
    ASSERT_NE(w, 0u);
    const Pid firstPid = *first->pid();
    ASSERT_TRUE(testing::waitUntil([&] { return ownerOf(w) == firstPid; }));

    first.reset();
    // Gone for the server, its client's number free again; the listing is not read meanwhile.
    ASSERT_TRUE(testing::waitUntil([&] {
        auto* error = xcb_request_check(x.xcb(), xcb_map_window_checked(x.xcb(), w));
        std::free(error);
        return error != nullptr;
    }));
    testing::ClientApp second(processes, x, testing::ClientApp::Kind::xlogo, std::nullopt,
                              display.name());
    ASSERT_EQ(second.window(), w) << "the server gave the window another number";
    EXPECT_TRUE(testing::waitUntil([&] { return ownerOf(w) == *second.pid(); }))
        << "owner " << ownerOf(w).value_or(0) << ", first " << firstPid;
}

} // namespace
} // namespace vantory
