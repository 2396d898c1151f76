/*
 * Passes on the wrapped desktop's screens, replacing only each one's backing scale factor with the
 * ratio found at its frame; no main screen stays nullopt.
 */
#include "ui/QtScreens.h"

#include "ui/KitUnits.h"

namespace vantory {

namespace {

Screen scaled(Screen screen) {
    screen.backingScaleFactor = deviceRatioAt(screen.frame);
    return screen;
}

} // namespace

std::vector<Screen> QtScaledScreens::screens() {
    auto all = desktop_.screens();
    for (auto& s : all)
        s = scaled(s);
    return all;
}

std::optional<Screen> QtScaledScreens::mainScreen() {
    auto main = desktop_.mainScreen();
    if (main) main = scaled(*main);
    return main;
}

} // namespace vantory
