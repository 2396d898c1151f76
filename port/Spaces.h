#pragma once

// Spaces (virtual desktops). All or nothing: when unavailable, there is no active Space and
// moving does nothing.

#include <cstdint>
#include <vector>

namespace vantory {

using SpaceID = std::uint64_t;

class Spaces {
public:
    virtual ~Spaces() = default;
    virtual bool spacesAvailable() = 0;
    // 0 when there is none (or Spaces are unavailable).
    virtual SpaceID activeSpace() = 0;
    // A request only: whether the windows moved is not reported.
    virtual void moveWindowsToSpace(const std::vector<std::uint32_t>& windowNumbers,
                                    SpaceID space) = 0;
};

} // namespace vantory
