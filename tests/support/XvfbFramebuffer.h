#pragma once

// What a screen really shows: Xvfb's screen as its framebuffer file holds it (`Xvfb -fbdir`;
// XWD: a big-endian header, a colour map, then the pixels), read a pixel at a time while the
// server draws. xwd of a 32-bit window shows its raw pixels instead, not what is on the screen.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace vantory::testing {

class XvfbFramebuffer {
public:
    explicit XvfbFramebuffer(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDONLY)) {
        std::array<std::uint32_t, 25> header{};
        if (fd_ < 0 || ::pread(fd_, header.data(), sizeof header, 0) != sizeof header) return;
        for (auto& field : header)
            field = __builtin_bswap32(field);
        width_ = int(header[4]);
        height_ = int(header[5]);
        bytesPerLine_ = header[12];
        const bool ok = header[11] == 32 && header[7] == 0; // 32 bits a pixel, LSB first
        if (ok) offset_ = header[0] + header[19] * 12;
    }
    ~XvfbFramebuffer() {
        if (fd_ >= 0) ::close(fd_);
    }
    XvfbFramebuffer(const XvfbFramebuffer&) = delete;
    XvfbFramebuffer& operator=(const XvfbFramebuffer&) = delete;

    bool valid() const { return offset_ > 0; }
    // 0xRRGGBB of the pixel at a root position; 0 outside the screen.
    std::uint32_t at(int x, int y) const {
        std::uint32_t pixel = 0;
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        const off_t where = off_t(offset_) + off_t(y) * bytesPerLine_ + off_t(x) * 4;
        if (::pread(fd_, &pixel, 4, where) != 4) return 0;
        return pixel & 0xFFFFFF;
    }

    // The sum of the channels' differences between two pixels.
    static int difference(std::uint32_t a, std::uint32_t b) {
        int sum = 0;
        for (int shift : {0, 8, 16})
            sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        return sum;
    }

private:
    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::uint32_t offset_ = 0;
};

} // namespace vantory::testing
