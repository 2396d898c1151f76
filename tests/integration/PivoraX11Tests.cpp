// The real program: its tray, its wheel applying a workspace of three xterms, a second start and
// Quit from the tray panel.

#include "PivoraX11Fixture.h"

namespace vantory {
namespace {

using testing::ClientApp;
using testing::waitUntil;

TEST_F(PivoraX11Test, TheTrayTheWheelASecondStartAndQuitting) {
    // Three xterms, and a workspace that puts them in three columns.
    for (const char* at : {"60x15+40+600", "60x15+500+650", "60x15+900+700"}) {
        xterms_.push_back(
            std::make_unique<ClientApp>(processes_, *x_, ClientApp::Kind::xterm, at, name()));
        ASSERT_NE(xterms_.back()->window(), 0u);
    }
    auto bundle = runningApplication(services_->applications, *xterms_[0]->pid());
    ASSERT_TRUE(bundle && bundle->bundleID);
    const WorkspaceGroup trio = xtermColumns("Trio", *bundle->bundleID);
    std::ofstream(root_ / "data" / "Vantory" / "workspaces.json") << *encodeWorkspaces({trio});

    const std::set<Pid> before = children();
    // Started, the icon docks in the tray.
    const Pid pivora = startPivora();
    ASSERT_TRUE(waitUntil([&] { return trayIconOf(pivora).has_value(); }, std::chrono::seconds(30)))
        << "the tray icon never docked";
    // It opens its Studio at launch; closed here, so that the second start can bring it back.
    ASSERT_NO_FATAL_FAILURE(closeStudio(pivora));

    // Holding the workspace trigger (Alt held, Tab pressed) opens the wheel at the pointer.
    movePointer(960, 540);
    xdotool({"keydown", "alt", "key", "Tab"});
    std::optional<ShownWindow> wheel;
    ASSERT_TRUE(waitUntil([&] { return (wheel = windowOfSize(pivora, 560, 610)).has_value(); }))
        << "no wheel";
    // The centre lies 280 from the panel's left and 279 from its top (one row more, where the
    // bottom-left space counts rows from the bottom one).
    EXPECT_EQ(wheel->rect.x, 960 - 280);
    EXPECT_NEAR(wheel->rect.y, 540 - 279, 1);
    // Onto the workspace's slice (straight up), and Alt released.
    for (int y = 520; y >= 420; y -= 20)
        movePointer(960, y);
    // Released once the slice lights: its workspace's ghost shows.
    ASSERT_TRUE(waitUntil([&] { return ghostShown(pivora); }, kLoaded)) << "no slice lit";
    xdotool({"keyup", "alt"});

    // The three xterms land in their columns and the result toast shows.
    const Rect screen{0, 0, 1920, 1080};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(waitUntil([&] {
            auto f = x11::outerFrame(*x_, xterms_[i]->window());
            const double column = screen.width / 3;
            return f && f->x >= i * column && f->x < i * column + 20 && f->width > column - 40 &&
                   f->width <= column && f->y < 60 && f->maxY() > screen.height - 60;
        })) << "xterm "
            << i << " not in its column";
    }
    EXPECT_TRUE(waitUntil([&] { return windowOfSize(pivora, 560, 96).has_value(); }))
        << "no result toast";

    // A second start exits, and the first one's Studio comes forward.
    const Pid second = startPivora();
    auto secondExit = processes_.waitForExit(second, Seconds(30));
    ASSERT_TRUE(secondExit);
    EXPECT_TRUE(secondExit->succeeded());
    EXPECT_TRUE(waitUntil([&] { return studioOf(pivora).has_value(); })) << "no Studio";

    ASSERT_NO_FATAL_FAILURE(quitFromTray(pivora));
    auto exit = processes_.waitForExit(pivora, Seconds(30));
    ASSERT_TRUE(exit) << "did not quit";
    EXPECT_TRUE(exit->succeeded());
    programs_.clear();

    // No grab is left: another client can take the trigger, and no child of the program runs.
    x11::Keymap keymap(x_->xcb());
    const auto tab = keymap.xKeyCodes(x11::keyCodeForKeysym(0xff09).value_or(0));
    ASSERT_FALSE(tab.empty());
    EXPECT_TRUE(
        x_->checked(xcb_grab_key_checked(x_->xcb(), 0, x_->root(), XCB_MOD_MASK_1, tab.front(),
                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EXPECT_TRUE(waitUntil([&] { return children() == before; }, std::chrono::seconds(5)))
        << children().size() - before.size() << " processes left behind";
}

} // namespace
} // namespace vantory
