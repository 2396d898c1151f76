#include "core/FrameOrder.h"

namespace vantory {

std::vector<std::size_t> orderFreeTargetsFirst(const std::vector<Rect>& current,
                                               const std::vector<Rect>& targets) {
    const std::size_t n = targets.size();
    std::vector<std::size_t> order;
    order.reserve(n);
    std::vector<bool> moved(n, false);
    // A batch is a workspace's windows: a few, rarely tens, so the quadratic scan per pick is fine.
    auto covers = [&](std::size_t i) {
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && !moved[j] && targets[i].intersects(current[j]))
                return true;
        return false;
    };
    while (order.size() < n) {
        std::size_t pick = n;
        std::size_t firstLeft = n;
        for (std::size_t i = 0; i < n && pick == n; ++i) {
            if (moved[i]) continue;
            if (firstLeft == n) firstLeft = i;
            if (!covers(i)) pick = i;
        }
        if (pick == n) pick = firstLeft;
        moved[pick] = true;
        order.push_back(pick);
    }
    return order;
}

} // namespace vantory
