/*
 * Maps a window's kind and its state flags to the subrole and layer that accessibility callers
 * expect.
 */
#include "linux/WindowRole.h"

namespace vantory::x11 {

namespace {
constexpr int floatingLayer = 3;
constexpr int dockLayer = 20;
} // namespace

std::optional<std::string> subroleFor(WindowKind kind, bool transient) {
    switch (kind) {
    case WindowKind::normal:
        // EWMH: a transient window without a type is a dialog.
        return transient ? "AXDialog" : "AXStandardWindow";
    case WindowKind::dialog:
        return "AXDialog";
    case WindowKind::utility:
    case WindowKind::splash:
    case WindowKind::other:
        return "AXFloatingWindow";
    case WindowKind::dock:
    // Callers take the missing subrole as the sign that this is no application window.
    case WindowKind::desktop:
        return std::nullopt;
    }
    return std::nullopt;
}

int layerFor(WindowKind kind, bool above, bool below) {
    // The kind outranks the flags: a dock marked below still gets 20.
    if (kind == WindowKind::dock) return dockLayer;
    if (above) return floatingLayer;
    if (below) return -1;
    return 0;
}

} // namespace vantory::x11
