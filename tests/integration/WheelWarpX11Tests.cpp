// The wheel of the real program follows a warped pointer: xdotool's mousemove warps it, which no
// input device reports, yet the slice under it lights (its workspace's ghost shows) and releasing
// the trigger applies that workspace.

#include "PivoraX11Fixture.h"

namespace vantory {
namespace {

TEST_F(PivoraX11Test, AWarpedPointerHoversAndCommitsTheSliceUnderIt) {
    xterms_.push_back(std::make_unique<ClientApp>(processes_, *x_, ClientApp::Kind::xterm,
                                                  "60x15+900+700", name()));
    ASSERT_NE(xterms_.back()->window(), 0u);
    auto bundle = runningApplication(services_->applications, *xterms_[0]->pid());
    ASSERT_TRUE(bundle && bundle->bundleID);
    WorkspaceGroup left{Uuid::random(), "Left", "", "square.split.2x1", "#38BDF8", {}, false, 8, 8};
    LayoutSlot slot;
    slot.id = Uuid::random();
    slot.bundleID = *bundle->bundleID;
    slot.appName = "XTerm";
    slot.rect = {0, 0, 0.5, 1};
    slot.preferredWindowTitle = xterms_[0]->title();
    left.slots.push_back(slot);
    std::ofstream(root_ / "data" / "Vantory" / "workspaces.json") << *encodeWorkspaces({left});

    const Pid pivora = startPivoraStudioClosed();
    ASSERT_NE(pivora, 0) << "the program did not start";

    movePointer(960, 540);
    xdotool({"keydown", "alt", "key", "Tab"});
    ASSERT_TRUE(waitUntil([&] { return windowOfSize(pivora, 560, 610).has_value(); }))
        << "no wheel";
    // The workspace's slice is straight up; the pointer is warped there.
    xdotool({"mousemove", "960", "400"});
    auto ghost = [&] {
        for (const auto& w : windowsOf(pivora))
            if (w.rect.width >= 1900 && w.rect.height >= 900) return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(ghost, kLoaded)) << "the warped pointer lit no slice";
    xdotool({"keyup", "alt"});
    EXPECT_TRUE(waitUntil(
        [&] {
            auto f = x11::outerFrame(*x_, xterms_[0]->window());
            return f && f->x < 20 && f->width > 900 && f->width <= 960;
        },
        kLoaded))
        << "the workspace was not applied";
}

} // namespace
} // namespace vantory
