#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "linux/LinuxApplications.h"
#include "linux/LinuxWorkspace.h"
#include "linux/X11Context.h"
#include "port/ManualScheduler.h"

#include <filesystem>
#include <fstream>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// A display without a window manager, where a second connection sees what is sent to the
// window manager: client messages to the root reach every client selecting substructure
// notification there.
class X11UserTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
        display_ = std::make_unique<testing::PrivateDisplay>(false);
        ASSERT_FALSE(display_->name().empty());
        watcher_ = x11::X11Connection::open(display_->name());
        ASSERT_TRUE(watcher_);
        watcher_->selectEvents(watcher_->root(),
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
        watcher_->sync();
        ctx_ = std::make_unique<X11Context>(x11::X11Connection::open(display_->name()), scheduler_,
                                            DesktopEntryIndex{});
    }

    // The client messages of the given type that reached the root so far.
    std::vector<xcb_client_message_event_t> messages(xcb_atom_t type) {
        watcher_->dispatchEvents([&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                received_.push_back(reinterpret_cast<const xcb_client_message_event_t&>(e));
        });
        std::vector<xcb_client_message_event_t> out;
        for (const auto& m : received_)
            if (m.type == type) out.push_back(m);
        return out;
    }

    ManualScheduler scheduler_;
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::unique_ptr<x11::X11Connection> watcher_;
    std::unique_ptr<X11Context> ctx_;
    std::vector<xcb_client_message_event_t> received_;
};

TEST_F(X11UserTime, ActivationCarriesTheTimeOfTheUsersInput) {
    const xcb_atom_t active = watcher_->ewmh()->_NET_ACTIVE_WINDOW;
    const x11::WindowId w = watcher_->helperWindow();
    // Before any input a fresh server time stands in (never zero, which is refused); then the
    // time of the input that asked.
    ctx_->activate(w);
    ctx_->noteUserInput(4242);
    ctx_->activate(w);
    std::vector<xcb_client_message_event_t> sent;
    ASSERT_TRUE(waitUntil([&] { return (sent = messages(active)).size() == 2; }));
    for (const auto& m : sent) {
        EXPECT_EQ(m.window, w);
        EXPECT_EQ(m.data.data32[0], 2u) << "the source is a pager acting for the user";
    }
    EXPECT_NE(sent[0].data.data32[1], 0u);
    EXPECT_NE(sent[0].data.data32[1], 4242u);
    EXPECT_EQ(sent[1].data.data32[1], 4242u);
}

TEST_F(X11UserTime, ReadingTheServerTimeDelaysNoOtherEvent) {
    const xcb_atom_t mark = watcher_->atom("_VANTORY_TEST_MARK");
    int seen = 0;
    Subscription listening = ctx_->listen([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        if (reinterpret_cast<const xcb_property_notify_event_t&>(e).atom == mark) ++seen;
    });
    // A change announced to us before the timestamp's own event, which the read sets aside.
    const uint32_t value = 1;
    xcb_change_property(watcher_->xcb(), XCB_PROP_MODE_REPLACE, watcher_->root(), mark,
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    watcher_->sync();
    EXPECT_NE(ctx_->x().serverTime(), static_cast<xcb_timestamp_t>(XCB_CURRENT_TIME));
    // The connection is no longer readable for it: the main loop alone must hand it on.
    scheduler_.runUntilIdle();
    EXPECT_EQ(seen, 1);
}

TEST_F(X11UserTime, ALaunchCarriesTheTimeInItsStartupNotification) {
    char pattern[] = "/tmp/vantory-launch-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path out = dir / "startup-id";
    const fs::path entry = dir / "vantory-test-launch.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Launch Probe\n"
                         << "Exec=sh -c \"printenv DESKTOP_STARTUP_ID > " << out.string()
                         << "\"\nStartupNotify=true\n";
    PosixProcesses processes;
    LinuxApplications applications(*ctx_);
    LinuxWorkspace workspace(*ctx_, applications, processes);
    ctx_->noteUserInput(777);
    bool launched = false;
    workspace.openApplication(entry.string(), {}, [&](OpenResult r) {
        launched = std::holds_alternative<RunningApplication>(r);
    });
    scheduler_.runUntilIdle();
    EXPECT_TRUE(launched);

    std::string id;
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream(out) >> id;
        return !id.empty();
    }));
    EXPECT_TRUE(id.starts_with("pivora-")) << id;
    EXPECT_TRUE(id.ends_with("_TIME777")) << id;
    // The window manager hears of the launch under the same id.
    std::string message;
    ASSERT_TRUE(waitUntil([&] {
        const auto begin = messages(watcher_->atom("_NET_STARTUP_INFO_BEGIN"));
        const auto more = messages(watcher_->atom("_NET_STARTUP_INFO"));
        if (begin.empty()) return false;
        message.assign(reinterpret_cast<const char*>(begin[0].data.data8), 20);
        for (const auto& m : more)
            message.append(reinterpret_cast<const char*>(m.data.data8), 20);
        return message.find('\0') != std::string::npos;
    }));
    message.resize(message.find('\0'));
    EXPECT_TRUE(message.starts_with("new: ID=\"" + id + "\"")) << message;
    EXPECT_NE(message.find("NAME=\"Launch Probe\""), std::string::npos) << message;
    fs::remove_all(dir);
}

} // namespace
} // namespace vantory
