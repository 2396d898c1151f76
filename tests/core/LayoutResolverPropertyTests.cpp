/*
 * Runs LayoutResolver's repair and frame calculation on thousands of generated groups and checks
 * rules that must hold whatever the input. GroupGenerator supplies tilings without overlaps,
 * arbitrary rectangles and screen areas, with the geometry drawn from one engine. Each draw
 * advances that engine, so adding, removing or reordering a draw changes what later rounds see.
 * Each test has its own generator and seed, so the tests don't influence each other.
 */
#include "core/LayoutResolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace vantory;

namespace {

// Generated groups from a fixed seed. Only the engine's raw output is used (its sequence is fixed
// by the standard), so every run and every machine sees the same groups.
class GroupGenerator {
public:
    explicit GroupGenerator(std::uint32_t seed) : engine_(seed) {}

    // Dividing by 2^32 maps the 32-bit output to 0 up to but not including 1.
    double unit() { return static_cast<double>(engine_()) / 4294967296.0; }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Both ends are included and hi must not be below lo. count(0, 9) has ten outcomes, so it is 0
    // about one time in ten.
    int count(int lo, int hi) { return lo + static_cast<int>(engine_() % (hi - lo + 1)); }
    double hundredths(double lo, double hi) { return std::round(between(lo, hi) * 100) / 100; }

    // 1 to 6 slots that tile the unit square by repeated splits: touching, never overlapping,
    // and none thinner than the 0.05 that clamping would widen it to.
    std::vector<NormalizedRect> tiling() {
        // Split factors lie between 0.2 and 0.8, so the thinnest piece of a side of 0.3 is 0.3 *
        // 0.2 = 0.06, still above 0.05.
        constexpr double kSplittable = 0.3;
        std::vector<NormalizedRect> rects{{0, 0, 1, 1}};
        const int n = count(1, 6);
        // A drawn rectangle may be too thin to split, and that attempt counts too, so the result
        // can have fewer than n slots.
        for (int attempt = 0; static_cast<int>(rects.size()) < n && attempt < 100; ++attempt) {
            const std::size_t i = engine_() % rects.size();
            // A copy, because rects[i] is overwritten before the second piece is computed from the
            // old values.
            const NormalizedRect r = rects[i];
            const double f = hundredths(0.2, 0.8);
            if (engine_() % 2) {
                if (r.width < kSplittable) continue;
                const double w = r.width * f;
                rects[i] = {r.x, r.y, w, r.height};
                rects.push_back({r.x + w, r.y, r.width - w, r.height});
            } else {
                if (r.height < kSplittable) continue;
                const double h = r.height * f;
                rects[i] = {r.x, r.y, r.width, h};
                rects.push_back({r.x, r.y + h, r.width, r.height - h});
            }
        }
        return rects;
    }

    // Anything a hand-edited file could hold: out-of-range rects, negative or huge minimums.
    std::vector<NormalizedRect> anyRects() {
        std::vector<NormalizedRect> rects(static_cast<std::size_t>(count(0, 6)));
        for (auto& r : rects) {
            // Braced initialisers are evaluated left to right, so the four draws land in the same
            // fields with every conforming compiler.
            r = {between(-0.3, 1.3), between(-0.3, 1.3), between(-0.2, 1.3), between(-0.2, 1.3)};
        }
        return rects;
    }

    // The ids come from Uuid::random and not from engine_, so they use up none of its draws.
    WorkspaceGroup group(const std::vector<NormalizedRect>& rects) {
        WorkspaceGroup g;
        g.id = Uuid::random();
        g.gap = between(-20, 60);
        g.outerPadding = between(-20, 60);
        if (count(0, 9) == 0) g.gap = between(100, 2000); // wider than most slots
        for (const auto& r : rects) {
            LayoutSlot s;
            s.id = Uuid::random();
            s.rect = r;
            s.minWidth = count(0, 3) == 0 ? between(-500, 3000) : between(0, 400);
            s.minHeight = count(0, 3) == 0 ? between(-500, 3000) : between(0, 300);
            g.slots.push_back(s);
        }
        return g;
    }

    Rect area() {
        // Sides start at 50, so some areas are too small for frames and exercise the empty result.
        return {between(-3000, 3000), between(-2000, 2000), between(50, 4000), between(50, 2500)};
    }

private:
    std::mt19937 engine_;
};

constexpr int kRounds = 3000;

TEST(LayoutResolverProperties, RepairLeavesGroupsWithoutOverlapsUntouched) {
    GroupGenerator gen(20261216);
    for (int i = 0; i < kRounds; ++i) {
        const WorkspaceGroup g = gen.group(gen.tiling());
        ASSERT_EQ(LayoutResolver::repairLayout(g), g) << "round " << i;
    }
}

TEST(LayoutResolverProperties, RepairedGroupsNeedNoFurtherRepair) {
    GroupGenerator gen(7);
    for (int i = 0; i < kRounds; ++i) {
        // The first repair may change anything about the rectangles; its result must then pass
        // through a second one unchanged.
        const WorkspaceGroup once = LayoutResolver::repairLayout(gen.group(gen.anyRects()));
        ASSERT_EQ(LayoutResolver::repairLayout(once), once) << "round " << i;
    }
}

TEST(LayoutResolverProperties, FramesLieInPaddedArea) {
    GroupGenerator gen(42);
    for (int i = 0; i < kRounds; ++i) {
        const WorkspaceGroup g = gen.group(i % 2 ? gen.tiling() : gen.anyRects());
        const Rect area = gen.area();
        // Negative padding counts as zero in frames, so the expected area has to treat it the same
        // way.
        const double pad = g.outerPadding >= 0 ? g.outerPadding : 0;
        const Rect work = area.insetBy(pad, pad);
        const FrameMap frames = LayoutResolver::frames(g, area);

        // Both sides must exceed 100 points after padding; exactly 100 gives no frames.
        const bool fits = work.w() > 100 && work.h() > 100 && !g.slots.empty();
        ASSERT_EQ(frames.empty(), !fits) << "round " << i;
        for (const auto& [id, f] : frames) {
            SCOPED_TRACE("round " + std::to_string(i));
            // x and width round independently, so an edge may pass the area by one point.
            EXPECT_GE(f.width, 0);
            EXPECT_GE(f.height, 0);
            EXPECT_GE(f.x, work.minX() - 1);
            EXPECT_GE(f.y, work.minY() - 1);
            EXPECT_LE(f.x + f.width, work.maxX() + 1);
            EXPECT_LE(f.y + f.height, work.maxY() + 1);
            // A frame that equals its own rounding has whole-point values.
            EXPECT_EQ(f, Rect(std::round(f.x), std::round(f.y), std::round(f.width),
                              std::round(f.height)));
        }
    }
}

} // namespace
