#include "KitTestSupport.h"

#include "port/ManualScheduler.h"
#include "ui/AppIconCache.h"
#include "ui/GlassStyle.h"
#include "ui/KitViews.h"

#include <QPainterPath>
#include <QRadialGradient>

#include <vector>

using namespace vantory;
using namespace vantory::kittest;

namespace {

QImage dark(QSizeF size, double ratio = 1) {
    QImage image = kitImage(size, ratio);
    image.fill(QColor(28, 30, 34));
    return image;
}

// Draws on a dark ground, so translucent whites show as they would on glass.
QImage renderOnDark(const QString& name, QSizeF size, const std::function<void(QPainter&)>& paint,
                    double ratio = 1) {
    QImage image = dark(size, ratio);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
    }
    EXPECT_TRUE(image.save(renderPath(name)));
    return image;
}

WorkspaceGroup threeSlots() {
    WorkspaceGroup g;
    g.name = "Code";
    for (auto [id, rect] : {std::pair{"code", NormalizedRect{0, 0, 0.5, 1}},
                            std::pair{"firefox", NormalizedRect{0.5, 0, 0.5, 0.5}},
                            std::pair{"xterm", NormalizedRect{0.5, 0.5, 0.5, 0.5}}}) {
        LayoutSlot s;
        s.bundleID = id;
        s.rect = rect;
        g.slots.push_back(s);
    }
    return g;
}

} // namespace

TEST(KitViews, KeycapsAndBadgesAtTheirMeasuredSizes) {
    KeycapLabel cap{QStringLiteral("\u2325 Tab"), 11};
    KeycapLabel blank{QString(), 11};
    QImage image = kitImage({10, 10});
    EXPECT_NEAR(blank.size(&image).width(), 13.64, 1e-9);
    EXPECT_NEAR(cap.size(&image).height(), 20.9, 1e-9);
    StudioKeycap studio{QStringLiteral("K"), 10};
    EXPECT_EQ(studio.size(&image), QSizeF(21, 21));

    for (double ratio : {1.0, 2.0}) {
        QImage out = renderOnDark(
            QStringLiteral("keycaps-badges@%1x").arg(ratio), {240, 110},
            [&](QPainter& p) {
                cap.paint(p, {10, 10});
                blank.paint(p, {100, 10});
                WheelIndexBadge{3, false}.paint(p, {130, 10});
                WheelIndexBadge{7, true}.paint(p, {160, 10});
                WheelIndexBadge{12, true}.paint(p, {190, 10});
                StudioShortcutKeys{QStringLiteral("\u2303 \u21E5"), 11}.paint(p, {10, 50});
                StudioShortcutKeys{QStringLiteral("\u21EA Hold"), 11}.paint(p, {90, 50});
            },
            ratio);
        // The emphasised badge is blue inside, the plain one a faint white.
        QColor blue = probe(out, 162, 12);
        EXPECT_GT(blue.blue(), 200);
        EXPECT_LT(blue.red(), 80);
        QColor plain = probe(out, 132, 12);
        EXPECT_LT(std::abs(plain.red() - plain.blue()), 12);
        // The badge keeps its 19-point square: nothing drawn just outside it.
        EXPECT_TRUE(near(probe(out, 130 + 19.5, 20), QColor(28, 30, 34), 4));
        // The studio cap's dark lip shows below its face.
        EXPECT_LT(probe(out, 20, 50 + 23.1 + 0.9).lightness(), QColor(28, 30, 34).lightness());
    }
}

TEST(KitViews, MiniPreviewAndLayoutGlyphOfAThreeSlotGroup) {
    auto group = threeSlots();
    AppIconCache icons([](const std::string&) { return std::nullopt; });
    auto source = [&](const std::string& id) { return icons.icon(id); };
    QImage out = renderOnDark(QStringLiteral("mini-preview-glyph"), {300, 110}, [&](QPainter& p) {
        MiniLayoutPreview{&group, {120, 80}, false, true}.paint(p, {10, 10}, source);
        MiniLayoutPreview{&group, {64, 44}, true, false}.paint(p, {140, 10}, source);
        StudioLayoutGlyph{
            {group.slots[0].rect, group.slots[1].rect, group.slots[2].rect}, {40, 26}, false, false}
            .paint(p, {220, 10});
        StudioLayoutGlyph{
            {group.slots[0].rect, group.slots[1].rect, group.slots[2].rect}, {16, 11}, true, true}
            .paint(p, {220, 50});
    });
    // Tiles tinted by the palette: the first bluish, the second greenish.
    QColor first = probe(out, 10 + 8, 10 + 60);
    QColor second = probe(out, 10 + 70, 10 + 8);
    EXPECT_GT(first.blue(), first.red());
    EXPECT_GT(second.green(), second.red());
    // The glyph's gap between the halves (x 19.25 to 20.75) stays the ground colour.
    EXPECT_TRUE(near(probe(out, 220 + 20, 10 + 13), QColor(28, 30, 34), 6));
    // Monochrome tiles are white at 0.85 when emphasised.
    EXPECT_GT(probe(out, 220 + 3, 50 + 5).lightness(), 200);
}

TEST(KitViews, StudioBackgroundsAndDivider) {
    QImage out = render(QStringLiteral("studio-backgrounds"), {320, 200}, [&](QPainter& p) {
        paintStudioCanvasBackground(p, QRectF(0, 0, 320, 200));
        paintStudioPanelBackground(p, QRectF(20, 20, 130, 120), 12, std::nullopt);
        paintStudioPanelBackground(p, QRectF(170, 20, 130, 120), 0, GlassTokens::accentBlue);
        paintStudioRowDivider(p, QRectF(20, 170, 280, 20), 16);
    });
    // Canvas: opaque, brighter at the middle of the top edge than far away from it.
    EXPECT_EQ(probe(out, 1, 199).alpha(), 255);
    EXPECT_GT(probe(out, 160, 1).lightnessF(), probe(out, 1, 199).lightnessF());
    // The tinted card is bluer than the neutral one.
    QColor neutral = probe(out, 85, 40), tinted = probe(out, 235, 40);
    EXPECT_GT(tinted.blue() - tinted.red(), neutral.blue() - neutral.red());
    // Divider: one point high, its first 16 points empty.
    EXPECT_GT(probe(out, 40, 170).lightness(), probe(out, 40, 171).lightness());
    EXPECT_EQ(probe(out, 30, 170), probe(out, 30, 171));
}

// A fill in bands paints the very pixels of one fill, translucent brushes included, at whole and
// odd ratios, over rectangles and painters moved by fractions of a point, antialiased or not.
TEST(KitViews, AFillInBandsPaintsAsOneFill) {
    QRadialGradient glow(QPointF(160, 3), 260, QPointF(160, 3), 10);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    const QBrush brushes[] = {verticalGradient(QRectF(0, 0, 320, 300), white(0.3), black(0.5)),
                              QBrush(glow)};
    for (const double ratio : {1.0, 1.25, 1.5, 2.0})
        for (const QPointF shift : {QPointF(), QPointF(0, 0.5), QPointF(0.3, 0.7)})
            for (const QRectF rect : {QRectF(0, 3, 320, 290), QRectF(2.5, 3.4, 300, 281.3)})
                for (const bool antialiased : {false, true})
                    for (const QBrush& brush : brushes) {
                        SCOPED_TRACE(::testing::Message()
                                     << "ratio " << ratio << " shift " << shift.y() << " rect "
                                     << rect.top() << " antialiased " << antialiased);
                        QImage one = dark({320, 300}, ratio), banded = one;
                        const auto fill = [&](QImage& image, bool inBands) {
                            QPainter p(&image);
                            p.setRenderHint(QPainter::Antialiasing, antialiased);
                            p.translate(shift);
                            if (inBands)
                                fillInBands(p, rect, brush);
                            else
                                p.fillRect(rect, brush);
                        };
                        fill(one, false);
                        fill(banded, true);
                        EXPECT_EQ(one, banded);
                    }
}

TEST(ShadowPrefetch, ShadowsBlurredAheadPaintAsShadowsBlurredOnTheSpot) {
    // Shapes no other test draws. Each also comes as a twin that fills the same pixels (a lone
    // point inside it added) but is another shape to the cache: the twins are blurred ahead.
    const auto shapes = [](bool twin) {
        std::vector<QPainterPath> paths{
            GlassShape::roundedRect(QRectF(20, 20, 143, 61), 11).path(),
            GlassShape::roundedRect(QRectF(40, 100, 37, 29), 5).path()};
        if (twin)
            for (auto& path : paths)
                path.moveTo(path.boundingRect().center());
        return paths;
    };
    const QColor ground(40, 44, 52);
    const auto paint = [&](const std::vector<QPainterPath>& paths) {
        return [&ground, paths](QPainter& p) {
            p.fillRect(QRectF(0, 0, 200, 160), ground);
            drawShadow(p, paths[0], black(0.45), 16, QPointF(0, 8));
            drawShadow(p, paths[1], GlassTokens::accentBlue.withOpacity(0.4), 6, QPointF(0, 2));
        };
    };
    for (double ratio : {1.0, 2.0}) {
        const QString suffix = ratio == 1 ? QString() : QStringLiteral("@2x");
        ManualScheduler scheduler;
        ShadowPrefetch prefetch;
        // While collecting, no shadow is drawn.
        QImage collected;
        prefetch.collect([&] {
            collected = render(QStringLiteral("shadow-prefetch-collected") + suffix, {200, 160},
                               paint(shapes(true)), ratio);
        });
        EXPECT_EQ(collected.pixelColor(collected.width() / 2, collected.height() / 2), ground);
        bool ready = false;
        prefetch.blur(scheduler, [&] { ready = true; });
        EXPECT_FALSE(ready) << "before the blurs arrive";
        scheduler.runUntilIdle();
        ASSERT_TRUE(ready) << ratio;
        const QImage ahead =
            render(QStringLiteral("shadow-prefetch") + suffix, {200, 160}, paint(shapes(true)), ratio);
        const QImage onTheSpot = render(QStringLiteral("shadow-on-the-spot") + suffix, {200, 160},
                                        paint(shapes(false)), ratio);
        EXPECT_EQ(ahead, onTheSpot) << ratio;
        EXPECT_NE(ahead.pixelColor(ahead.width() / 2, ahead.height() / 2), ground) << ratio;
    }
}
