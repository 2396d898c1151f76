#pragma once

// Input events as the program sees them: monitors of other applications' input (global) and of
// this program's own (local), and synthetic events posted at the system's input level.

#include "core/Geometry.h"
#include "port/Subscription.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
// The lock state, not a held modifier.
inline constexpr std::uint64_t capsLock = 0x10000;
// The four held modifiers; the lock and every other bit are left out.
inline constexpr std::uint64_t heldMask = shift | control | option | command;
} // namespace modifier

// The virtual key codes the program's rules name. Backends translate their own keys to these.
namespace keycode {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t command = 55;
inline constexpr std::uint16_t shift = 56;
inline constexpr std::uint16_t capsLock = 57;
inline constexpr std::uint16_t option = 58;
inline constexpr std::uint16_t control = 59;
// Digits 1 to 6 of the main row and of the keypad, in digit order.
inline constexpr std::uint16_t digits[6] = {18, 19, 20, 21, 23, 22};
inline constexpr std::uint16_t keypadDigits[6] = {83, 84, 85, 86, 87, 88};
} // namespace keycode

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

// ---- The trigger's hold on global input

// What the event tap answers for an event: pass it on unchanged, or keep it from every
// application.
enum class TapDecision { pass, swallow };

struct TapEvent {
    enum class Kind {
        event,
        // The desktop turned the tap off (its handler was too slow, or the user's input did);
        // it stays off until enabled again.
        disabledByTimeout,
        disabledByUserInput,
    };
    Kind kind = Kind::event;
    // keyDown, keyUp, flagsChanged, otherMouseDown or otherMouseUp.
    InputEvent event;
    // Other-mouse events: the button number (2 is the middle button).
    int buttonNumber = 0;
    // The pointer as the event found it, where the desktop hands it over with the event (the
    // bottom-left space and the button bits of Screens); otherwise it is read when needed.
    std::optional<Point> pointerLocation;
    std::optional<std::uint32_t> pressedMouseButtons;
    friend bool operator==(const TapEvent&, const TapEvent&) = default;
};

// A key with an exact set of held modifiers (modifier::heldMask bits); the lock state never
// counts.
struct KeyCombination {
    std::uint16_t keyCode = 0;
    std::uint64_t modifiers = 0;
    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// The input a tap would swallow in the engine's present state. A desktop whose tap sees every
// event may ignore it; one made of grabs takes exactly these and observes the rest.
struct TapInterest {
    // Must be taken for the tap to count as installed.
    std::vector<KeyCombination> combinations;
    std::vector<int> buttons;
    // Taken whatever the modifiers, where the desktop lets them be (the open wheel's keys).
    std::vector<std::uint16_t> keysWithAnyModifiers;
    friend bool operator==(const TapInterest&, const TapInterest&) = default;
};

using EventTapHandler = std::function<TapDecision(const TapEvent&)>;

// An installed tap; destroying it removes it, and its handler is not called afterwards.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void enable() = 0;
    // Follows the engine's state; input that cannot be taken is left to the applications.
    virtual void setInterest(const TapInterest& interest) = 0;
};

class TriggerInput {
public:
    virtual ~TriggerInput() = default;

    // Every key, modifier change and other-button event of the session reaches handler on the
    // main queue before any application. nullptr when no tap can be made (no permission, or a
    // combination of the interest is held by another client).
    virtual std::unique_ptr<EventTap> createEventTap(const TapInterest& interest,
                                                     EventTapHandler handler) = 0;
    // Runs onMaybeFree on the main queue when something may have freed a combination another
    // client held, so that a refused tap or hot key is worth asking for again. nullopt where the
    // desktop does not tell: then only asking again finds out.
    virtual std::optional<Subscription>
    observeHeldCombinationsMayBeFree(std::function<void()> onMaybeFree) {
        (void)onMaybeFree;
        return std::nullopt;
    }
    // A system-wide hot key: onPressed runs on the main queue at each press (not at repeats).
    // nullopt when it cannot be registered (another client holds the combination).
    virtual std::optional<Subscription> registerHotKey(KeyCombination combination,
                                                       std::function<void()> onPressed) = 0;
    // The file URLs on the drag pasteboard, in order; empty when it cannot be read or holds
    // anything but file URLs.
    virtual std::vector<std::filesystem::path> draggedFileURLs() = 0;
};

} // namespace vantory
