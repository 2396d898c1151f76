#include "PrivateDisplay.h"
#include "X11TestSupport.h"

#include "linux/X11Context.h"
#include "linux/X11FrameRequests.h"
#include "port/ManualScheduler.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <thread>

namespace vantory::x11 {
namespace {

using testing::waitUntil;

// Decorations of the window manager below: none at the sides of a maximised window.
constexpr uint32_t maximisedExtents[4] = {0, 0, 19, 0};
constexpr uint32_t normalExtents[4] = {1, 1, 20, 5};
const Rect restored(100, 120, 300, 200); // client rectangle before it was maximised

// A window manager of the kind that trips a caller reading too early: leaving the maximised
// state, it publishes the state and the restored geometry first and its decorations only after
// a pause (as openbox does when it is not scheduled in between). It does not reparent, so the
// client rectangle is where it places the window. A stubborn one never leaves the maximised
// state and only counts the geometry it is sent.
class LateDecorationsManager {
public:
    enum class Kind { late, stubborn };

    explicit LateDecorationsManager(const std::string& display, Kind kind = Kind::late)
        : x_(X11Connection::open(display)), kind_(kind) {
        if (!x_) return;
        auto* e = x_->ewmh();
        const xcb_atom_t supported[] = {e->_NET_MOVERESIZE_WINDOW, e->_NET_WM_STATE,
                                        e->_NET_WM_STATE_MAXIMIZED_VERT,
                                        e->_NET_WM_STATE_MAXIMIZED_HORZ, e->_NET_FRAME_EXTENTS};
        xcb_change_property(x_->xcb(), XCB_PROP_MODE_REPLACE, x_->root(), e->_NET_SUPPORTED,
                            XCB_ATOM_ATOM, 32, std::size(supported), supported);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x_->xcb(), x_->root(), XCB_CW_EVENT_MASK, &mask);
        x_->sync();
        thread_ = std::thread([this] { run(); });
    }
    ~LateDecorationsManager() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    LateDecorationsManager(const LateDecorationsManager&) = delete;
    LateDecorationsManager& operator=(const LateDecorationsManager&) = delete;

    bool running() const { return thread_.joinable(); }
    // The geometry requests received so far, and the last one (frame corner, client size).
    int moveResizes() const { return moveResizes_; }
    Rect lastMoveResize() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void run() {
        while (!stop_) {
            xcb_generic_event_t* event = xcb_poll_for_event(x_->xcb());
            if (!event) {
                // Awake when the server sends something; the bound lets a stop be seen.
                pollfd fd{x_->fileDescriptor(), POLLIN, 0};
                ::poll(&fd, 1, 50);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                handle(*reinterpret_cast<xcb_client_message_event_t*>(event));
            std::free(event);
        }
    }

    void handle(const xcb_client_message_event_t& m) {
        auto* e = x_->ewmh();
        const uint32_t* d = m.data.data32;
        if (kind_ == Kind::stubborn) {
            if (m.type == e->_NET_MOVERESIZE_WINDOW) {
                std::lock_guard lock(mutex_);
                last_ = Rect(static_cast<int32_t>(d[1]), static_cast<int32_t>(d[2]), d[3], d[4]);
                ++moveResizes_;
            }
            return;
        }
        if (m.type == e->_NET_WM_STATE && d[0] == 0) {
            xcb_change_property(x_->xcb(), XCB_PROP_MODE_REPLACE, m.window, e->_NET_WM_STATE,
                                XCB_ATOM_ATOM, 32, 0, nullptr);
            place(m.window, restored);
            x_->flush();
            // The pause is this manager's point: its decorations come late.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            xcb_change_property(x_->xcb(), XCB_PROP_MODE_REPLACE, m.window, e->_NET_FRAME_EXTENTS,
                                XCB_ATOM_CARDINAL, 32, 4, normalExtents);
            x_->flush();
        } else if (m.type == e->_NET_MOVERESIZE_WINDOW) {
            // North-west gravity: x,y is the frame's corner, w,h the client size.
            const auto frame = x_->cardinals(m.window, e->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
            const int32_t left = frame.size() == 4 ? static_cast<int32_t>(frame[0]) : 0;
            const int32_t top = frame.size() == 4 ? static_cast<int32_t>(frame[2]) : 0;
            place(m.window, Rect(static_cast<int32_t>(d[1]) + left,
                                 static_cast<int32_t>(d[2]) + top, d[3], d[4]));
            x_->flush();
        }
    }

    void place(WindowId w, const Rect& client) {
        const uint32_t values[4] = {
            static_cast<uint32_t>(client.x), static_cast<uint32_t>(client.y),
            static_cast<uint32_t>(client.width), static_cast<uint32_t>(client.height)};
        xcb_configure_window(x_->xcb(), w,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }

    std::unique_ptr<X11Connection> x_;
    Kind kind_;
    mutable std::mutex mutex_;
    Rect last_;
    std::atomic<int> moveResizes_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A maximised window, mapped on a display without a window manager yet.
WindowId maximisedWindow(X11Connection& x) {
    auto* e = x.ewmh();
    const WindowId w = xcb_generate_id(x.xcb());
    xcb_create_window(x.xcb(), XCB_COPY_FROM_PARENT, w, x.root(), 0, 19, 1920, 1061, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t maximised[2] = {e->_NET_WM_STATE_MAXIMIZED_VERT,
                                     e->_NET_WM_STATE_MAXIMIZED_HORZ};
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, w, e->_NET_WM_STATE, XCB_ATOM_ATOM, 32, 2,
                        maximised);
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, w, e->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL,
                        32, 4, maximisedExtents);
    xcb_map_window(x.xcb(), w);
    x.sync();
    return w;
}

class X11MaximisedFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::testDisplayName().empty()) GTEST_SKIP() << "no test display";
        display_ = std::make_unique<testing::PrivateDisplay>(false);
        ASSERT_FALSE(display_->name().empty());
        auto conn = X11Connection::open(display_->name());
        ASSERT_TRUE(conn);
        ctx_ = std::make_unique<X11Context>(std::move(conn), scheduler_, DesktopEntryIndex{});
        frames_ = std::make_unique<X11FrameRequests>(*ctx_);
    }
    X11Connection& x() { return ctx_->x(); }

    ManualScheduler scheduler_;
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::unique_ptr<X11Context> ctx_;
    std::unique_ptr<X11FrameRequests> frames_;
};

TEST_F(X11MaximisedFrame, TakesTheFrameWhenTheDecorationsChangeLate) {
    const WindowId w = maximisedWindow(x());
    LateDecorationsManager manager(display_->name());
    ASSERT_TRUE(manager.running());
    ASSERT_TRUE(x().wmSupports(x().ewmh()->_NET_MOVERESIZE_WINDOW));

    // Built on the maximised window's decorations, the frame would come out 2x6 too large.
    // Virtual time stands still: only the window manager's events move the request on.
    const Rect target(300, 300, 400, 300);
    frames_->setFrame(w, target);
    EXPECT_TRUE(waitUntil([&] {
        ctx_->pump();
        scheduler_.runUntilIdle();
        auto f = outerFrame(x(), w);
        return f && *f == target && !frames_->isSettling(w);
    }));
    EXPECT_EQ(outerFrame(x(), w), target);
    EXPECT_EQ(clientRect(x(), w), Rect(301, 320, 398, 275));
    EXPECT_FALSE(hasState(x(), w, x().ewmh()->_NET_WM_STATE_MAXIMIZED_HORZ));
}

TEST_F(X11MaximisedFrame, AWindowThatStaysMaximisedEndsTheWaitAtItsBoundWhileTimersRun) {
    const WindowId w = maximisedWindow(x());
    LateDecorationsManager manager(display_->name(), LateDecorationsManager::Kind::stubborn);
    ASSERT_TRUE(manager.running());

    int ticks = 0;
    TimerHandle timer = scheduler_.every(Seconds{0.1}, Seconds{0}, [&] { ++ticks; });
    frames_->setFrame(w, Rect(300, 300, 400, 300));
    // A newer request while the window settles takes the older one's place.
    frames_->setPosition(w, Point{500, 200});
    EXPECT_TRUE(frames_->isSettling(w));
    x().sync();

    // The main loop goes on; the geometry goes out only when the window manager has had its
    // time to leave the maximised state, and ticks of the timer come in between.
    int ticksWhenSent = -1;
    EXPECT_TRUE(waitUntil([&] {
        if (manager.moveResizes() > 0 && ticksWhenSent < 0) ticksWhenSent = ticks;
        ctx_->pump();
        scheduler_.advance(Seconds{0.1});
        return !frames_->isSettling(w);
    }));
    EXPECT_TRUE(waitUntil([&] { return manager.moveResizes() > 0; }));
    if (ticksWhenSent < 0) ticksWhenSent = ticks;
    const int boundTicks = static_cast<int>(X11FrameRequests::settleLimit / Seconds{0.1});
    EXPECT_GE(ticksWhenSent, boundTicks - 1);
    // Built on the maximised decorations (left 0, top 19): the newer corner, the older size.
    EXPECT_EQ(manager.lastMoveResize(), Rect(500, 200, 400, 300 - 19));
    timer.cancel();
}

} // namespace
} // namespace vantory::x11
