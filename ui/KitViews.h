#pragma once

// The kit's small painted views: keycaps and index badges of the wheel, the mini layout preview,
// the settings window's keycaps, shortcut keys, layout glyph and backgrounds. Each is a value
// with the Part's fields, a size it takes for its content and a paint() at a given place.

#include "core/Color.h"
#include "core/WorkspaceModel.h"
#include "ui/GlassStyle.h"

#include <QImage>
#include <QSizeF>
#include <QString>

class QEvent;
class QWidget;

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace vantory {

// A key name as a small glass cap (the wheel's hub and cue pill).
struct KeycapLabel {
    QString text;
    double fontSize = 11;
    QSizeF size(const QPaintDevice* device = nullptr) const;
    void paint(QPainter& painter, QPointF topLeft) const;
};

// A slice's quick-fire number in a 19-point square.
struct WheelIndexBadge {
    int number = 0;
    bool emphasized = false;
    static constexpr double side = 19;
    void paint(QPainter& painter, QPointF topLeft) const;
};

// Where the preview finds the icon of an application by identifier.
using AppIconSource = std::function<QImage(const std::string& bundleID)>;

struct MiniLayoutPreview {
    const WorkspaceGroup* group = nullptr;
    QSizeF size;
    bool emphasized = false;
    bool showPercentages = false;
    void paint(QPainter& painter, QPointF topLeft, const AppIconSource& icons) const;
};

// One key of the keyboard as a raised dark cap.
struct StudioKeycap {
    QString text;
    double fontSize = 11;
    QSizeF size(const QPaintDevice* device = nullptr) const;
    void paint(QPainter& painter, QPointF topLeft) const;
};

// A shortcut as a row of caps 5 points apart, or one wide cap for a phrase.
struct StudioShortcutKeys {
    QString glyph;
    double fontSize = 11;
    std::vector<StudioKeycap> caps() const;
    QSizeF size(const QPaintDevice* device = nullptr) const;
    void paint(QPainter& painter, QPointF topLeft) const;
};

// A tiny picture of a window layout.
struct StudioLayoutGlyph {
    std::vector<NormalizedRect> rects;
    QSizeF size{16, 11};
    bool emphasized = false;
    bool monochrome = false;
    void paint(QPainter& painter, QPointF topLeft) const;
};

// The settings window's surfaces.
void paintStudioCanvasBackground(QPainter& painter, const QRectF& rect);
void paintStudioPanelBackground(QPainter& painter, const QRectF& rect, double cornerRadius,
                                std::optional<Rgba> tint);
// One point high, starting `leading` points in.
void paintStudioRowDivider(QPainter& painter, const QRectF& row, double leading);

// For a view whose help texts depend on the point: shows the text tipAt gives for a tool-tip
// event (hides the tip where it gives none) and says whether the event was one.
bool showPointToolTip(QWidget* view, QEvent* event, const std::function<QString(QPointF)>& tipAt);

} // namespace vantory
