#include "core/FrameOrder.h"

#include <gtest/gtest.h>

using namespace vantory;

namespace {

std::vector<Rect> grid(double ox, double w, double h) {
    return {Rect(ox, 0, w, h), Rect(ox + w, 0, w, h), Rect(ox, h, w, h), Rect(ox + w, h, w, h)};
}

} // namespace

TEST(FrameOrder, WindowsMoveOntoFreePlacesFirst) {
    const Rect left(0, 0, 500, 500), right(500, 0, 500, 500), wide(0, 0, 800, 500);
    const struct {
        const char* what;
        std::vector<Rect> current, targets;
        std::vector<std::size_t> order;
    } cases[] = {
        // A growing grid would cover its neighbours: the far corner goes first, the top-left last.
        {"grid grows", grid(40, 800, 500), grid(0, 960, 540), {3, 1, 2, 0}},
        // A shrinking one covers nothing: the order asked stands.
        {"grid shrinks", grid(0, 960, 540), grid(40, 800, 500), {0, 1, 2, 3}},
        // The right half moves off before the left grows onto it.
        {"one grows onto the other", {left, right}, {wide, Rect(800, 0, 200, 500)}, {1, 0}},
        // Each covers the other wherever it goes: no order helps, the one asked first goes.
        {"swap", {left, right}, {right, left}, {0, 1}},
        // Where a window stands is unknown: it covers nothing.
        {"unknown places", {Rect(), Rect()}, {wide, left}, {0, 1}},
        {"none", {}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orderFreeTargetsFirst(c.current, c.targets), c.order) << c.what;
}
