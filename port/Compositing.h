#pragma once

// Whether the desktop composites translucent windows over what lies below them. Without it a
// translucent window shows black where it should be see-through.

namespace vantory {

class Compositing {
public:
    virtual ~Compositing() = default;
    virtual bool isAvailable() = 0;
};

} // namespace vantory
