#pragma once

// JPEG re-encoding through Qt's image plugins (PNG, JPEG, and WebP and TIFF with
// qt6-image-formats-plugins). Safe on any thread: it uses QImage only, never a widget.

#include "port/ImageCodec.h"

namespace vantory {

class QtImageCodec final : public ImageCodec {
public:
    bool writeJpeg(const std::filesystem::path& source, const std::filesystem::path& destination,
                   int quality) override;
};

} // namespace vantory
