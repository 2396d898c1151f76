/*
 * Tests the symbol glyphs and the kit's text metrics, mostly by drawing into offscreen images and
 * comparing pixels. Two tests draw the same eight names: one looks for ink in each cell, the other
 * renders them with the installed font, loads the bundled fonts and demands equal images. That
 * comparison depends on order, because loading changes the font database of the whole process. The
 * last test reads metrics only and draws nothing.
 */
#include "KitTestSupport.h"

#include "ui/KitFonts.h"
#include "ui/Symbols.h"

#include <QFontDatabase>

#include <QFontMetricsF>

using namespace vantory;
using namespace vantory::kittest;

TEST(Symbols, EveryKnownNameHasAGlyphAndUnknownNamesAFallback) {
    QFontMetricsF metrics(symbolFont(24));
    // QFontInfo reports the family Qt really matched, so a machine without the symbol font stops
    // here instead of checking a substitute's glyphs.
    ASSERT_EQ(QFontInfo(symbolFont(24)).family(), QString::fromLatin1(symbolFontFamily));
    for (auto name : knownSymbolNames()) {
        EXPECT_TRUE(isKnownSymbol(name));
        EXPECT_TRUE(metrics.inFont(symbolGlyph(name))) << name;
    }
    EXPECT_FALSE(isKnownSymbol("no.such.symbol"));
    EXPECT_FALSE(isKnownSymbol(""));
    EXPECT_EQ(symbolGlyph("no.such.symbol"), symbolGlyph(""));
    EXPECT_TRUE(metrics.inFont(symbolGlyph("no.such.symbol")));

    const char* shown[] = {"bolt.fill", "square.grid.2x2", "terminal.fill", "pin.fill",
                           "light.max", "cpu.fill",        "scope",         "no.such.symbol"};
    QImage image = render(
        QStringLiteral("symbols@2x"), {8 * 32.0, 32},
        [&](QPainter& p) {
            p.fillRect(QRectF(0, 0, 256, 32), QColor(28, 30, 34));
            for (int i = 0; i < 8; ++i)
                drawSymbol(p, shown[i], QRectF(i * 32.0, 0, 32, 32), 22, Qt::white);
        },
        2);
    // Each symbol leaves ink in its own box.
    for (int i = 0; i < 8; ++i) {
        // Pixels, not points: at ratio 2 a 32-point cell is 64 pixels wide, so symbol 3 covers x
        // 192 to 255. QRect's right and bottom are inclusive, hence the <= below.
        QRect box(i * 64, 0, 64, 64);
        // The background's grey is about 30 and white's is 255, so one pixel above 128 proves the
        // symbol was drawn.
        bool ink = false;
        for (int y = box.top(); y <= box.bottom() && !ink; ++y)
            for (int x = box.left(); x <= box.right() && !ink; ++x)
                ink = qGray(image.pixel(x, y)) > 128;
        EXPECT_TRUE(ink) << shown[i];
    }
}

// The program registers the symbol font it carries at its start: what it draws then must be what
// the installed font draws, at every size and ratio.
TEST(Symbols, TheBundledSymbolFontDrawsAsTheInstalledOne) {
    const char* shown[] = {"bolt.fill", "square.grid.2x2", "terminal.fill", "pin.fill",
                           "light.max", "cpu.fill",        "scope",         "no.such.symbol"};
    const auto draw = [&](const QString& name, double ratio) {
        return render(
            name, {8 * 32.0, 48},
            [&](QPainter& p) {
                p.fillRect(QRectF(0, 0, 256, 48), QColor(28, 30, 34));
                for (int i = 0; i < 8; ++i) {
                    drawSymbol(p, shown[i], QRectF(i * 32.0, 0, 32, 32), 22, Qt::white);
                    drawSymbol(p, shown[i], QRectF(i * 32.0, 32, 16, 16), 11, Qt::white);
                }
            },
            ratio);
    };
    const double ratios[] = {1, 2};
    // Both ratios must be rendered before loadBundledFonts runs, or the bundled font would be
    // compared with itself.
    std::vector<QImage> installed;
    for (double ratio : ratios)
        installed.push_back(draw(QStringLiteral("symbols-installed@%1x").arg(ratio), ratio));
    ASSERT_TRUE(loadBundledFonts());
    EXPECT_EQ(QFontInfo(symbolFont(24)).family(), QString::fromLatin1(symbolFontFamily));
    for (std::size_t i = 0; i < installed.size(); ++i) {
        const QImage bundled =
            draw(QStringLiteral("symbols-bundled@%1x").arg(ratios[i]), ratios[i]);
        // QImage equality has no tolerance: a single differing pixel fails.
        EXPECT_EQ(bundled, installed[i]) << "at ratio " << ratios[i];
    }
    QFontDatabase::removeAllApplicationFonts();
}

TEST(KitUnits, PointsAreLogicalPixelsOnEveryDevice) {
    // Text of 100 points is as tall on a 96-dpi image, a 72-dpi one and at ratio 2 (in points).
    QImage a = kitImage({10, 10}, 1), b = kitImage({10, 10}, 2), c = kitImage({10, 10}, 1);
    // 2835 dots per metre is 72 dpi (2835 x 0.0254 = 72.01).
    c.setDotsPerMeterX(2835);
    c.setDotsPerMeterY(2835);
    double ha = QFontMetricsF(kitFont(100, QFont::Normal, &a), &a).height();
    double hb = QFontMetricsF(kitFont(100, QFont::Normal, &b), &b).height();
    double hc = QFontMetricsF(kitFont(100, QFont::Normal, &c), &c).height();
    EXPECT_NEAR(ha, hb, 1);
    EXPECT_NEAR(ha, hc, 1);
    // An Open Sans line is about 1.36 em.
    EXPECT_NEAR(ha, 136, 3);
    EXPECT_EQ(QFontInfo(kitFont(12, QFont::Normal)).family(), QString::fromLatin1(kitFontFamily));
    // The digits are tabular.
    QFontMetricsF digits(kitFont(11, QFont::DemiBold, &a), &a);
    for (char d = '0'; d <= '9'; ++d)
        EXPECT_DOUBLE_EQ(digits.horizontalAdvance(QChar(d)), digits.horizontalAdvance(QChar('0')));
}
