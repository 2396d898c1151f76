#include "app/Observation.h"

#include <algorithm>

namespace vantory {

namespace {
thread_local ObservationTracking* current = nullptr;
}

ObservationTracking::ObservationTracking() : outer_(current) {
    current = this;
}

ObservationTracking::~ObservationTracking() {
    current = outer_;
}

bool ObservationTracking::didRead(const void* object, int property) const {
    return std::find(reads_.begin(), reads_.end(), Read{object, property}) != reads_.end();
}

void ObservationTracking::recordRead(const void* object, int property) {
    // Nested trackings all see the read: an outer view depends on what its parts read.
    for (auto* t = current; t; t = t->outer_)
        if (!t->didRead(object, property)) t->reads_.push_back({object, property});
}

} // namespace vantory
