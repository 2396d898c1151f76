// The tray panel of the real program closes on Escape, and the Escape goes no further: the
// application in front never sees it.

#include "PivoraX11Fixture.h"

namespace vantory {
namespace {

TEST_F(PivoraX11Test, EscapeClosesTheTrayPanelAndNeverReachesTheFocusedApplication) {
    // xlogo quits on Escape; it has the focus.
    xterms_.push_back(std::make_unique<ClientApp>(processes_, *x_, ClientApp::Kind::xlogo,
                                                  "300x200+200+300", name()));
    const auto logo = xterms_.back()->window();
    ASSERT_NE(logo, 0u);
    const Pid logoPid = *xterms_.back()->pid();

    const Pid pivora = startPivoraStudioClosed();
    ASSERT_NE(pivora, 0) << "the program did not start";
    ASSERT_TRUE(
        waitUntil([&] { return trayIconOf(pivora).has_value(); }, std::chrono::seconds(30)));
    wmctrl({"-i", "-a", std::to_string(logo)});
    ASSERT_TRUE(waitUntil([&] { return x11::activeWindow(*x_) == logo; }));

    auto menuPanel = [&]() -> std::optional<ShownWindow> {
        for (const auto& w : windowsOf(pivora))
            if (w.rect.width == 380) return w;
        return std::nullopt;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto icon = settledTrayIconOf(pivora);
        ASSERT_TRUE(icon);
        movePointer(int(icon->rect.center().x), int(icon->rect.center().y));
        xdotool({"click", "1"});
        ASSERT_TRUE(waitUntil([&] { return menuPanel().has_value(); }))
            << "no menu panel; windows now:" << windowsSaid(pivora);
        EXPECT_EQ(x11::activeWindow(*x_), logo);
        xdotool({"key", "Escape"});
        EXPECT_TRUE(waitUntil([&] { return !menuPanel(); })) << "the panel stayed";
        // The xlogo would have quit on the Escape.
        EXPECT_FALSE(processes_.waitForExit(logoPid, Seconds(0.5)))
            << "the Escape reached the application";
    }
}

} // namespace
} // namespace vantory
