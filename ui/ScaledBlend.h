#pragma once

// Bilinear scaling of a premultiplied image, blended straight into the image a raster painter
// paints on. The wheel's growth frames scale the whole stage on every frame; Qt samples a scaled
// image pixel by pixel through its general transform path, where a separable pass (two source
// rows mixed down once, then filtered across and blended in one step) does the same in about
// two thirds of the time.

#include <QPointF>

#include <utility>
#include <vector>

class QImage;
class QPainter;

namespace vantory {

// Per row of an image, the first and last column it paints (first > last where none).
using PaintedRows = std::vector<std::pair<int, int>>;

// Draws image (Format_ARGB32_Premultiplied) with its top-left corner at the point at, through
// the painter's transform, filtered bilinearly and blended source-over at the painter's
// opacity, within the painter's clip. Pixels outside the image count as clear; with rows, the
// columns beyond each row's painted span are taken to be clear.
//
// Returns false and draws nothing where it cannot draw this way: a painter that is not Qt's
// raster engine on an image of 32-bit pixels it may write, a transform other than a uniform
// scale and shift, a composition mode other than source-over, another image format. The caller
// then draws through Qt.
bool blendScaled(QPainter& painter, QPointF at, const QImage& image,
                 const PaintedRows* rows = nullptr);

} // namespace vantory
