#pragma once

// Whether the desktop composites translucent windows over what lies below them. Without it a
// translucent window shows black where it should be see-through. A compositing manager may start
// or quit while the program runs; observers hear of each change as it happens.

#include "port/Subscription.h"

#include <functional>

namespace vantory {

class Compositing {
public:
    virtual ~Compositing() = default;
    virtual bool isAvailable() = 0;
    // `changed` runs on the main thread each time a compositing manager starts or quits.
    virtual Subscription observeAvailability(std::function<void()> changed) = 0;
};

} // namespace vantory
