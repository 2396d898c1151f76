#pragma once

// Capturing a region of the screen that the user selects. It does not block: captureRegion
// returns at once and done runs later on the main queue, once.

#include "core/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantory {

struct CapturedImage {
    // PNG bytes.
    std::shared_ptr<const std::vector<std::uint8_t>> png;
    // In points: the pixels divided by the screen's device pixel ratio.
    Size size;
};

class RegionCapture {
public:
    virtual ~RegionCapture() = default;
    // Lets the user draw the region; done receives nullopt when the user cancelled or the
    // capture failed.
    virtual void captureRegion(std::function<void(std::optional<CapturedImage>)> done) = 0;
};

} // namespace vantory
