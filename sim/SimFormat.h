#pragma once

// Canonical text of values in the simulated desktop's event log, short enough to assert.

#include "core/Geometry.h"
#include "port/Input.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantory::simlog {

// Shortest text that reads back as the same double: 10, 10.5, -3.25.
std::string number(double v);
// "(10,20)"
std::string point(Point p);
// "(800x600)"
std::string size(Size s);
// "(x,y,w,h)"
std::string rect(const Rect& r);
// "[a, b]"
std::string list(const std::vector<std::string>& items);
std::string eventType(InputEventType type);

} // namespace vantory::simlog
