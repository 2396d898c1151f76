/*
 * Checks that elidedLines wraps a text into at most the given number of lines, keeps them within
 * the width, and ends the last one in an ellipsis only when text was cut.
 */
#include "ui/ElidedLines.h"

#include "tests/ui/UiTestSupport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantory {
namespace {

TEST(ElidedLines, WrapBreakLongWordsAndEndInAnEllipsis) {
    testing::ensureApplication();
    QImage canvas(10, 10, QImage::Format_ARGB32);
    QFont font;
    font.setPixelSize(13);
    const QFontMetricsF m(font, &canvas);
    // Measured in the font in use, not fixed in pixels, so "Deep Work" fits on one line and "Deep
    // Work Focus" needs two.
    const double width = m.horizontalAdvance(QStringLiteral("Deep Work ")) + 2;
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* text;
        int maxLines;
        int lines;
        bool elided;
    };
    const Case cases[] = {
        {"", 2, 0, false},
        {"Deep", 2, 1, false},
        {"Deep Work", 2, 1, false},
        {"Deep Work Focus", 2, 2, false},
        {"Deep Work Focus Sessions Every Morning", 2, 2, true},
        {"Supercalifragilisticexpialidocious-workspace", 2, 2, true}, // one long word
        {"Deep Work Focus", 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto lines = elidedLines(QString::fromUtf8(c.text), font, &canvas, width, c.maxLines);
        ASSERT_EQ(lines.size(), c.lines);
        for (const auto& line : lines)
            EXPECT_LE(m.horizontalAdvance(line), width + 0.5) << line.toStdString();
        // An empty text gives no lines, so isEmpty is asked before back.
        EXPECT_EQ(!lines.isEmpty() && lines.back().endsWith(ellipsis), c.elided);
        if (!c.elided) {
            // Uncut lines joined by single spaces must give back the whole text.
            EXPECT_EQ(lines.join(' '), QString::fromUtf8(c.text));
        }
    }
}

} // namespace
} // namespace vantory
