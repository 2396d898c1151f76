/*
 * Breaks text into at most a given number of lines that fit a width, then paints such lines one
 * under the other. A caller measures with elidedLines and hands the result to drawLines, which
 * neither wraps nor shortens. Empty text, no width or no permitted line gives an empty list, which
 * draws nothing.
 */
#include "ui/ElidedLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace vantory {

QStringList elidedLines(const QString& text, const QFont& font, const QPaintDevice* device,
                        double width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || maxLines < 1 || width <= 0) return lines;
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With maxLines 2, a valid third line only proves that text is left over. Leaving before
        // lastStart moves keeps it at the second line's start, where the cut text begins.
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (more) {
        // The last line takes the rest of the text, cut with an ellipsis.
        const QFontMetricsF metrics(font, const_cast<QPaintDevice*>(device));
        lines.back() = metrics.elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
    }
    return lines;
}

void drawLines(QPainter& painter, const QStringList& lines, const QRectF& box,
               Qt::Alignment align) {
    // Spacing comes from the painter's current font, so set the font the lines were measured with
    // first.
    const QFontMetricsF metrics(painter.font(), painter.device());
    double y = box.top();
    for (const auto& line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()), align | Qt::AlignTop,
                         line);
        y += metrics.lineSpacing();
    }
}

} // namespace vantory
