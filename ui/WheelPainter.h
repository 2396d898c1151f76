#pragma once

// Paints the wheel's canvas, the desktop ghost and the result toast from plain values, so the
// widgets, the offscreen renders and the benchmarks all draw through the same code.

#include "app/StoreValues.h"
#include "core/Geometry.h"
#include "core/WheelVocabulary.h"
#include "core/WorkspaceModel.h"
#include "ui/KitViews.h"
#include "ui/ScaledBlend.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace vantory {

// One frame of the wheel: the state the store gives, plus the animated amounts.
struct WheelScene {
    Size canvas{560, 610};
    WheelVisualStyle style = WheelVisualStyle::tacticalHUD;
    WheelRing ring = WheelRing::workspaces;
    TriggerMode mode = TriggerMode::optionTab;
    std::vector<WheelSliceModel> slices;
    // The hovered index when it names a slice.
    std::optional<int> hovered;
    // Per slice, animated: the push outwards in points and the opacity.
    std::vector<double> push;
    std::vector<double> opacity;
    // 0 is the hidden pose (stage at 0.91 and clear), 1 fully shown.
    double presented = 1;
    // The content of a newly shown ring fades in from 0 to 1.
    double ringFade = 1;
    // The window's own opacity shows the fade in of presented (a compositor applies it): the
    // canvas is painted as if fully shown, only grown by presented.
    bool windowFades = false;
    // The canvas is clear wherever this frame paints (a translucent window's fresh frame): its
    // first layer is copied in, not blended.
    bool clearBelow = false;
    // With clearBelow, the canvas still holds the frame before (a window keeping its own
    // pixels): the first layer is copied in and the rest of the painted area cleared, rather
    // than the whole area cleared first and then mostly copied over.
    bool clearsRest = false;
    std::optional<double> aimAngle;
    double aimDistance = 0;
    int dropCount = 0;

    // The settled frame for these values: pushes and opacities at their targets.
    void settle();
};

// Paints the whole canvas with its top left at the painter's origin. Icons come from `icons`;
// an identifier it has no image for draws the generic application icon.
void paintWheel(QPainter& painter, const WheelScene& scene, const AppIconSource& icons = {});

// The parts of the canvas, in whole points, that paint differently in after than in before: all
// of it when more than the sectors' pushes and opacities, the hovered slice or the aim changed
// (or, where the window fades, than the stage's growth); else a rectangle about each part that
// moved.
QRegion wheelChangedRegion(const WheelScene& before, const WheelScene& after);

// Lets go of the wheel's cached layers; they are painted again when next shown.
void releaseWheelLayers();
// Lets go of the cached layers the wheel's entrance does not show (hovered slices, the aim, the
// desktop preview's chips): those an open paints before anything is hovered stay.
void trimWheelLayers();

// The wheel's layers painted ahead of its first showing.
struct PreparedWheelLayers;
// Paints the layers the scenes show at ratio into caches of their own: safe on a thread other
// than the main one, which it shares no cache with. icons is called on the calling thread.
// Where the cache cannot hold them all, the later scenes' layers are kept.
std::shared_ptr<PreparedWheelLayers> prepareWheelLayers(const std::vector<WheelScene>& scenes,
                                                        double ratio,
                                                        const AppIconSource& icons = {});
// On the main thread: the wheel's caches take the prepared layers they lack.
void adoptWheelLayers(std::shared_ptr<PreparedWheelLayers> prepared);
// Paints as paintWheel does, through the prepared layers (adding those it lacks): safe on the
// thread that prepared them, until they are adopted.
void paintWheelPrepared(QPainter& painter, const WheelScene& scene, PreparedWheelLayers& prepared,
                        const AppIconSource& icons = {});
// Paints as paintWheel does, through caches of its own that go when it returns: safe on a
// thread other than the main one (an outline found ahead of a showing).
void paintWheelApart(QPainter& painter, const WheelScene& scene, const AppIconSource& icons = {});

// Per row of an image, the columns it paints.
PaintedRows paintedRows(const QImage& image);

// Draws an image at a point. Where the painter only shifts at the image's own ratio, the image
// lands on whole device pixels, copied as it is (no filtering, no conversion); with rows, only
// the painted columns of each band of rows are drawn. Turned or scaled, it is filled a band of
// device rows at a time.
void blitImage(QPainter& painter, QPointF at, const QImage& image,
               const PaintedRows* rows = nullptr);

// Paints the ghost of group over an area of screen size (origin at the painter's origin); with
// only, just the panes that reach into it.
void paintGhost(QPainter& painter, const WorkspaceGroup& group, Size screen,
                const AppIconSource& icons = {}, const QRegion* only = nullptr);

// The toast's capsule within its 560 × 96 panel.
QRectF toastCapsule(const ActionToastPayload& payload, const QPaintDevice* device);
void paintToast(QPainter& painter, const ActionToastPayload& payload);

} // namespace vantory
