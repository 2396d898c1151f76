#pragma once

// One QApplication for the kit's view tests, renders saved as PNGs beside the test program
// (renders/<name>.png) and pixel probes in points.

#include "ui/KitUnits.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace vantory::kittest {

class KitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "kit_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

inline QString renderPath(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(QStringLiteral("renders"));
    return dir.filePath(QStringLiteral("renders/") + name + QStringLiteral(".png"));
}

// Draws `paint` on a transparent image of `size` points and saves it.
inline QImage render(const QString& name, QSizeF size, const std::function<void(QPainter&)>& paint,
                     double ratio = 1) {
    QImage image = kitImage(size, ratio);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
    }
    EXPECT_TRUE(image.save(renderPath(name))) << name.toStdString();
    return image;
}

// The colour at a point given in points (of the image's device pixel ratio).
inline QColor probe(const QImage& image, double x, double y) {
    double r = image.devicePixelRatio();
    return image.pixelColor(int(x * r), int(y * r));
}

// Colours equal in 8-bit channels, within `tolerance` per channel (alpha included).
inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected,
                                       int tolerance = 2) {
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(actual.red(), expected.red()) <= tolerance &&
        d(actual.green(), expected.green()) <= tolerance &&
        d(actual.blue(), expected.blue()) <= tolerance &&
        d(actual.alpha(), expected.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.name(QColor::HexArgb).toStdString() << " is not near "
           << expected.name(QColor::HexArgb).toStdString();
}

// The bounding box, in device pixels, of the pixels with more alpha than `minAlpha`.
inline QRect opaqueBounds(const QImage& image, int minAlpha = 0) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > minAlpha) box |= QRect(x, y, 1, 1);
    return box;
}

// A backdrop of vertical stripes, to see what glass does to what lies behind it.
inline QImage stripes(QSizeF size, double ratio = 1, double stripe = 12) {
    QImage image = kitImage(size, ratio);
    QPainter p(&image);
    const QColor colours[] = {QColor(240, 240, 240), QColor(230, 60, 60), QColor(40, 120, 230),
                              QColor(20, 20, 20)};
    int i = 0;
    for (double x = 0; x < size.width(); x += stripe, ++i)
        p.fillRect(QRectF(x, 0, stripe, size.height()), colours[i % 4]);
    return image;
}

} // namespace vantory::kittest
