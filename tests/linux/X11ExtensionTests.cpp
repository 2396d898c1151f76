/*
 * Runs the X11 classes against private X servers that lack an extension or are stopped midway, and
 * checks what they fall back to. Each test starts its own server through PrivateDisplay and opens
 * connections to it by name; the shared test display only decides whether to skip. Results are
 * read from return values, from isBroken() and from captured stderr, where a repeated warning
 * counts as a failure.
 */
#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "linux/X11Context.h"
#include "linux/X11Screens.h"
#include "linux/X11WindowList.h"
#include "port/ManualScheduler.h"

namespace vantory {
namespace {

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one character on, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A window of the test's own, claiming a pid in _NET_WM_PID when given one.
x11::WindowId windowClaiming(x11::X11Connection& x, std::optional<uint32_t> pid) {
    const x11::WindowId w = xcb_generate_id(x.xcb());
    xcb_create_window(x.xcb(), XCB_COPY_FROM_PARENT, w, x.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // With no pid the property stays absent, which is a different case from a claim of 0.
    if (pid)
        xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, w, x.ewmh()->_NET_WM_PID,
                            XCB_ATOM_CARDINAL, 32, 1, &*pid);
    x.sync();
    return w;
}

TEST(X11Extensions, WithoutRandrOneScreenComesFromTheRootWindow) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    testing::PrivateDisplay display(false, {"-extension", "RANDR"});
    ASSERT_FALSE(display.name().empty());
    ManualScheduler scheduler;
    ::testing::internal::CaptureStderr();
    {
        // Two contexts on one server: the count below shows that the warning comes once for both,
        // not once per connection.
        X11Context first(x11::X11Connection::open(display.name()), scheduler, DesktopEntryIndex{});
        X11Context second(x11::X11Connection::open(display.name()), scheduler, DesktopEntryIndex{});
        X11Screens screens(second);
        const auto all = screens.screens();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all.front().frame, Rect(0, 0, 1920, 1080));
        // xcb shuts down a connection that sends a request of an extension the server lacks, so a
        // live one shows that RANDR was not asked.
        EXPECT_FALSE(first.x().isBroken());
        EXPECT_FALSE(second.x().isBroken());
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, "no RANDR extension"), 1) << said;
}

// The owner of a window is the client the server knows, whatever the window claims; without
// X-Resource the claim is all there is.
TEST(X11Extensions, OwnerPidComesFromTheServerWhereItKnowsIt) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    const std::optional<pid_t> own = getpid();
    struct Case {
        std::vector<std::string> serverArguments;
        std::optional<uint32_t> claimed;
        std::optional<pid_t> owner;
    };
    // A window claiming 4321 belongs to this test process while X-Resource is there, and to 4321
    // once it is off; with no claim either, there is no owner.
    const Case cases[] = {
        {{}, 4321, own},
        {{}, std::nullopt, own},
        {{"-extension", "X-Resource"}, 4321, 4321},
        {{"-extension", "X-Resource"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverArguments.empty() ? "with X-Resource" : "without X-Resource");
        SCOPED_TRACE(c.claimed ? "claiming a pid" : "claiming none");
        // Extensions are fixed when a server starts, so each case needs a new one.
        testing::PrivateDisplay display(false, c.serverArguments);
        ASSERT_FALSE(display.name().empty());
        auto x = x11::X11Connection::open(display.name());
        ASSERT_TRUE(x);
        const x11::WindowId w = windowClaiming(*x, c.claimed);
        EXPECT_EQ(x11::windowPid(*x, w), c.owner);
        // The same window twice must give two answers: the result has one entry per window asked
        // for, duplicates included.
        EXPECT_EQ(x11::windowPids(*x, {w, w}), (std::vector{c.owner, c.owner}));
        EXPECT_FALSE(x->isBroken());
    }
}

TEST(X11Extensions, ABrokenConnectionIsReportedNotReadAsNoWindows) {
    if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
    testing::PrivateDisplay display(false);
    ASSERT_FALSE(display.name().empty());
    ManualScheduler scheduler;
    X11Context ctx(x11::X11Connection::open(display.name()), scheduler, DesktopEntryIndex{});
    X11WindowList windows(ctx);
    // The baseline: a working display without windows gives a list that is present but empty, so
    // the missing list after the stop can't be mistaken for it.
    const auto before = windows.copyWindowList(WindowListScope::allWindows);
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->empty());

    display.stop();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(windows.copyWindowList(WindowListScope::allWindows));
    EXPECT_FALSE(windows.copyWindowList(WindowListScope::onScreenOnly));
    // The third call to meet the dead connection; all three together may report the loss only
    // once.
    ctx.pump();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, "lost the connection to the X display"), 1) << said;
}

} // namespace
} // namespace vantory
