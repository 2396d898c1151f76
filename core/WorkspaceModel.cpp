/*
 * Decides when slots and groups count as the same value, hashes them and their rectangles to
 * match, and bounds a stored rectangle for geometry. Group equality and hashing descend into the
 * slots, and slots into their rectangle, so a nested change reaches the group. Slots and groups
 * list their fields by hand in both places: a field hashed but not compared would let equal values
 * hash apart, and one left out of the comparison would make differing values equal.
 */
#include "core/WorkspaceModel.h"

#include "core/Text.h"

#include <algorithm>

namespace vantory {

namespace {

constexpr double kMaxOrigin = 0.95;
constexpr double kMinExtent = 0.05;

bool sameText(const std::string& a, const std::string& b) {
    return text::canonicallyEqual(a, b);
}

// An absent text differs from an empty one. Past the first check both sides are present or both
// absent, so testing one is enough.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || text::canonicallyEqual(*a, *b);
}

} // namespace

NormalizedRect NormalizedRect::clamped() const {
    // The constant stands first in each inner max, so a NaN compares false and yields the
    // constant: a NaN origin becomes 0 and a NaN size the minimum.
    const double cx = std::min(kMaxOrigin, std::max(0.0, x));
    const double cy = std::min(kMaxOrigin, std::max(0.0, y));
    const double w0 = std::max(kMinExtent, width);
    const double h0 = std::max(kMinExtent, height);
    // The origin is settled first and the size gives way: x 0.7 with width 0.5 keeps x and shrinks
    // the width to 0.3. An origin capped at 0.95 still leaves room for the minimum size.
    const double cw = (1 - cx < w0) ? 1 - cx : w0;
    const double ch = (1 - cy < h0) ? 1 - cy : h0;
    return {cx, cy, cw, ch};
}

bool operator==(const LayoutSlot& a, const LayoutSlot& b) {
    return a.id == b.id && sameText(a.bundleID, b.bundleID) && sameText(a.appName, b.appName) &&
           sameText(a.preferredWindowTitle, b.preferredWindowTitle) && a.rect == b.rect &&
           a.minWidth == b.minWidth && a.minHeight == b.minHeight &&
           sameText(a.workingDirectory, b.workingDirectory) &&
           sameText(a.startupCommand, b.startupCommand) &&
           sameText(a.browserProfileDirectory, b.browserProfileDirectory) &&
           sameText(a.browserProfileName, b.browserProfileName) &&
           sameText(a.startupURL, b.startupURL);
}

// Slots compare in sequence, so the same slots in another order make a different group. Numbers
// compare exactly, without tolerance.
bool operator==(const WorkspaceGroup& a, const WorkspaceGroup& b) {
    return a.id == b.id && sameText(a.name, b.name) && sameText(a.subtitle, b.subtitle) &&
           sameText(a.symbolName, b.symbolName) && sameText(a.accentHex, b.accentHex) &&
           a.slots == b.slots && a.isSticky == b.isSticky && a.gap == b.gap &&
           a.outerPadding == b.outerPadding;
}

namespace hashing {

std::size_t ofDouble(double value) {
    if (value == 0) value = 0; // folds -0 into +0
    return std::hash<double>{}(value);
}

std::size_t ofText(std::string_view value) {
    return std::hash<std::string>{}(text::nfc(value));
}

std::size_t ofOptionalText(const std::optional<std::string>& value) {
    // The added 1 keeps a present text whose hash is 0 apart from an absent one.
    return value ? ofText(*value) * 31 + 1 : 0;
}

} // namespace hashing

} // namespace vantory

using namespace vantory;

std::size_t std::hash<NormalizedRect>::operator()(const NormalizedRect& r) const noexcept {
    std::size_t h = 0;
    hashing::combine(h, hashing::ofDouble(r.x));
    hashing::combine(h, hashing::ofDouble(r.y));
    hashing::combine(h, hashing::ofDouble(r.width));
    hashing::combine(h, hashing::ofDouble(r.height));
    return h;
}

std::size_t std::hash<LayoutSlot>::operator()(const LayoutSlot& s) const noexcept {
    std::size_t h = 0;
    hashing::combine(h, std::hash<Uuid>{}(s.id));
    hashing::combine(h, hashing::ofText(s.bundleID));
    hashing::combine(h, hashing::ofText(s.appName));
    hashing::combine(h, hashing::ofOptionalText(s.preferredWindowTitle));
    hashing::combine(h, std::hash<NormalizedRect>{}(s.rect));
    hashing::combine(h, hashing::ofDouble(s.minWidth));
    hashing::combine(h, hashing::ofDouble(s.minHeight));
    hashing::combine(h, hashing::ofOptionalText(s.workingDirectory));
    hashing::combine(h, hashing::ofOptionalText(s.startupCommand));
    hashing::combine(h, hashing::ofOptionalText(s.browserProfileDirectory));
    hashing::combine(h, hashing::ofOptionalText(s.browserProfileName));
    hashing::combine(h, hashing::ofOptionalText(s.startupURL));
    return h;
}

std::size_t std::hash<WorkspaceGroup>::operator()(const WorkspaceGroup& g) const noexcept {
    std::size_t h = 0;
    hashing::combine(h, std::hash<Uuid>{}(g.id));
    hashing::combine(h, hashing::ofText(g.name));
    hashing::combine(h, hashing::ofText(g.subtitle));
    hashing::combine(h, hashing::ofText(g.symbolName));
    hashing::combine(h, hashing::ofText(g.accentHex));
    // The count goes in before the slots, so lists of different length already differ here;
    // combine depends on order, as the slot comparison does.
    hashing::combine(h, g.slots.size());
    for (const auto& slot : g.slots)
        hashing::combine(h, std::hash<LayoutSlot>{}(slot));
    hashing::combine(h, g.isSticky ? 1 : 2);
    hashing::combine(h, hashing::ofDouble(g.gap));
    hashing::combine(h, hashing::ofDouble(g.outerPadding));
    return h;
}
