#pragma once

// The Studio's dark look for the plain Qt widgets it opens (the file dialogs): its window
// background, light text, and the accent for selections.

#include <QColor>
#include <QPalette>

namespace vantory {

// The Studio's window background, (0.078, 0.082, 0.092).
inline const QColor studioWindowBackground = QColor::fromRgbF(0.078f, 0.082f, 0.092f);

QPalette studioDarkPalette();

} // namespace vantory
