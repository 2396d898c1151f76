#pragma once

// What standard error says when a connection to the display is lost, Pivora's own or the
// toolkit's: one line, and Pivora ends then.

#include <string>

namespace vantory::x11 {

// error: xcb's code, 0 when not known.
std::string connectionLostLine(int error);

} // namespace vantory::x11
