#pragma once

// The clipboard through Qt: on X11 the program owns the CLIPBOARD selection and hands the image
// to whoever pastes, as long as it runs.

#include "port/Pasteboard.h"

namespace vantory {

class QtPasteboard final : public Pasteboard {
public:
    void setImage(std::shared_ptr<const std::vector<std::uint8_t>> png) override;
};

} // namespace vantory
