// Glass Pin in the real program, started from the tactical wheel: the frozen picture holds the
// desktop without the wheel that started it, the pin's buttons show their tool tips although the
// pin is never the active window, and its Save dialog opens above it.

#include "PivoraX11Fixture.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

namespace vantory {
namespace {

// The root window's pixels in a rectangle (0xRRGGBB, row by row); empty when unreadable.
std::vector<std::uint32_t> rootPixels(x11::X11Connection& x, int left, int top, int width,
                                      int height) {
    auto* reply = xcb_get_image_reply(
        x.xcb(),
        xcb_get_image(x.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), std::int16_t(left),
                      std::int16_t(top), std::uint16_t(width), std::uint16_t(height), ~0u),
        nullptr);
    if (!reply) return {};
    std::vector<std::uint32_t> out;
    if (xcb_get_image_data_length(reply) >= width * height * 4) {
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        out.assign(data, data + width * height);
        for (auto& p : out)
            p &= 0xFFFFFF;
    }
    std::free(reply);
    return out;
}

// How far a frozen pixel is from the desktop's pixel under the overlay's shade (black at 90/255).
int shadedDistance(std::uint32_t desktop, std::uint32_t frozen) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
        const int d = int((desktop >> shift) & 0xFF) * 165 / 255;
        worst = std::max(worst, std::abs(d - int((frozen >> shift) & 0xFF)));
    }
    return worst;
}

class GlassPinX11Test : public PivoraX11Test {
protected:
    void button(bool press) {
        xcb_test_fake_input(x_->xcb(), press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        x_->sync();
    }
};

TEST_F(GlassPinX11Test, TheWheelIsNotInThePictureTipsShowAndSaveOpensAbove) {
    // Something to see under the wheel: an xlogo at the centre of the screen.
    xterms_.push_back(std::make_unique<ClientApp>(processes_, *x_, ClientApp::Kind::xlogo,
                                                  "400x400+760+340", name()));
    ASSERT_NE(xterms_.back()->window(), 0u);
    const Pid pivora = startPivoraStudioClosed();
    ASSERT_NE(pivora, 0) << "the program did not start";

    // The desktop where the wheel will stand, before it opens.
    const int left = 760, top = 340, side = 400;
    movePointer(960, 540);
    // As the screen stands once everything on it is painted.
    waitUntil(testing::unchangedFor([&] { return rootPixels(*x_, left, top, side, side); }));
    const auto desktop = rootPixels(*x_, left, top, side, side);
    ASSERT_EQ(desktop.size(), std::size_t(side * side));

    // Control-Tab, then Glass Pin's digit (the third slice).
    xdotool({"keydown", "ctrl", "key", "Tab"});
    ASSERT_TRUE(waitUntil([&] { return windowOfSize(pivora, 560, 610).has_value(); }))
        << "no wheel";
    xdotool({"key", "3", "keyup", "ctrl"});
    ASSERT_TRUE(waitUntil([&] { return windowOfSize(pivora, 1920, 1080).has_value(); }, kLoaded))
        << "no selection overlay";
    // The overlay shows the frozen desktop, shaded: the desktop as it was, not the wheel.
    int worst = 255;
    EXPECT_TRUE(waitUntil([&] {
        const auto frozen = rootPixels(*x_, left, top, side, side);
        if (frozen.size() != desktop.size()) return false;
        worst = 0;
        for (std::size_t i = 0; i < frozen.size(); ++i)
            worst = std::max(worst, shadedDistance(desktop[i], frozen[i]));
        return worst <= 3;
    })) << "the frozen picture differs from the desktop by "
        << worst;

    // A region dragged out becomes a pin of that size at the pointer.
    movePointer(860, 440);
    button(true);
    movePointer(960, 500);
    movePointer(1060, 640);
    button(false);
    std::optional<ShownWindow> pin;
    ASSERT_TRUE(waitUntil([&] { return (pin = windowOfSize(pivora, 200, 200)).has_value(); }))
        << "no pin";
    ASSERT_TRUE(waitUntil([&] { return !windowOfSize(pivora, 1920, 1080); }));

    // Hovering the Save button: its tool tip shows, a small window of the program.
    auto tips = [&] {
        int n = 0;
        for (const auto& w : windowsOf(pivora))
            if (w.rect.height < 40 && w.rect.width > 30) ++n;
        return n;
    };
    const int tipsBefore = tips();
    const Point save{pin->rect.maxX() - 59, pin->rect.y + 22};
    // Into the pin, onto the button, and a step on it: events the server hands on in order.
    movePointer(int(save.x) - 30, int(save.y) + 40);
    movePointer(int(save.x), int(save.y));
    movePointer(int(save.x) + 1, int(save.y));
    EXPECT_TRUE(waitUntil([&] { return tips() > tipsBefore; }, std::chrono::seconds(5)))
        << "no tool tip";

    // Save: the dialog stands above the pin.
    xdotool({"click", "1"});
    std::optional<x11::WindowId> dialog;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& w : windowsOf(pivora))
            if (w.rect.width > 300 && w.rect.height > 200 && w.rect.width < 1900) dialog = w.id;
        return dialog.has_value();
    })) << "no save dialog";
    EXPECT_TRUE(waitUntil([&] {
        const auto order = x11::stackingBottomToTop(*x_);
        auto at = [&](x11::WindowId w) { return std::find(order.begin(), order.end(), w); };
        return at(*dialog) != order.end() && at(pin->id) != order.end() &&
               at(*dialog) > at(pin->id);
    })) << "the save dialog is under the pin";
}

} // namespace
} // namespace vantory
