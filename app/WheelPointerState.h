#pragma once

// The observable companions of the store that the wheel panel controller writes while the wheel is
// open: where the pointer is relative to the wheel, and which workspace the desktop ghost shows.

#include "core/Geometry.h"
#include "core/WorkspaceModel.h"

#include <QObject>
#include <optional>

namespace vantory {

class WheelPointerState : public QObject {
    Q_OBJECT
public:
    enum class Property { vector, angle, distance };

    Point vector() const;
    std::optional<double> angle() const;
    double distance() const;
    void setVector(Point v);
    void setAngle(std::optional<double> a);
    void setDistance(double d);
    // Back to (0, 0), no angle, distance 0; only the fields that change announce.
    void reset();

Q_SIGNALS:
    void willChange(int property);
    void changed(int property);

private:
    Point vector_{};
    std::optional<double> angle_;
    double distance_ = 0;
};

class GhostPreviewState : public QObject {
    Q_OBJECT
public:
    enum class Property { group, screenSize };

    const std::optional<WorkspaceGroup>& group() const;
    Size screenSize() const;
    void setGroup(std::optional<WorkspaceGroup> g);
    void setScreenSize(Size s);

Q_SIGNALS:
    void willChange(int property);
    void changed(int property);

private:
    std::optional<WorkspaceGroup> group_;
    Size screenSize_{};
};

} // namespace vantory
