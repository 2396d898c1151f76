#pragma once

// Read tracking for observable state: while an ObservationTracking is alive on this thread, every
// getter of an observable object records which property it read, so that a view can redraw only
// when one of those properties announces a change.

#include <vector>

namespace vantory {

class ObservationTracking {
public:
    struct Read {
        const void* object;
        int property;
        friend bool operator==(const Read&, const Read&) = default;
    };

    ObservationTracking();
    ~ObservationTracking();
    ObservationTracking(const ObservationTracking&) = delete;
    ObservationTracking& operator=(const ObservationTracking&) = delete;

    // Each property once, in the order of the first read.
    const std::vector<Read>& reads() const { return reads_; }
    bool didRead(const void* object, int property) const;

    // Called by getters; costs one thread-local load when nothing tracks.
    static void recordRead(const void* object, int property);

private:
    ObservationTracking* outer_;
    std::vector<Read> reads_;
};

} // namespace vantory
