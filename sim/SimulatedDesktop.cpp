/*
 * Covers the parts of the in-memory desktop that need little beyond its own members: failure
 * injection, screens, pointer, Spaces, settings and haptics. Calls made by the program add a log
 * line before they change state, while the setters a test uses change state silently, so the log
 * holds only the program's own doings. Notifications go through postGuarded, which drops them once
 * the desktop is gone.
 */
#include "sim/SimulatedDesktop.h"

#include "sim/SimFormat.h"
#include "sim/SimulatedDesktopRegistry.h"

namespace vantory {

SimulatedDesktop::SimulatedDesktop(Scheduler& scheduler)
    : scheduler_(scheduler), registry_(std::make_shared<Registry>()) {}

SimulatedDesktop::~SimulatedDesktop() = default;

// The same object fills all ten interfaces, so a change made through one port shows up in the
// others.
Desktop SimulatedDesktop::ports() {
    return Desktop{scheduler_, *this, *this, *this, *this, *this,
                   *this,      *this, *this, *this, *this};
}

std::vector<std::string> SimulatedDesktop::eventLog(std::string_view prefix) const {
    std::vector<std::string> out;
    // substr clamps its length, so an entry shorter than the prefix compares unequal, and an empty
    // prefix matches every entry.
    for (const auto& entry : log_)
        if (std::string_view(entry).substr(0, prefix.size()) == prefix) out.push_back(entry);
    return out;
}

void SimulatedDesktop::failNext(std::string operation, int times) {
    // Replaces the count left from an earlier call for this name instead of adding to it.
    failures_[std::move(operation)] = times;
}

void SimulatedDesktop::failAlways(std::string operation) {
    // shouldFail decrements only positive counts, so a negative one never runs out.
    failures_[std::move(operation)] = -1;
}

bool SimulatedDesktop::shouldFail(std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        auto it = failures_.find(name);
        if (it == failures_.end()) continue;
        // With a count of 2, the first call leaves 1, the second reaches 0 and erases the entry,
        // and both fail; the third finds nothing. Returning at the first match leaves the counts
        // of later names untouched.
        if (it->second > 0 && --it->second == 0) failures_.erase(it);
        return true;
    }
    return false;
}

void SimulatedDesktop::postGuarded(std::function<void()> fn) {
    // The registry stands for the desktop's lifetime. The task must hold it weakly: a strong
    // pointer would keep it alive, and the check would pass after the desktop was destroyed.
    std::weak_ptr<Registry> alive = registry_;
    scheduler_.post([alive, fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

// ---- Screens and pointer

void SimulatedDesktop::addScreen(Screen screen) {
    screens_.push_back(screen);
}

void SimulatedDesktop::setScreens(std::vector<Screen> screens) {
    screens_ = std::move(screens);
}

void SimulatedDesktop::setMainScreenIndex(std::optional<std::size_t> index) {
    mainScreenIndex_ = index;
}

std::optional<Screen> SimulatedDesktop::mainScreen() {
    // The index is checked at each read because setScreens can shrink the list after it was set.
    if (!mainScreenIndex_ || *mainScreenIndex_ >= screens_.size()) return std::nullopt;
    return screens_[*mainScreenIndex_];
}

void SimulatedDesktop::warpPointer(Point topLeft) {
    record("warp " + simlog::point(topLeft));
    double primaryMaxY = screens_.empty() ? 0 : screens_.front().frame.maxY();
    // The pointer is stored in bottom-left space, so the point is flipped against the top of the
    // first screen, whichever screen is the main one.
    pointer_ = flipPoint(topLeft, primaryMaxY);
}

// ---- Spaces

void SimulatedDesktop::setActiveSpace(SpaceID space) {
    activeSpace_ = space;
    // Setting the Space that is already active notifies as well. Handlers run later, when
    // activeSpace_ already has the new value.
    for (const auto& weak : registry_->spaceChange.snapshot()) {
        postGuarded([weak] {
            if (auto h = weak.lock()) (*h)();
        });
    }
}

void SimulatedDesktop::moveWindowsToSpace(const std::vector<std::uint32_t>& windowNumbers,
                                          SpaceID space) {
    std::vector<std::string> numbers;
    for (auto n : windowNumbers)
        numbers.push_back(std::to_string(n));
    record("moveWindowsToSpace " + simlog::list(numbers) + " " + std::to_string(space));
    // The attempt is logged even when Spaces are unavailable; numbers without a window are skipped
    // below.
    if (!spacesAvailable_) return;
    for (auto n : windowNumbers)
        if (auto* w = window(n)) w->space = space;
}

// ---- Settings

void SimulatedDesktop::setForeignBool(std::string domain, std::string key,
                                      std::optional<bool> value) {
    auto k = std::make_pair(std::move(domain), std::move(key));
    if (value)
        foreignBools_[k] = *value;
    else
        foreignBools_.erase(k);
}

void SimulatedDesktop::setSettingValue(std::string key, std::optional<SettingValue> value) {
    if (value)
        settings_[std::move(key)] = std::move(*value);
    else
        settings_.erase(key);
}

std::optional<SettingValue> SimulatedDesktop::value(std::string_view key) {
    auto it = settings_.find(key);
    if (it == settings_.end()) return std::nullopt;
    return it->second;
}

void SimulatedDesktop::setString(std::string_view key, std::string_view value) {
    record("defaults set " + std::string(key) + " \"" + std::string(value) + "\"");
    settings_[std::string(key)] = std::string(value);
}

void SimulatedDesktop::setBool(std::string_view key, bool value) {
    record("defaults set " + std::string(key) + " " + (value ? "true" : "false"));
    settings_[std::string(key)] = value;
}

void SimulatedDesktop::setNumber(std::string_view key, double value) {
    record("defaults set " + std::string(key) + " " + simlog::number(value));
    settings_[std::string(key)] = value;
}

void SimulatedDesktop::remove(std::string_view key) {
    record("defaults remove " + std::string(key));
    // The removal is logged even if the key was absent.
    if (auto it = settings_.find(key); it != settings_.end()) settings_.erase(it);
}

std::optional<bool> SimulatedDesktop::foreignBool(std::string_view domain, std::string_view key) {
    // The scoped name comes first, so its injected failure is used up before the general one. The
    // caller can't tell a failure from a missing value.
    if (shouldFail({"foreignBool:" + std::string(domain), "foreignBool"})) return std::nullopt;
    auto it = foreignBools_.find({std::string(domain), std::string(key)});
    if (it == foreignBools_.end()) return std::nullopt;
    return it->second;
}

// ---- Haptics

void SimulatedDesktop::perform(HapticPattern pattern) {
    record(std::string("haptic ") +
           (pattern == HapticPattern::levelChange ? "levelChange" : "alignment"));
}

} // namespace vantory
