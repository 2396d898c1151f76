#pragma once

// Re-encoding one image file as a JPEG. Call it off the main thread.

#include <filesystem>

namespace vantory {

class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    // Decodes the first frame of source, turned upright as its orientation tag says, and writes
    // it to destination (a new file) as a JPEG of that quality (0–100) without metadata;
    // transparent pixels come out white. false, with nothing left at destination, on failure.
    virtual bool writeJpeg(const std::filesystem::path& source,
                           const std::filesystem::path& destination, int quality) = 0;
};

} // namespace vantory
