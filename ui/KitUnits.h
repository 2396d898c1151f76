#pragma once

// How the kit's sizes reach the screen, decided once:
// - A point (every size in the kit) is one logical pixel of Qt. Qt's device pixel ratio turns
//   logical pixels into device pixels, so a HiDPI screen draws the same layout sharper.
// - Fonts are given in points too and reach Qt through kitFont(), which sizes them for the
//   logical resolution of the device they are drawn on, so text keeps to the same scale as the
//   shapes (an offscreen image and a screen alike).
// - The desktop (port/Screens.h, port/FloatingPanel.h) speaks device pixels in its bottom-left
//   space; deviceToLogical()/logicalToDevice() are the one conversion between it and Qt, and
//   deviceRatioAt() tells the desktop's screens Qt's ratio (Xft.dpi, QT_SCALE_FACTOR,
//   QT_SCREEN_SCALE_FACTORS), so points mean the same on both sides.

#include "core/Geometry.h"

#include <QFont>
#include <QImage>
#include <QRectF>

#include <string>
#include <vector>

class QPaintDevice;

namespace vantory {

// The UI font (tabular digits by default, so the monospaced digits need no feature) and the
// symbol font.
inline constexpr const char* kitFontFamily = "Open Sans";
inline constexpr const char* symbolFontFamily = "Material Icons";

// A font of `points` points for the device it will be drawn on (null: a 96-dpi device).
QFont deviceFont(const char* family, double points, const QPaintDevice* device);
QFont kitFont(double points, QFont::Weight weight, const QPaintDevice* device = nullptr);

// A transparent image of `size` points drawn at `devicePixelRatio`.
QImage kitImage(QSizeF size, double devicePixelRatio = 1);

// Desktop device pixels (bottom-left space) <-> Qt logical pixels (top-left global space) for
// the screens Qt knows. Without screens the two differ only by the flip.
QRectF deviceToLogical(const Rect& bottomLeftDevice);
Rect logicalToDevice(const QRectF& logical);
// Qt's device pixel ratio on the screen holding the centre of a device rectangle (bottom-left
// space); the primary screen's for one outside every screen; 1 without screens.
double deviceRatioAt(const Rect& bottomLeftDevice);

} // namespace vantory
