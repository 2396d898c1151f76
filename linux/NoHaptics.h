#pragma once

// Haptic feedback on Linux: pointing devices here have none, so every pattern does nothing.

#include "port/Haptics.h"

namespace vantory {

class NoHaptics final : public Haptics {
public:
    void perform(HapticPattern) override {}
};

} // namespace vantory
