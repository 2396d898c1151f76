#pragma once

// Haptic feedback on the pointing device; desktops without it do nothing.

namespace vantory {

enum class HapticPattern { alignment, levelChange };

class Haptics {
public:
    virtual ~Haptics() = default;
    // Performs the pattern now.
    virtual void perform(HapticPattern pattern) = 0;
};

} // namespace vantory
