/*
 * Turns numbers, geometry, string lists and input event types into compact text. Points, sizes and
 * rectangles all go through number, so a coordinate reads the same in each of them and does not
 * depend on the locale.
 */
#include "sim/SimFormat.h"

#include <array>
#include <charconv>

namespace vantory::simlog {

std::string number(double v) {
    // The shortest form of a double needs at most 24 characters, so 32 is enough. to_chars writes
    // no terminating zero, hence the string is built from the end pointer.
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    if (ec != std::errc{}) return "?";
    return std::string(buffer.data(), end);
}

std::string point(Point p) {
    return "(" + number(p.x) + "," + number(p.y) + ")";
}

std::string size(Size s) {
    return "(" + number(s.width) + "x" + number(s.height) + ")";
}

std::string rect(const Rect& r) {
    return "(" + number(r.x) + "," + number(r.y) + "," + number(r.width) + "," + number(r.height) +
           ")";
}

// Items are joined as they are, without quoting, so an item containing ", " looks like two. No
// items give "[]".
std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    return out + "]";
}

std::string eventType(InputEventType type) {
    switch (type) {
    case InputEventType::keyDown:
        return "keyDown";
    case InputEventType::keyUp:
        return "keyUp";
    case InputEventType::flagsChanged:
        return "flagsChanged";
    case InputEventType::leftMouseDown:
        return "leftMouseDown";
    case InputEventType::leftMouseUp:
        return "leftMouseUp";
    case InputEventType::rightMouseDown:
        return "rightMouseDown";
    case InputEventType::rightMouseUp:
        return "rightMouseUp";
    case InputEventType::otherMouseDown:
        return "otherMouseDown";
    case InputEventType::otherMouseUp:
        return "otherMouseUp";
    case InputEventType::mouseMoved:
        return "mouseMoved";
    }
    return "event";
}

} // namespace vantory::simlog
