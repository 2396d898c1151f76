#pragma once

// Text that the X server hands over, made valid UTF-8 before it crosses the port.

#include <string>
#include <string_view>
#include <vector>

namespace vantory::x11 {

enum class TextEncoding { utf8, latin1 };

// The text up to the first NUL; Latin-1 (ICCCM's STRING) is converted, anything else is
// taken as UTF-8 with invalid sequences replaced.
std::string decodeTextProperty(std::string_view bytes, TextEncoding encoding);

// The NUL-separated texts of a list property such as WM_CLASS (a trailing NUL ends the list).
std::vector<std::string> splitTextList(std::string_view bytes, TextEncoding encoding);

} // namespace vantory::x11
