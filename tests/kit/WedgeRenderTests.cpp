/*
 * Paints rings of one, four and six slices at single and double pixel ratio, then reads back
 * single pixels to check them. Slice centres must have the slice's colour, while the hole, a point
 * outside the ring and the gaps between slices must stay fully transparent.
 */
#include "KitTestSupport.h"

#include "ui/GlassStyle.h"
#include "ui/KitPaths.h"

#include <numbers>

using namespace vantory;
using namespace vantory::kittest;

namespace {
constexpr double pi = std::numbers::pi;
}

TEST(WedgeRender, RingsOfOneFourAndSixSlicesWithConstantGaps) {
    const QSizeF size(560, 610);
    const QPointF c(280, 305);
    for (int count : {1, 4, 6}) {
        for (double ratio : {1.0, 2.0}) {
            double span = 2 * pi / count;
            QImage image = render(
                QStringLiteral("wedges-%1@%2x").arg(count).arg(ratio), size,
                [&](QPainter& p) {
                    for (int i = 0; i < count; ++i) {
                        // Half a span is taken off so that slice 0 is centred on -pi/2, straight
                        // up with y pointing down. With four slices it runs from -3pi/4 to -pi/4.
                        double a = -pi / 2 - span / 2 + i * span;
                        WheelWedgeShape w{a, a + span, 90, 216, 14, 3};
                        p.fillPath(wedgePath(w, QRectF(QPointF(), size)),
                                   qcolor(GlassTokens::slotColor(i)));
                    }
                },
                ratio);
            // The middle of each slice is filled; the centre and the corners are not.
            for (int i = 0; i < count; ++i) {
                double mid = -pi / 2 + i * span;
                // 153 is halfway between the radii 90 and 216, well away from both edges.
                QPointF m = c + QPointF(153 * std::cos(mid), 153 * std::sin(mid));
                EXPECT_TRUE(near(probe(image, m.x(), m.y()), qcolor(GlassTokens::slotColor(i))))
                    << count << " slice " << i;
            }
            EXPECT_EQ(probe(image, c.x(), c.y()).alpha(), 0);
            EXPECT_EQ(probe(image, c.x() + 220, c.y()).alpha(), 0);
            // A single slice spans the full circle and has no neighbour, so no gap is checked.
            if (count > 1) {
                // On a boundary between two slices lies the gap: nothing drawn there.
                double boundary = -pi / 2 + span / 2;
                QPointF g = c + QPointF(150 * std::cos(boundary), 150 * std::sin(boundary));
                EXPECT_EQ(probe(image, g.x(), g.y()).alpha(), 0) << count;
            }
        }
    }
}
