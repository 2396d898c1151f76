#pragma once

// How a client window reads as an accessibility window: its subrole and its list layer follow
// from the first type it announces and from transient-for.

#include <optional>
#include <string>

namespace vantory::x11 {

// The kinds of _NET_WM_WINDOW_TYPE that matter here; the first type a window lists decides
// (a Qt tool window lists UTILITY before NORMAL).
enum class WindowKind { normal, dialog, utility, splash, dock, desktop, other };

// "AXStandardWindow", "AXDialog" or "AXFloatingWindow"; none for docks and desktops, which are
// no application window at all.
std::optional<std::string> subroleFor(WindowKind kind, bool transient);

// The list layer: 0 for ordinary windows, 3 for windows kept above, 20 for docks and panels,
// -1 for windows kept below.
int layerFor(WindowKind kind, bool above, bool below);

} // namespace vantory::x11
