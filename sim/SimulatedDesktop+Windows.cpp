// Windows, the accessibility tree and the window list of the simulated desktop.

#include "sim/SimFormat.h"
#include "sim/SimulatedDesktop.h"
#include "sim/SimulatedDesktopRegistry.h"

#include "core/Text.h"

#include <algorithm>

namespace vantory {

namespace {

// An element token holds its kind in the top byte and a pid, window number or node index below.
enum class ElementKind : std::uint64_t { application = 1, window = 2, node = 3 };
// The low 56 bits carry the value, leaving the top byte for the kind.
constexpr unsigned kindShift = 56;
constexpr std::uint64_t valueMask = (std::uint64_t{1} << kindShift) - 1;

// Masking keeps a large value from spilling into the kind byte. Window 5 becomes
// 0x0200000000000005.
AXElement encodeElement(ElementKind kind, std::uint64_t value) {
    return AXElement((static_cast<std::uint64_t>(kind) << kindShift) | (value & valueMask));
}

// The bounds repeat the values of ElementKind, so a new kind must widen them. A token of 0 has no
// kind, and callers treat it as no element.
std::optional<ElementKind> kindOf(const AXElement& e) {
    auto k = e.token() >> kindShift;
    if (k < 1 || k > 3) return std::nullopt;
    return static_cast<ElementKind>(k);
}

std::uint64_t valueOf(const AXElement& e) {
    return e.token() & valueMask;
}

// Negative sizes become 0 before the minimum applies: -10 by 50 with a minimum of 100 by 40 gives
// 100 by 50.
Size clampToMinimum(Size s, const std::optional<Size>& minimum) {
    s.width = std::max(s.width, 0.0);
    s.height = std::max(s.height, 0.0);
    if (minimum) {
        s.width = std::max(s.width, minimum->width);
        s.height = std::max(s.height, minimum->height);
    }
    return s;
}

// Keeps a missing string missing, so that callers can tell it from an empty one.
std::optional<std::string> repaired(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return text::repairUtf8(*s);
}

// The simulated observer: a registration in the desktop's registry while it lives.
class SimAXObserver final : public AXObserver {
public:
    SimAXObserver(std::weak_ptr<SimulatedDesktop::Registry> registry, Subscription registration,
                  std::function<bool(const AXElement&, std::string_view)> add,
                  std::function<void()> removed)
        : registry_(std::move(registry)), registration_(std::move(registration)),
          add_(std::move(add)), removed_(std::move(removed)) {}
    // The registration is cancelled first. The removed callback uses the desktop, so it runs only
    // while the registry, which stands for the desktop's lifetime here, still exists.
    ~SimAXObserver() override {
        registration_.cancel();
        if (registry_.lock()) removed_();
    }
    bool addNotification(const AXElement& element, std::string_view notification) override {
        // Once the registry is gone the add callback would reach a dead desktop, so the request is
        // refused instead.
        if (!registry_.lock()) return false;
        return add_(element, notification);
    }

private:
    // Held weakly so that an observer kept by a client does not keep the registry alive.
    std::weak_ptr<SimulatedDesktop::Registry> registry_;
    Subscription registration_;
    std::function<bool(const AXElement&, std::string_view)> add_;
    std::function<void()> removed_;
};

} // namespace

// Gives the short names used in the log, such as "w5" for window 5. It decodes the token alone, so
// it also names windows that have been removed.
std::string SimulatedDesktop::describe(const AXElement& element) const {
    auto kind = kindOf(element);
    if (!kind) return "null";
    auto v = std::to_string(valueOf(element));
    switch (*kind) {
    case ElementKind::application:
        return "app" + v;
    case ElementKind::window:
        return "w" + v;
    case ElementKind::node:
        return "el" + v;
    }
    return "null";
}

// ---- Windows

std::uint32_t SimulatedDesktop::addWindow(Pid owner, SimWindowSpec spec) {
    SimWindow w;
    // Assigning through the base fills just the part the caller specified; number and owner are
    // set below.
    static_cast<SimWindowSpec&>(w) = std::move(spec);
    w.number = nextWindowNumber_++;
    w.owner = owner;
    // Space 0 means the space active now; the window stays there when the active space changes
    // later.
    if (w.space == 0) w.space = activeSpace_;
    windows_[w.number] = w;
    // The front of zOrder_ is the frontmost window. Each number here must also be in windows_,
    // because the listing methods look it up with at(), which throws if it is missing.
    zOrder_.insert(zOrder_.begin(), w.number);
    return w.number;
}

// Both containers must drop the number together. An application may still name it as focused or
// main; focusedOrMainWindow copes by checking against the current list.
void SimulatedDesktop::removeWindow(std::uint32_t number) {
    windows_.erase(number);
    std::erase(zOrder_, number);
}

// Returns null for an unknown number. The pointer must not be used after that window is removed.
SimWindow* SimulatedDesktop::window(std::uint32_t number) {
    auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
}

AXElement SimulatedDesktop::windowElement(std::uint32_t number) const {
    return encodeElement(ElementKind::window, number);
}

// Acts as the user, so unlike a position write through accessibility it also moves a window marked
// ignoresMoves.
void SimulatedDesktop::userSetFrame(std::uint32_t number, Rect frame) {
    auto* w = window(number);
    if (!w) return;
    Rect old = w->frame;
    Size s = clampToMinimum(frame.size(), w->minimumSize);
    w->frame = Rect(frame.origin(), s);
    announceFrameChange(*w, old);
}

// Moves the window to the front and makes it its application's focused and main window, without
// activating the application.
void SimulatedDesktop::raise(std::uint32_t number) {
    auto* w = window(number);
    if (!w) return;
    // Taken out first, or the number would appear twice in the order.
    std::erase(zOrder_, number);
    zOrder_.insert(zOrder_.begin(), number);
    if (auto* app = findApp(w->owner)) {
        app->focusedWindow = number;
        app->mainWindow = number;
    }
}

// Compares the window's present frame with the old one, so callers must store the new frame first.
// A frame that did not change notifies nobody; a change of both origin and size sends moved before
// resized.
void SimulatedDesktop::announceFrameChange(const SimWindow& window, const Rect& old) {
    std::vector<std::string_view> names;
    if (window.frame.origin() != old.origin()) names.push_back(ax::windowMovedNotification);
    if (window.frame.size() != old.size()) names.push_back(ax::windowResizedNotification);
    // This must be encoded exactly as applicationElement does it, since registrations are matched
    // by token.
    const auto appToken =
        encodeElement(ElementKind::application, static_cast<std::uint32_t>(window.owner)).token();
    const auto element = windowElement(window.number);
    for (auto name : names) {
        for (const auto& weak : registry_->observers.snapshot()) {
            const auto observer = weak.lock();
            if (observer->pid != window.owner) continue;
            std::string n(name);
            // Registering on the application covers all its windows. An observer registered on
            // both the application and the window still gets one call per notification.
            if (!observer->registrations.contains({appToken, n}) &&
                !observer->registrations.contains({element.token(), n}))
                continue;
            // The handler receives the window element even if the registration was on the
            // application. An observer destroyed before the task runs is skipped.
            postGuarded([weak, element, n] {
                if (auto o = weak.lock()) o->handler(element, n);
            });
        }
    }
}

// ---- Accessibility

bool SimulatedDesktop::isProcessTrusted() {
    return trusted_;
}

bool SimulatedDesktop::requestTrust(bool prompt) {
    record(std::string("requestTrust prompt=") + (prompt ? "1" : "0"));
    // The prompt is just logged; asking does not change the trust state.
    return trusted_;
}

// Any pid yields an element, running or not; the application is looked up when the element is
// used.
AXElement SimulatedDesktop::applicationElement(Pid pid) {
    return encodeElement(ElementKind::application, static_cast<std::uint32_t>(pid));
}

// A node has no model behind it, so its attributes come from overrides alone.
AXElement SimulatedDesktop::makeElement() {
    return encodeElement(ElementKind::node, nextNode_++);
}

// An override without a value is still an entry: it makes copyAttribute report the attribute as
// missing even where the model has one.
void SimulatedDesktop::setAttributeOverride(const AXElement& element, std::string name,
                                            std::optional<AXValue> value) {
    overrides_[element][std::move(name)] = std::move(value);
}

// Removing the entry lets the model's own value show again, which setting an empty override does
// not.
void SimulatedDesktop::clearAttributeOverride(const AXElement& element, std::string_view name) {
    auto it = overrides_.find(element);
    if (it == overrides_.end()) return;
    if (auto a = it->second.find(name); a != it->second.end()) it->second.erase(a);
}

// Lists the windows front to back. Minimized windows are included, while those on other spaces or
// hidden from accessibility are left out.
std::vector<AXElement> SimulatedDesktop::accessibleWindows(Pid pid) const {
    std::vector<AXElement> out;
    for (auto n : zOrder_) {
        const auto& w = windows_.at(n);
        if (w.owner == pid && !w.hiddenFromAccessibility && onActiveSpace(w))
            out.push_back(windowElement(n));
    }
    return out;
}

std::optional<AXElement> SimulatedDesktop::focusedOrMainWindow(const App& app, bool focused) const {
    auto list = accessibleWindows(app.pid);
    const auto& chosen = focused ? app.focusedWindow : app.mainWindow;
    // The recorded window counts only while it is still listed; it may be minimized.
    if (chosen && std::ranges::find(list, windowElement(*chosen)) != list.end())
        return windowElement(*chosen);
    // Otherwise the frontmost window that is not minimized stands in, and with none the attribute
    // is missing.
    for (const auto& e : list)
        if (!windows_.at(static_cast<std::uint32_t>(valueOf(e))).minimized) return e;
    return std::nullopt;
}

std::optional<AXValue> SimulatedDesktop::readApplicationAttribute(const App& app,
                                                                  std::string_view name) {
    // Windows and children give the same list, empty rather than missing when the application has
    // no accessible windows.
    if (name == ax::windows || name == ax::children) return AXValue(accessibleWindows(app.pid));
    if (name == ax::focusedWindow || name == ax::mainWindow) {
        auto w = focusedOrMainWindow(app, name == ax::focusedWindow);
        if (!w) return std::nullopt;
        return AXValue(*w);
    }
    if (name == ax::enhancedUserInterface) return AXValue(app.enhancedUserInterface);
    if (name == ax::role) return AXValue(std::string(ax::applicationRole));
    if (name == ax::title) {
        auto title = repaired(app.spec.name);
        if (!title) return std::nullopt;
        return AXValue(*title);
    }
    return std::nullopt;
}

std::optional<AXValue> SimulatedDesktop::readWindowAttribute(const SimWindow& w,
                                                             std::string_view name) {
    if (name == ax::position) return AXValue(w.frame.origin());
    if (name == ax::size) return AXValue(w.frame.size());
    if (name == ax::minimized) return AXValue(w.minimized);
    if (name == ax::fullScreen) return AXValue(w.fullScreen);
    // An empty role or subrole reads as a missing attribute, as does an unset title, while an
    // empty title is returned as a value.
    if (name == ax::role && !w.role.empty()) return AXValue(w.role);
    if (name == ax::subrole && !w.subrole.empty()) return AXValue(w.subrole);
    if (name == ax::title && w.title) return AXValue(text::repairUtf8(*w.title));
    return std::nullopt;
}

// A simulated failure comes first, then an override, then the model. Because overrides are found
// by element alone, they also work for applications and windows that do not exist.
std::optional<AXValue> SimulatedDesktop::copyAttribute(const AXElement& element,
                                                       std::string_view attribute) {
    // Offers both the attribute's own name and the general one, so a failure can be aimed at one
    // attribute or at every read.
    if (shouldFail({"copyAttribute:" + std::string(attribute), "copyAttribute"}))
        return std::nullopt;
    if (auto it = overrides_.find(element); it != overrides_.end())
        if (auto a = it->second.find(attribute); a != it->second.end()) return a->second;
    auto kind = kindOf(element);
    if (kind == ElementKind::application) {
        if (auto* app = findApp(static_cast<Pid>(valueOf(element))))
            return readApplicationAttribute(*app, attribute);
    } else if (kind == ElementKind::window) {
        if (auto* w = window(static_cast<std::uint32_t>(valueOf(element))))
            return readWindowAttribute(*w, attribute);
    }
    return std::nullopt;
}

namespace {

// Turns an attribute value into log text through std::visit, which needs a call operator for each
// alternative of AXValue.
struct ValueText {
    // Held by reference, so the function must outlive the visitor; setAttribute keeps it in a
    // local variable for that.
    const std::function<std::string(const AXElement&)>& describe;
    std::string operator()(const AXOtherValue&) const { return "other"; }
    std::string operator()(const AXElement& e) const { return describe(e); }
    std::string operator()(const std::vector<AXElement>& list) const {
        std::vector<std::string> items;
        for (const auto& e : list)
            items.push_back(describe(e));
        return simlog::list(items);
    }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(Point p) const { return simlog::point(p); }
    std::string operator()(Size s) const { return simlog::size(s); }
    std::string operator()(const AXURL& u) const { return "<" + u.text + ">"; }
};

} // namespace

// Writes go to the model and leave overrides alone, so an overridden attribute still reads as its
// override after a successful write.
bool SimulatedDesktop::setAttribute(const AXElement& element, std::string_view attribute,
                                    const AXValue& value) {
    std::function<std::string(const AXElement&)> describer = [this](const AXElement& e) {
        return describe(e);
    };
    // Logged before the failure check, so refused writes appear in the log as well.
    record("setAttribute " + describe(element) + " " + std::string(attribute) + " " +
           std::visit(ValueText{describer}, value));
    if (shouldFail({"setAttribute:" + std::string(attribute), "setAttribute"})) return false;
    auto kind = kindOf(element);
    if (kind == ElementKind::application) {
        auto* app = findApp(static_cast<Pid>(valueOf(element)));
        const bool* on = std::get_if<bool>(&value);
        // An application accepts just this one attribute, and only as a boolean.
        if (!app || !on || attribute != ax::enhancedUserInterface) return false;
        app->enhancedUserInterface = *on;
        return true;
    }
    if (kind == ElementKind::window) {
        auto* w = window(static_cast<std::uint32_t>(valueOf(element)));
        return w && writeWindowAttribute(*w, attribute, value);
    }
    return false;
}

// Returns false for an unknown attribute or a value of the wrong type, leaving the window as it
// was.
bool SimulatedDesktop::writeWindowAttribute(SimWindow& w, std::string_view name,
                                            const AXValue& value) {
    if (name == ax::position) {
        const auto* p = std::get_if<Point>(&value);
        if (!p) return false;
        // Reports success although the frame stays and no notification goes out, so a caller
        // learns the truth only by reading the position back.
        if (w.ignoresMoves) return true;
        Rect old = w.frame;
        w.frame = Rect(*p, w.frame.size());
        announceFrameChange(w, old);
        return true;
    }
    if (name == ax::size) {
        const auto* s = std::get_if<Size>(&value);
        if (!s) return false;
        Rect old = w.frame;
        // The minimum applies silently: asking for 50 by 50 with a minimum of 100 by 80 stores 100
        // by 80 and still returns true.
        w.frame = Rect(w.frame.origin(), clampToMinimum(*s, w.minimumSize));
        announceFrameChange(w, old);
        return true;
    }
    // Null for a value that is not a boolean, which lets both flag writes below fall through to
    // false.
    const bool* flag = std::get_if<bool>(&value);
    if (name == ax::minimized && flag) {
        // Un-minimising shows the window and activates nothing: the focus stays put.
        w.minimized = *flag;
        return true;
    }
    if (name == ax::fullScreen && flag) {
        w.fullScreen = *flag;
        return true;
    }
    return false;
}

// Supports raising a window and nothing else; the attempt is logged even when it is refused.
bool SimulatedDesktop::performAction(const AXElement& element, std::string_view action) {
    record("performAction " + describe(element) + " " + std::string(action));
    if (shouldFail({"performAction:" + std::string(action), "performAction"})) return false;
    if (kindOf(element) != ElementKind::window || action != ax::raiseAction) return false;
    auto number = static_cast<std::uint32_t>(valueOf(element));
    // raise ignores unknown numbers silently, so the check here is what makes the action report
    // failure.
    if (!window(number)) return false;
    raise(number);
    return true;
}

// 0 stands for every failure: a simulated one, an element of another kind, or a window that is
// gone.
std::uint32_t SimulatedDesktop::windowNumber(const AXElement& element) {
    if (shouldFail({"windowNumber"})) return 0;
    if (kindOf(element) != ElementKind::window) return 0;
    auto number = static_cast<std::uint32_t>(valueOf(element));
    return window(number) ? number : 0;
}

std::unique_ptr<AXObserver> SimulatedDesktop::createObserver(Pid pid,
                                                             AXNotificationHandler handler) {
    if (shouldFail({"createObserver"})) return nullptr;
    record("createObserver " + std::to_string(pid));
    auto state = std::make_shared<Registry::Observer>();
    state->pid = pid;
    state->handler = std::move(handler);
    // Taken before the pointer is moved into the registry. The add callback holds the observer
    // weakly, so the callback does not keep it alive.
    std::weak_ptr<Registry::Observer> weak = state;
    auto registration = registry_->observers.add(std::move(state));
    auto add = [this, weak, pid](const AXElement& element, std::string_view name) {
        auto kind = kindOf(element);
        // Accepts the observed application's own element or an existing window that it owns; nodes
        // and other processes' elements are refused.
        bool ours =
            (kind == ElementKind::application && static_cast<Pid>(valueOf(element)) == pid) ||
            (kind == ElementKind::window && window(static_cast<std::uint32_t>(valueOf(element))) &&
             window(static_cast<std::uint32_t>(valueOf(element)))->owner == pid);
        if (shouldFail({"addNotification"}) || !ours) return false;
        // Unlike attribute writes, only accepted registrations are logged.
        record("addNotification " + describe(element) + " " + std::string(name));
        if (auto o = weak.lock()) o->registrations.emplace(element.token(), std::string(name));
        return true;
    };
    auto removed = [this, pid] { record("removeObserver " + std::to_string(pid)); };
    return std::make_unique<SimAXObserver>(registry_, std::move(registration), std::move(add),
                                           std::move(removed));
}

// ---- Window list

std::optional<std::vector<WindowInfo>> SimulatedDesktop::copyWindowList(WindowListScope scope) {
    const bool onScreen = scope == WindowListScope::onScreenOnly;
    if (shouldFail({onScreen ? "copyWindowList:onScreenOnly" : "copyWindowList:allWindows",
                    "copyWindowList"}))
        return std::nullopt;
    // Filled front to back, and the stable sort below keeps that order within a layer: A on layer
    // 0, B on 20 and C on 0 come out as B, A, C.
    std::vector<WindowInfo> out;
    for (auto n : zOrder_) {
        const auto& w = windows_.at(n);
        // Desktop elements are left out in both scopes.
        if (w.isDesktopElement) continue;
        const App* app = findApp(w.owner);
        // The on-screen scope also drops windows of hidden applications. A window whose owner is
        // unknown is not taken as hidden; it stays and has no owner name.
        if (onScreen && (w.minimized || !onActiveSpace(w) || (app && app->spec.hidden))) continue;
        WindowInfo info;
        info.number = w.number;
        info.ownerPID = w.owner;
        if (app) info.ownerName = repaired(app->spec.name);
        info.name = repaired(w.title);
        info.bounds = w.frame;
        info.layer = w.layer;
        info.alpha = w.alpha;
        info.backingStoreType = w.backingStoreType;
        out.push_back(std::move(info));
    }
    // Higher layers (the Dock, panels) lie in front of every ordinary window.
    std::ranges::stable_sort(out, std::greater<>{}, &WindowInfo::layer);
    return out;
}

} // namespace vantory
