#pragma once

// Symbols by the names the program stores and shows ("bolt.fill", "terminal.fill", ...), drawn
// from the Material Icons font through one table. Names come from user data too, so any name is
// accepted: one the table does not know draws a neutral dot.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <string_view>
#include <vector>

class QPainter;
class QPaintDevice;

namespace vantory {

// The font character standing in for the symbol, and whether the table knows the name.
QChar symbolGlyph(std::string_view symbolName);
bool isKnownSymbol(std::string_view symbolName);
// Every name of the table, in its order (for tests and pickers).
std::vector<std::string_view> knownSymbolNames();

// The symbol font at `points` for the device (a glyph fills about one em square).
QFont symbolFont(double points, const QPaintDevice* device = nullptr);

// Draws the symbol centred in `box`, `points` high, in one colour.
void drawSymbol(QPainter& painter, std::string_view symbolName, const QRectF& box, double points,
                const QColor& color);

} // namespace vantory
