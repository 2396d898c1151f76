#pragma once

// Text wrapped into a few lines of a width: words wrap where they can, a word longer than the
// width breaks anywhere, and text beyond the last line ends it with an ellipsis.

#include <QFont>
#include <QStringList>

class QPainter;
class QPaintDevice;
class QRectF;

namespace vantory {

QStringList elidedLines(const QString& text, const QFont& font, const QPaintDevice* device,
                        double width, int maxLines);

// Draws the lines from the box's top, one under the other, each aligned in the box as `align`
// says horizontally (Qt::AlignLeft or Qt::AlignHCenter).
void drawLines(QPainter& painter, const QStringList& lines, const QRectF& box, Qt::Alignment align);

} // namespace vantory
