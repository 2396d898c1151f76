#pragma once

// The window server's list of windows. Fields the desktop may leave out stay optional; each
// consumer skips the entries that lack what it needs.

#include "core/Geometry.h"
#include "port/Pid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

struct WindowInfo {
    std::uint32_t number = 0;
    std::optional<Pid> ownerPID{};
    std::optional<std::string> ownerName{};
    std::optional<std::string> name{};
    // Top-left space, like window frames.
    std::optional<Rect> bounds{};
    // 0 for ordinary application windows; bars, panels and the Dock sit higher.
    int layer = 0;
    std::optional<double> alpha{};
    std::optional<int> backingStoreType{};
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

enum class WindowListScope {
    // Windows on screen now (the active Space, not minimised or hidden), front to back.
    onScreenOnly,
    // Every window, on other Spaces and minimised ones too, front to back.
    allWindows,
};

class WindowList {
public:
    virtual ~WindowList() = default;
    // Desktop elements (the desktop background and its icons) are never listed. nullopt when
    // the list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> copyWindowList(WindowListScope scope) = 0;
};

} // namespace vantory
