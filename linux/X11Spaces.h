#pragma once

// Spaces are EWMH desktops. A Space id is the desktop index plus one, so that 0 stays "none".

#include "linux/X11Context.h"
#include "port/Spaces.h"

namespace vantory {

class X11Spaces final : public Spaces {
public:
    explicit X11Spaces(X11Context& context) : ctx_(context) {}
    bool spacesAvailable() override;
    SpaceID activeSpace() override;
    void moveWindowsToSpace(const std::vector<std::uint32_t>& windowNumbers,
                            SpaceID space) override;

private:
    X11Context& ctx_;
};

} // namespace vantory
