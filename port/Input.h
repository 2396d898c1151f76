#pragma once

// Input events as the program sees them: monitors of other applications' input (global) and of
// this program's own (local), and synthetic events posted at the system's input level.

#include "core/Geometry.h"
#include "port/Subscription.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vantory {

enum class InputEventType {
    keyDown,
    keyUp,
    flagsChanged,
    leftMouseDown,
    leftMouseUp,
    rightMouseDown,
    rightMouseUp,
    otherMouseDown,
    otherMouseUp,
    mouseMoved,
};

using InputEventMask = std::uint32_t;
constexpr InputEventMask eventMask(InputEventType type) {
    return InputEventMask{1} << static_cast<unsigned>(type);
}

enum class MouseButton { left, right, other };

// Modifier bits of InputEvent::flags.
namespace modifier {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
} // namespace modifier

struct InputEvent {
    InputEventType type = InputEventType::keyDown;
    // Key events: the virtual key code.
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;
    bool isRepeat = false;
    // Mouse events: the button and the location in the top-left space.
    MouseButton button = MouseButton::left;
    Point location{};
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

using GlobalMonitorHandler = std::function<void(const InputEvent&)>;
// Returns the event to deliver on, or nullopt to swallow it.
using LocalMonitorHandler = std::function<std::optional<InputEvent>(const InputEvent&)>;

class Input {
public:
    virtual ~Input() = default;

    // Handlers run on the main queue. nullopt when the desktop refused the monitor.
    virtual std::optional<Subscription> addGlobalMonitor(InputEventMask mask,
                                                         GlobalMonitorHandler handler) = 0;
    virtual std::optional<Subscription> addLocalMonitor(InputEventMask mask,
                                                        LocalMonitorHandler handler) = 0;

    // nullopt when the event could not be made.
    virtual std::optional<InputEvent> makeKeyEvent(std::uint16_t keyCode, bool keyDown) = 0;
    virtual std::optional<InputEvent> makeMouseEvent(InputEventType type, Point topLeft,
                                                     MouseButton button) = 0;
    // Posts the event at the system's input level, as if the user had made it.
    virtual void postEvent(const InputEvent& event) = 0;
};

} // namespace vantory
