#pragma once

// The three plain values every part of the program hands around: a workspace (group), its
// ordered slots (one application window each) and each slot's rectangle in fractions of a usable
// screen area. Texts compare equal under canonical Unicode equivalence; nothing is trimmed or
// case-folded. Hashes agree with that equality and are never stored.

#include "core/Uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

// A rectangle in fractions of a usable area: origin top-left, y growing downward. Stored values
// are unconstrained; geometry uses clamped().
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    // Moved and shrunk into the unit square: origin in 0...0.95, size at least 0.05.
    NormalizedRect clamped() const;

    friend bool operator==(const NormalizedRect&, const NormalizedRect&) = default;
};

struct LayoutSlot {
    Uuid id;
    std::string bundleID;
    std::string appName;
    std::optional<std::string> preferredWindowTitle;
    NormalizedRect rect;
    double minWidth = 0;
    double minHeight = 0;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> startupCommand;
    std::optional<std::string> browserProfileDirectory;
    std::optional<std::string> browserProfileName;
    std::optional<std::string> startupURL;

    friend bool operator==(const LayoutSlot& a, const LayoutSlot& b);
};

struct WorkspaceGroup {
    Uuid id;
    std::string name;
    std::string subtitle;
    std::string symbolName;
    std::string accentHex;
    std::vector<LayoutSlot> slots;
    bool isSticky = false;
    double gap = 0;
    double outerPadding = 0;

    friend bool operator==(const WorkspaceGroup& a, const WorkspaceGroup& b);
};

// Building blocks for hashes that must agree with the equalities above.
namespace hashing {
inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
// -0 and 0 compare equal, so they hash alike.
std::size_t ofDouble(double value);
// Canonically equivalent texts hash alike (the composed form is hashed).
std::size_t ofText(std::string_view value);
std::size_t ofOptionalText(const std::optional<std::string>& value);
} // namespace hashing

} // namespace vantory

template <> struct std::hash<vantory::NormalizedRect> {
    std::size_t operator()(const vantory::NormalizedRect& r) const noexcept;
};
template <> struct std::hash<vantory::LayoutSlot> {
    std::size_t operator()(const vantory::LayoutSlot& s) const noexcept;
};
template <> struct std::hash<vantory::WorkspaceGroup> {
    std::size_t operator()(const vantory::WorkspaceGroup& g) const noexcept;
};
