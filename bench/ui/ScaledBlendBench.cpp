// One growth frame's scaling of the wheel's stage at ratio 2 (a 1016-pixel square, mostly a
// disc), side by side with Qt's smooth drawImage of the same image through the same transform,
// as the wheel drew it before (in bands of 64 rows, each clipped to its rows).
//
// Run: build with -DVANTORY_BENCH=ON, then `bench_ScaledBlendBench`.

#include "ui/ScaledBlend.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace vantory {
namespace {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// A disc of translucent glass with a ring of opaque tiles, clear in its corners.
QImage stage() {
    QImage image(1016, 1016, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(254, 254), 250);
    g.setColorAt(0, QColor(20, 24, 30, 220));
    g.setColorAt(1, QColor(40, 60, 90, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(254, 254), 250, 250);
    p.setBrush(QColor(230, 120, 40));
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(254, 254);
        p.rotate(45 * i);
        p.drawRoundedRect(QRectF(-30, -200, 60, 60), 12, 12);
        p.restore();
    }
    return image;
}

// The panel's backing store at ratio 2, not clear where the stage lands.
QImage canvas() {
    QImage image(1120, 1220, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0, 0, 0, 80));
    return image;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(280, 279);
    p.scale(0.955, 0.955);
    p.translate(-280, -279);
}

void BM_QtSmoothDrawImage(benchmark::State& state) {
    ensureApplication();
    const QImage source = stage();
    QImage target = canvas();
    for (auto _ : state) {
        QPainter p(&target);
        prepare(p);
        for (int y = 0; y < source.height(); y += 64) {
            const int h = std::min(64, source.height() - y);
            const int top = std::max(0, y - 1), bottom = std::min(source.height(), y + h + 1);
            p.save();
            p.setClipRect(QRectF(26, 25 + y / 2.0, 508, h / 2.0), Qt::IntersectClip);
            p.drawImage(QRectF(26, 25 + top / 2.0, 508, (bottom - top) / 2.0), source,
                        QRectF(0, top, source.width(), bottom - top));
            p.restore();
        }
    }
}
BENCHMARK(BM_QtSmoothDrawImage)->Unit(benchmark::kMillisecond);

void BM_BlendScaled(benchmark::State& state) {
    ensureApplication();
    const QImage source = stage();
    QImage target = canvas();
    for (auto _ : state) {
        QPainter p(&target);
        prepare(p);
        blendScaled(p, {26, 25}, source);
    }
}
BENCHMARK(BM_BlendScaled)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantory
