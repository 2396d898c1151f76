// The scaled blend against Qt's own smooth drawImage: the same pixels within filtering's
// rounding, in place, at the painter's opacity and within its clip and the repainted area.

#include "tests/ui/UiTestSupport.h"
#include "ui/ScaledBlend.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vantory {
namespace {

// A premultiplied image with hard edges (a checker), a soft one (a gradient disc), clear
// margins and translucent parts: what a shift, a wrong scale or a lost row would change.
QImage source(double ratio) {
    QImage image(QSize(90, 70) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int y = 4; y < 40; y += 6)
        for (int x = 4; x < 60; x += 6)
            if ((x + y) / 6 % 2) p.fillRect(QRectF(x, y, 6, 6), QColor(200, 40, 90, 230));
    QRadialGradient g(QPointF(60, 45), 24);
    g.setColorAt(0, QColor(20, 120, 250, 255));
    g.setColorAt(1, QColor(250, 250, 20, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(60, 45), 24, 20);
    return image;
}

// What lies below: not clear, so that what the blend keeps of it shows.
QImage backdrop(QImage::Format format, double ratio) {
    QImage image(QSize(140, 120) * ratio, format);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    QLinearGradient g(0, 0, 140, 120);
    g.setColorAt(0, QColor(10, 60, 10, 160));
    g.setColorAt(1, QColor(240, 200, 240, 255));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(0, 0, 140, 120), g);
    return image;
}

struct Difference {
    int most = 0;
    double mean = 0;
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    long total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            for (int shift : {0, 8, 16, 24}) {
                const int c = std::abs(int((la[x] >> shift) & 0xff) - int((lb[x] >> shift) & 0xff));
                d.most = std::max(d.most, c);
                total += c;
            }
    }
    d.mean = double(total) / (4.0 * a.width() * a.height());
    return d;
}

struct Case {
    const char* name;
    double ratio;
    double scale;
    QPointF at;
    double opacity;
    QImage::Format format;
    QRect clip; // logical; null for none
};

TEST(ScaledBlend, DrawsWhatQtDrawsWithinRounding) {
    testing::ensureApplication();
    const Case cases[] = {
        {"grown-in", 1, 0.93, {10.3, 7.6}, 1, QImage::Format_ARGB32_Premultiplied, {}},
        {"ratio 2", 2, 0.955, {12.25, 9.5}, 1, QImage::Format_ARGB32_Premultiplied, {}},
        {"faded", 2, 0.91, {5, 5}, 0.4, QImage::Format_ARGB32_Premultiplied, {}},
        {"opaque window", 1, 0.97, {20.7, 3.1}, 0.8, QImage::Format_RGB32, {}},
        {"clipped", 2, 0.92, {8, 8}, 1, QImage::Format_ARGB32_Premultiplied, {30, 20, 41, 27}},
        {"grown past", 1, 1.04, {0.5, 0.5}, 1, QImage::Format_ARGB32_Premultiplied, {}},
        // Eight pixels then sample more than sixteen apart: filtered one at a time.
        {"shrunk by more than half",
         2,
         0.45,
         {3.2, 40.6},
         0.7,
         QImage::Format_ARGB32_Premultiplied,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = source(c.ratio);
        auto paint = [&](QImage& target, bool ours) {
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            if (!c.clip.isNull()) p.setClipRect(c.clip);
            p.translate(70, 60);
            p.scale(c.scale, c.scale);
            p.translate(-70, -60);
            p.setOpacity(c.opacity);
            if (ours) {
                EXPECT_TRUE(blendScaled(p, c.at, image));
            } else {
                p.drawImage(c.at, image);
            }
        };
        QImage ours = backdrop(c.format, c.ratio);
        QImage qts = ours.copy();
        paint(ours, true);
        paint(qts, false);
        const Difference d = compare(ours, qts);
        // Qt filters with coarser weights than 256ths; a pixel's shift or a double blend
        // would differ by far more.
        EXPECT_LE(d.most, 12);
        EXPECT_LT(d.mean, 0.3);
        EXPECT_GT(compare(ours, backdrop(c.format, c.ratio)).mean, 0.3) << "nothing drawn";
    }
}

TEST(ScaledBlend, WithRowsDrawsOnlyTheirColumns) {
    testing::ensureApplication();
    const QImage image = source(1);
    // Rows that say every row is clear: nothing lands.
    const PaintedRows none(std::size_t(image.height()), {image.width(), -1});
    QImage target = backdrop(QImage::Format_ARGB32_Premultiplied, 1);
    {
        QPainter p(&target);
        p.scale(0.95, 0.95);
        EXPECT_TRUE(blendScaled(p, {3, 3}, image, &none));
    }
    EXPECT_EQ(compare(target, backdrop(QImage::Format_ARGB32_Premultiplied, 1)).most, 0);
}

TEST(ScaledBlend, LeavesToQtWhatItCannotDraw) {
    testing::ensureApplication();
    const QImage image = source(1);
    QImage target = backdrop(QImage::Format_ARGB32_Premultiplied, 1);
    const QImage before = target.copy();
    auto refused = [&](auto setUp) {
        QPainter p(&target);
        setUp(p);
        return !blendScaled(p, {3, 3}, image);
    };
    EXPECT_TRUE(refused([](QPainter& p) { p.rotate(10); }));
    EXPECT_TRUE(refused([](QPainter& p) { p.scale(0.9, 0.8); }));
    EXPECT_TRUE(refused([](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }));
    EXPECT_TRUE(refused([](QPainter& p) {
        QPainterPath round;
        round.addEllipse(10, 10, 50, 40);
        p.setClipPath(round);
    }));
    EXPECT_EQ(target, before);
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    QPainter p(&target);
    EXPECT_FALSE(blendScaled(p, {3, 3}, straight));
}

// A widget that draws the image scaled, through blendScaled or through Qt.
class Canvas : public QWidget {
public:
    Canvas(QWidget* parent, QImage image, bool ours)
        : QWidget(parent), image_(std::move(image)), ours_(ours) {
        resize(110, 90);
    }
    bool drewOurs = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(55, 45);
        p.scale(0.94, 0.94);
        p.translate(-55, -45);
        if (ours_)
            drewOurs = blendScaled(p, {6.5, 9}, image_);
        else
            p.drawImage(QPointF(6.5, 9), image_);
    }

private:
    QImage image_;
    bool ours_;
};

TEST(ScaledBlend, InAChildWidgetLandsWhereItsPainterSaysAndOnlyInTheRepaintedArea) {
    testing::ensureApplication();
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        auto render = [&](bool ours) {
            QWidget parent;
            parent.resize(140, 120);
            Canvas canvas(&parent, source(ratio), ours);
            canvas.move(17, 11);
            QImage target = backdrop(QImage::Format_ARGB32_Premultiplied, ratio);
            // Two apart areas of the parent: the child paints where they meet it only.
            parent.render(&target, {}, QRegion(20, 15, 40, 30) | QRegion(70, 50, 50, 40),
                          QWidget::DrawChildren);
            if (ours) {
                EXPECT_TRUE(canvas.drewOurs);
            }
            return target;
        };
        const QImage ours = render(true);
        const QImage qts = render(false);
        const Difference d = compare(ours, qts);
        EXPECT_LE(d.most, 12);
        EXPECT_LT(d.mean, 0.3);
    }
}

} // namespace
} // namespace vantory
