/*
 * Maps each layout template to its case name, its display title and its slot rectangles in the
 * unit square. The three switches have no default, so compilers that check enum switches can point
 * out a new template without a case; the empty returns after them serve only values outside the
 * enumeration. A new template must also join allLayoutTemplates to be found by name.
 */
#include "core/LayoutTemplates.h"

namespace vantory {

namespace {

// Nearest doubles to one and two thirds; the third column starts at 2/3, not at 1 - 1/3.
constexpr double kThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;

} // namespace

std::string_view rawValue(LayoutTemplate t) {
    switch (t) {
    case LayoutTemplate::mainPlusTwo:
        return "mainPlusTwo";
    case LayoutTemplate::tripleColumns:
        return "tripleColumns";
    case LayoutTemplate::balancedThree:
        return "balancedThree";
    case LayoutTemplate::dualFocus:
        return "dualFocus";
    case LayoutTemplate::commandQuad:
        return "commandQuad";
    }
    return {};
}

std::optional<LayoutTemplate> layoutTemplateFromRaw(std::string_view raw) {
    // Searching through rawValue keeps a single list of names for both directions.
    for (auto t : allLayoutTemplates)
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

std::string_view title(LayoutTemplate t) {
    switch (t) {
    case LayoutTemplate::mainPlusTwo:
        return "Main + 2 Stack (58 / 42)";
    case LayoutTemplate::tripleColumns:
        return "Triple Columns (33 / 33 / 33)";
    case LayoutTemplate::balancedThree:
        return "Half + 2 Stack (50 / 25 / 25)";
    case LayoutTemplate::dualFocus:
        return "Dual Focus (60 / 40)";
    case LayoutTemplate::commandQuad:
        return "Command Quad (2\u00D72)";
    }
    return {};
}

// fixedArrangement in the layout repair writes out the same numbers for mainPlusTwo, dualFocus and
// commandQuad, so a change here does not reach re-tiled groups.
std::vector<NormalizedRect> rects(LayoutTemplate t) {
    switch (t) {
    case LayoutTemplate::mainPlusTwo:
        return {{0, 0, 0.58, 1}, {0.58, 0, 0.42, 0.5}, {0.58, 0.5, 0.42, 0.5}};
    case LayoutTemplate::tripleColumns:
        return {{0, 0, kThird, 1}, {kThird, 0, kThird, 1}, {kTwoThirds, 0, kThird, 1}};
    case LayoutTemplate::balancedThree:
        return {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    case LayoutTemplate::dualFocus:
        return {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}};
    case LayoutTemplate::commandQuad: // row by row, unlike the others
        return {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    }
    return {};
}

} // namespace vantory
