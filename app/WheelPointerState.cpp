/*
 * Holds the pointer reading and the ghost's content as observable fields. Getters record each read
 * with ObservationTracking, and setters assign through assignObserved; a field that skipped either
 * path would drop out of the observation.
 */
#include "app/WheelPointerState.h"

#include "app/ObservableProperty.h"
#include "app/Observation.h"

namespace vantory {

namespace {
// The enum value serves as the property number and is unique only within its class: vector and
// group are both 0, so the object pointer is needed to tell them apart.
template <typename P> void read(const QObject* o, P p) {
    ObservationTracking::recordRead(o, static_cast<int>(p));
}
} // namespace

Point WheelPointerState::vector() const {
    read(this, Property::vector);
    return vector_;
}
std::optional<double> WheelPointerState::angle() const {
    read(this, Property::angle);
    return angle_;
}
double WheelPointerState::distance() const {
    read(this, Property::distance);
    return distance_;
}
void WheelPointerState::setVector(Point v) {
    assignObserved(*this, Property::vector, vector_, v);
}
void WheelPointerState::setAngle(std::optional<double> a) {
    assignObserved(*this, Property::angle, angle_, a);
}
void WheelPointerState::setDistance(double d) {
    assignObserved(*this, Property::distance, distance_, d);
}
void WheelPointerState::reset() {
    setVector({0, 0});
    setAngle(std::nullopt);
    setDistance(0);
}

const std::optional<WorkspaceGroup>& GhostPreviewState::group() const {
    read(this, Property::group);
    return group_;
}
Size GhostPreviewState::screenSize() const {
    read(this, Property::screenSize);
    return screenSize_;
}
void GhostPreviewState::setGroup(std::optional<WorkspaceGroup> g) {
    assignObserved(*this, Property::group, group_, std::move(g));
}
void GhostPreviewState::setScreenSize(Size s) {
    assignObserved(*this, Property::screenSize, screenSize_, s);
}

} // namespace vantory
