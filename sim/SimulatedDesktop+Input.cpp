// Input monitors, posted events and the Dock of the simulated desktop.

#include "sim/SimFormat.h"
#include "sim/SimulatedDesktop.h"
#include "sim/SimulatedDesktopRegistry.h"

#include <array>
#include <charconv>

namespace vantory {

namespace {

// Carries simulated input to the registered monitors, builds and posts synthetic events, and
// models a Dock whose tiles react to shifted clicks. A posted event is logged, updates the shift,
// pointer and mouse-down state, may click the Dock, and then goes through the same path as input
// aimed at other applications. That path updates the pressed buttons at once but leaves the
// monitor handlers to queued tasks. Dock tiles keep their place, URL and title as attribute
// overrides, and a click reads those to find the application to activate.
constexpr std::uint16_t leftShiftKeyCode = 56;

// Everything outside the three keyboard types counts as a mouse event, so a new non-mouse event
// type must be excluded here or postEvent will move the pointer for it.
bool isMouse(InputEventType t) {
    return t != InputEventType::keyDown && t != InputEventType::keyUp &&
           t != InputEventType::flagsChanged;
}

// Sixteen digits are the most a 64-bit value needs, so the buffer has room to spare; 131072
// becomes "0x20000".
std::string hex(std::uint64_t v) {
    std::array<char, 20> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, 16);
    // to_chars writes no terminator, so the string is cut at the returned end; an error would
    // leave just "0x".
    return "0x" + std::string(buffer.data(), ec == std::errc{} ? end : buffer.data());
}

// Sets or clears one button's bit and keeps the others: left down, then right down, then left up
// leaves just the right bit set. Moves and keys return the mask unchanged.
std::uint32_t pressedAfter(std::uint32_t buttons, InputEventType t) {
    switch (t) {
    case InputEventType::leftMouseDown:
        return buttons | leftMouseButtonMask;
    case InputEventType::leftMouseUp:
        return buttons & ~leftMouseButtonMask;
    case InputEventType::rightMouseDown:
        return buttons | rightMouseButtonMask;
    case InputEventType::rightMouseUp:
        return buttons & ~rightMouseButtonMask;
    default:
        return buttons;
    }
}

} // namespace

std::optional<Subscription> SimulatedDesktop::addGlobalMonitor(InputEventMask mask,
                                                               GlobalMonitorHandler handler) {
    // A simulated failure returns before the registry is touched, so no monitor is left behind.
    if (shouldFail({"addGlobalMonitor"})) return std::nullopt;
    return registry_->globalMonitors.add(Registry::GlobalMonitor{mask, std::move(handler)});
}

std::optional<Subscription> SimulatedDesktop::addLocalMonitor(InputEventMask mask,
                                                              LocalMonitorHandler handler) {
    if (shouldFail({"addLocalMonitor"})) return std::nullopt;
    return registry_->localMonitors.add(Registry::LocalMonitor{mask, std::move(handler)});
}

// Monitors are chosen when this is called, but their handlers run later; one added in between does
// not see the event.
void SimulatedDesktop::simulateInput(const InputEvent& event, bool toOwnApplication) {
    pressedButtons_ = pressedAfter(pressedButtons_, event.type);
    const auto bit = eventMask(event.type);
    if (!toOwnApplication) {
        for (const auto& weak : registry_->globalMonitors.snapshot()) {
            if (!(weak.lock()->mask & bit)) continue;
            // Each matching monitor gets its own task with a copy of the event. The weak pointer
            // lets a monitor be removed before its task runs, in which case the handler is
            // skipped.
            postGuarded([weak, event] {
                if (auto m = weak.lock()) m->handler(event);
            });
        }
        // Input for other applications ends here, so the local monitors do not see it.
        return;
    }
    // The local monitors form a chain on the main queue; any of them may swallow the event.
    std::vector<std::weak_ptr<Registry::LocalMonitor>> chain;
    // The mask is tested against the original type, so a monitor that rewrites the event does not
    // change which monitors follow it.
    for (const auto& weak : registry_->localMonitors.snapshot())
        if (weak.lock()->mask & bit) chain.push_back(weak);
    // One task runs the whole chain, because each monitor receives what the one before it
    // returned.
    postGuarded([this, chain, event] {
        InputEvent current = event;
        for (const auto& weak : chain) {
            auto monitor = weak.lock();
            // A monitor removed since the event was queued is passed over and the event goes on
            // unchanged.
            if (!monitor) continue;
            auto passed = monitor->handler(current);
            if (!passed) {
                record("local " + simlog::eventType(event.type) + " swallowed");
                return;
            }
            current = *passed;
        }
        // The log names the original type even if a monitor replaced the event, and an empty chain
        // also counts as delivered.
        record("local " + simlog::eventType(event.type) + " delivered");
    });
}

// Sets just the type and key code; a caller that wants modifiers fills in the flags before
// posting.
std::optional<InputEvent> SimulatedDesktop::makeKeyEvent(std::uint16_t keyCode, bool keyDown) {
    if (shouldFail({"makeKeyEvent"})) return std::nullopt;
    InputEvent e;
    e.type = keyDown ? InputEventType::keyDown : InputEventType::keyUp;
    e.keyCode = keyCode;
    return e;
}

std::optional<InputEvent> SimulatedDesktop::makeMouseEvent(InputEventType type, Point topLeft,
                                                           MouseButton button) {
    // Keyboard types are refused here, since a location and button would mean nothing for them.
    if (shouldFail({"makeMouseEvent"}) || !isMouse(type)) return std::nullopt;
    InputEvent e;
    e.type = type;
    e.location = topLeft;
    e.button = button;
    return e;
}

// The order matters: the shift state must be current before the click test, and the Dock reacts
// before the event is handed to the monitors.
void SimulatedDesktop::postEvent(const InputEvent& event) {
    std::string entry =
        "post " + simlog::eventType(event.type) + " " +
        (isMouse(event.type) ? simlog::point(event.location) : std::to_string(event.keyCode));
    if (event.flags != 0) entry += " flags=" + hex(event.flags);
    record(std::move(entry));

    // Shift held through posted key events persists across later events until the matching key up.
    if (event.keyCode == leftShiftKeyCode && event.type == InputEventType::keyDown)
        shiftKeyDown_ = true;
    if (event.keyCode == leftShiftKeyCode && event.type == InputEventType::keyUp)
        shiftKeyDown_ = false;
    if (isMouse(event.type)) {
        // A posted mouse event moves the pointer, as a real one does.
        double primaryMaxY = screens_.empty() ? 0 : screens_.front().frame.maxY();
        pointer_ = flipPoint(event.location, primaryMaxY);
    }
    // Shift can also come from the event's own flags, with no key event before it.
    const bool shifted = shiftKeyDown_ || (event.flags & modifier::shift) != 0;
    // An unshifted press clears any remembered place, so a later shifted release cannot pair with
    // an older press.
    if (event.type == InputEventType::leftMouseDown)
        shiftedMouseDownAt_ = shifted ? std::optional(event.location) : std::nullopt;
    if (event.type == InputEventType::leftMouseUp) {
        // A Dock click needs shift at both press and release, and the same location for both; a
        // drag does not count. An empty optional never equals a location.
        if (shifted && shiftedMouseDownAt_ == event.location) clickDockAt(event.location);
        shiftedMouseDownAt_.reset();
    }
    // Other applications' monitors see posted input as they see the user's.
    simulateInput(event, false);
}

// ---- The Dock

Pid SimulatedDesktop::addDock() {
    // Repeated calls return the first pid, which lets addDockTile call this every time.
    if (dockPid_) return *dockPid_;
    SimAppSpec spec;
    spec.bundleID = "com.apple.dock";
    spec.name = "Dock";
    spec.policy = ActivationPolicy::accessory;
    spec.bundlePath = "/System/Library/CoreServices/Dock.app";
    dockPid_ = addApplication(spec);
    dockList_ = makeElement();
    // copyAttribute looks at overrides first, so this list replaces the window list an application
    // would otherwise report as its children.
    setAttributeOverride(applicationElement(*dockPid_), std::string(ax::children),
                         AXValue(std::vector<AXElement>{dockList_}));
    setAttributeOverride(dockList_, std::string(ax::role), AXValue(std::string("AXList")));
    setAttributeOverride(dockList_, std::string(ax::children), AXValue(std::vector<AXElement>{}));
    return *dockPid_;
}

// Creates the Dock if needed. A missing URL or title gets no override, so reading that attribute
// yields nothing.
AXElement SimulatedDesktop::addDockTile(std::optional<std::string> url,
                                        std::optional<std::string> title, Rect frame) {
    addDock();
    AXElement tile = makeElement();
    setAttributeOverride(tile, std::string(ax::role), AXValue(std::string("AXDockItem")));
    if (url) setAttributeOverride(tile, std::string(ax::url), AXValue(AXURL{*url}));
    if (title) setAttributeOverride(tile, std::string(ax::title), AXValue(*title));
    setAttributeOverride(tile, std::string(ax::position), AXValue(frame.origin()));
    setAttributeOverride(tile, std::string(ax::size), AXValue(frame.size()));
    dockTiles_.push_back(tile);
    // The override holds a copy of the tile list, so it must be written again after each new tile.
    setAttributeOverride(dockList_, std::string(ax::children), AXValue(dockTiles_));
    return tile;
}

// Takes the first tile whose frame contains the point, then the first application matching its URL
// or title. It reads the overrides directly, so simulated copyAttribute failures do not affect it.
void SimulatedDesktop::clickDockAt(Point topLeft) {
    auto attribute = [this](const AXElement& e, std::string_view name) -> const AXValue* {
        auto it = overrides_.find(e);
        if (it == overrides_.end()) return nullptr;
        auto a = it->second.find(name);
        // An absent override and one set to no value are treated alike.
        return a == it->second.end() || !a->second ? nullptr : &*a->second;
    };
    for (const auto& tile : dockTiles_) {
        const auto* position = attribute(tile, ax::position);
        const auto* size = attribute(tile, ax::size);
        if (!position || !size || !std::holds_alternative<Point>(*position) ||
            !std::holds_alternative<Size>(*size))
            continue;
        if (!Rect(std::get<Point>(*position), std::get<Size>(*size)).contains(topLeft)) continue;
        const auto* url = attribute(tile, ax::url);
        const auto* title = attribute(tile, ax::title);
        for (const auto& app : apps_) {
            bool byURL = url && std::holds_alternative<AXURL>(*url) && app.spec.bundlePath &&
                         (std::get<AXURL>(*url).text == "file://" + *app.spec.bundlePath ||
                          std::get<AXURL>(*url).text == "file://" + *app.spec.bundlePath + "/");
            bool byTitle = title && std::holds_alternative<std::string>(*title) && app.spec.name &&
                           std::get<std::string>(*title) == *app.spec.name;
            if (!byURL && !byTitle) continue;
            Pid pid = app.pid;
            record("dock activates " + std::to_string(pid));
            activateInternally(pid);
            return;
        }
        // The tile that was hit settles the click even when no application matches it; overlapping
        // tiles further on are not tried.
        return;
    }
}

} // namespace vantory
