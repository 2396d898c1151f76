#pragma once

// The few kit pieces the wheel's views draw with, named in one place: the wedge outline, the
// keycap, the mini layout preview, application icons and the animation curves.

#include "core/WheelFace.h"
#include "core/WorkspaceModel.h"
#include "ui/WheelPainter.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <string>

class QPainter;

namespace vantory::bridge {

QPainterPath wedgePath(const WheelFace::SectorPose& pose, const WheelFace::SectorStyle& style,
                       QPointF centre);
// A keycap of fontSize centred on centre.
void paintKeycap(QPainter& painter, const std::string& text, double fontSize, QPointF centre);
void paintMiniPreview(QPainter& painter, const WorkspaceGroup& group, const QRectF& rect,
                      const AppIconSource& icons);
QImage appIcon(const std::string& bundleID);

// A spring of the given response and damping fraction, started from 0 toward 1, at t seconds.
double springProgress(double response, double damping, double t);
bool springSettled(double response, double damping, double t);

} // namespace vantory::bridge
