#pragma once

// The slot arrangements the Studio offers when a workspace is laid out. A template exists only
// in the program; the Studio copies its rectangles into the slots of a group.

#include "core/WorkspaceModel.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace vantory {

enum class LayoutTemplate { mainPlusTwo, tripleColumns, balancedThree, dualFocus, commandQuad };

// In declaration order, as the Studio's template chooser lists them.
inline constexpr std::array<LayoutTemplate, 5> allLayoutTemplates{
    LayoutTemplate::mainPlusTwo, LayoutTemplate::tripleColumns, LayoutTemplate::balancedThree,
    LayoutTemplate::dualFocus, LayoutTemplate::commandQuad};

// The case name; making a template from it is an exact, case-sensitive match.
std::string_view rawValue(LayoutTemplate t);
std::optional<LayoutTemplate> layoutTemplateFromRaw(std::string_view raw);
std::string_view title(LayoutTemplate t);
// The rectangles in slot order, the main (top-left) one first; the same on every call.
std::vector<NormalizedRect> rects(LayoutTemplate t);

} // namespace vantory
