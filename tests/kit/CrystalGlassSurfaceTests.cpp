/*
 * Paints glass over a known backdrop, or over nothing, and judges the result by its pixels. The
 * first test carries the brightness of one case over to the next, so its cases must stay in order
 * of rising depth with the selected one last. The second measures the bounds of all that was
 * drawn.
 */
#include "KitTestSupport.h"

#include "ui/CrystalGlassSurface.h"

using namespace vantory;
using namespace vantory::kittest;

TEST(CrystalGlassSurface, DarkensAndBlursWhatLiesBehindAtEachDepth) {
    const QSizeF size(360, 300);
    QImage backdrop = stripes(size);
    struct Case {
        const char* name;
        bool selected;
        double depth;
    } cases[] = {{"glass-depth-0", false, 0},
                 {"glass-depth-068", false, 0.68},
                 {"glass-depth-072", false, 0.72},
                 {"glass-depth-1", false, 1},
                 {"glass-selected", true, 0.68}};
    // Starts far above any possible sum, so the first case has nothing to beat.
    double previousLuma = 1e9;
    for (const auto& c : cases) {
        QImage image = render(c.name, size, [&](QPainter& p) {
            p.drawImage(QPointF(), backdrop);
            CrystalGlassSurface{GlassShape::roundedRect(QRectF(30, 30, 300, 240), 22), c.selected,
                                c.depth}
                .paint(p, &backdrop);
        });
        // Outside the card the stripes are untouched.
        EXPECT_EQ(probe(image, 5, 5), backdrop.pixelColor(5, 5)) << c.name;
        // Inside, the stripes are blurred: neighbouring stripes come close to each other.
        QColor a = probe(image, 180 + 6, 150), b = probe(image, 180 + 18, 150);
        // Stripes are 12 points wide, so x 186 falls on a dark one (red 20) and x 198 on a light
        // one (red 240): unblurred they would differ by 220.
        EXPECT_LT(std::abs(a.red() - b.red()), 60) << c.name;
        // Sums 80 samples over five full cycles of the four stripe colours, so no single stripe
        // decides the result.
        double luma = 0;
        for (int x = 60; x < 300; x += 3)
            luma += probe(image, x, 150).lightnessF();
        if (!c.selected) {
            EXPECT_LT(luma, previousLuma) << c.name << ": deeper is darker";
            previousLuma = luma;
        } else {
            EXPECT_GT(luma, previousLuma) << "selected is lighter than the deepest";
        }
    }
}

TEST(CrystalGlassSurface, EdgeStaysInsideACapsule) {
    // A capsule 20 points high with the one-point selected edge, at ratios 1 and 2.
    for (double ratio : {1.0, 2.0}) {
        QImage image = render(
            QStringLiteral("glass-capsule-edge@%1x").arg(ratio), QSizeF(120, 40),
            [&](QPainter& p) {
                CrystalGlassSurface{GlassShape::capsuleIn(QRectF(10, 10, 100, 20)), true, 0.68}
                    .paint(p);
            },
            ratio);
        QRect box = opaqueBounds(image);
        // At ratio 2 the capsule covers pixels 20 to 219 across and 20 to 59 down. QRect's right
        // and bottom are inclusive, hence the minus one.
        EXPECT_GE(box.top(), int(10 * ratio)) << ratio;
        EXPECT_LE(box.bottom(), int(30 * ratio) - 1) << ratio;
        EXPECT_GE(box.left(), int(10 * ratio)) << ratio;
        EXPECT_LE(box.right(), int(110 * ratio) - 1) << ratio;
    }
}
