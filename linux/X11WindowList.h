#pragma once

// The window list from the stacking order of client windows, front to back. Desktop windows
// and this program's own windows are never listed.

#include "linux/X11Context.h"
#include "port/WindowList.h"

namespace vantory {

class X11WindowList final : public WindowList {
public:
    explicit X11WindowList(X11Context& context) : ctx_(context) {}
    std::optional<std::vector<WindowInfo>> copyWindowList(WindowListScope scope) override;

private:
    X11Context& ctx_;
};

} // namespace vantory
