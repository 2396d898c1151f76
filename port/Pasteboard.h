#pragma once

// The clipboard other applications paste from.

#include <cstdint>
#include <memory>
#include <vector>

namespace vantory {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces what the clipboard holds by one image (PNG bytes). What is put there stays
    // available while the program runs.
    virtual void setImage(std::shared_ptr<const std::vector<std::uint8_t>> png) = 0;
};

} // namespace vantory
