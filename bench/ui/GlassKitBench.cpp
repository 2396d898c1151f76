// The wheel repaints its whole face on every animation frame while it is open: the glass behind
// it and the ring of wedges, at 560 x 610 points. A frame at 60 Hz lasts 16.7 ms; the face
// should take well under 4 ms so the rest of the frame stays free.

#include "ui/CrystalGlassSurface.h"
#include "ui/KitPaths.h"
#include "ui/KitUnits.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <numbers>

using namespace vantory;

namespace {

void ensureApp() {
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

const QSizeF wheelSize(560, 610);

void paintRing(QPainter& p, int slices) {
    const double pi = std::numbers::pi, span = 2 * pi / slices;
    const QRectF box(QPointF(), wheelSize);
    for (int i = 0; i < slices; ++i) {
        double a = -pi / 2 - span / 2 + i * span;
        QPainterPath path = wedgePath({a, a + span, 90, 216, 14, 3}, box);
        p.fillPath(path, qcolor(i == 0 ? GlassTokens::accentBlue.withOpacity(0.55) : white(0.1)));
        p.strokePath(path, QPen(qcolor(white(0.18)), 0.75));
    }
}

void paintFace(QPainter& p, const QImage* backdrop) {
    CrystalGlassSurface{GlassShape::ellipseIn(QRectF(64, 89, 432, 432)), false, 0.72}.paint(
        p, backdrop);
    paintRing(p, 6);
}

void BM_GlassSurface(benchmark::State& state) {
    ensureApp();
    const double ratio = double(state.range(0));
    QImage image = kitImage(wheelSize, ratio);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        CrystalGlassSurface{GlassShape::ellipseIn(QRectF(64, 89, 432, 432)), false, 0.72}.paint(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GlassSurface)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WedgeRing(benchmark::State& state) {
    ensureApp();
    QImage image = kitImage(wheelSize, 1);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintRing(p, int(state.range(0)));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_WedgeRing)->Arg(1)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);

// The whole face: glass and a six-slice ring; with a backdrop image the glass blurs it.
void BM_WheelFace(benchmark::State& state) {
    ensureApp();
    const double ratio = double(state.range(0));
    const bool withBackdrop = state.range(1) != 0;
    QImage backdrop = kitImage(wheelSize, ratio);
    backdrop.fill(QColor(90, 120, 160));
    QImage image = kitImage(wheelSize, ratio);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintFace(p, withBackdrop ? &backdrop : nullptr);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_WheelFace)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
