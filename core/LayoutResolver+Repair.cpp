#include "core/LayoutResolver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace vantory::LayoutResolver {

namespace {

// Two slots overlapping by more than this much of the unit square count as covering each other.
constexpr double kMaxOverlapArea = 0.015;
// Slots at least this tall are side-by-side columns whose left edges a repair keeps.
constexpr double kColumnHeight = 0.85;
// A re-tiled column narrower than this gives way to equal columns.
constexpr double kMinColumnWidth = 0.18;

// The tolerance-based orders are not transitive, so the insertion procedure itself fixes the
// result: each element moves toward the front past every predecessor it precedes and stops at
// the first one it does not. Equal elements keep their order.
template <class T, class Precedes> void insertionSort(std::vector<T>& items, Precedes precedes) {
    for (std::size_t i = 1; i < items.size(); ++i) {
        for (std::size_t j = i; j > 0 && precedes(items[j], items[j - 1]); --j) {
            std::swap(items[j], items[j - 1]);
        }
    }
}

// Slots read left to right by stored x, top to bottom when their x values are within 0.06.
bool slotPrecedes(const NormalizedRect& a, const NormalizedRect& b) {
    constexpr double kSameColumn = 0.06;
    if (std::fabs(a.x - b.x) > kSameColumn) return a.x < b.x;
    return a.y < b.y;
}

// Windows likewise, by the left edges of their frames within 60 points.
bool windowPrecedes(const WindowRecord& a, const WindowRecord& b) {
    constexpr double kSameColumn = 60;
    if (std::fabs(a.frame.minX() - b.frame.minX()) > kSameColumn)
        return a.frame.minX() < b.frame.minX();
    return a.frame.minY() < b.frame.minY();
}

bool hasNoticeableOverlap(const std::vector<LayoutSlot>& slots) {
    std::vector<NormalizedRect> rects;
    rects.reserve(slots.size());
    for (const LayoutSlot& s : slots)
        rects.push_back(s.rect.clamped());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const NormalizedRect& a = rects[i];
            const NormalizedRect& b = rects[j];
            const double w = std::max(0.0, std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x));
            const double h = std::max(0.0, std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y));
            if (w * h > kMaxOverlapArea) return true;
        }
    }
    return false;
}

// n equal full-height columns; k · (1/n) as written, so the third of five starts at
// 0.6000000000000001.
std::vector<NormalizedRect> equalColumns(std::size_t n) {
    std::vector<NormalizedRect> rects;
    const double step = 1.0 / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k)
        rects.push_back({static_cast<double>(k) * step, 0, step, 1});
    return rects;
}

// The built-in arrangement for short slots, by count: main and side, main and two stacked, a
// quad (top left, top right, bottom left, bottom right), else equal columns.
std::vector<NormalizedRect> fixedArrangement(std::size_t n) {
    switch (n) {
    case 2:
        return {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}};
    case 3:
        return {{0, 0, 0.58, 1}, {0.58, 0, 0.42, 0.5}, {0.58, 0.5, 0.42, 0.5}};
    case 4:
        return {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    default:
        return equalColumns(n);
    }
}

// Columns that keep their stored left edges (in reading order `order`), or equal columns when
// one of them would be narrower than the minimum.
std::vector<NormalizedRect> columnsKeepingEdges(const std::vector<LayoutSlot>& slots,
                                                const std::vector<std::size_t>& order) {
    const std::size_t n = order.size();
    std::vector<NormalizedRect> rects(n);
    const double first = slots[order[1]].rect.x;
    if (first < kMinColumnWidth) return equalColumns(n);
    rects[0] = {0, 0, first, 1};
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double left = rects[k].maxX();
        const double width = (k + 2 == n) ? 1 - left : slots[order[k + 2]].rect.x - left;
        if (width < kMinColumnWidth) return equalColumns(n);
        rects[k + 1] = {left, 0, width, 1};
    }
    return rects;
}

} // namespace

WorkspaceGroup repairLayout(WorkspaceGroup group) {
    std::vector<LayoutSlot>& slots = group.slots;
    if (slots.size() < 2 || !hasNoticeableOverlap(slots)) return group;

    std::vector<std::size_t> order(slots.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    insertionSort(order, [&](std::size_t a, std::size_t b) {
        return slotPrecedes(slots[a].rect, slots[b].rect);
    });

    const bool allColumns = std::all_of(slots.begin(), slots.end(), [](const LayoutSlot& s) {
        return s.rect.height >= kColumnHeight;
    });
    // The k-th rectangle goes to the k-th slot in reading order.
    const std::vector<NormalizedRect> rects =
        allColumns ? columnsKeepingEdges(slots, order) : fixedArrangement(slots.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        slots[order[k]].rect = rects[k];
    return group;
}

std::optional<WorkspaceGroup>
captureGroup(const std::string& name, const std::vector<WindowRecord>& windows, const Rect& area) {
    constexpr double kMinArea = 100;
    constexpr std::size_t kMaxWindows = 4;
    if (windows.empty() || !(area.w() > kMinArea && area.h() > kMinArea)) return std::nullopt;

    std::vector<WindowRecord> kept(windows.begin(),
                                   windows.begin() + std::min(windows.size(), kMaxWindows));
    insertionSort(kept, windowPrecedes);

    // Snapped to the area's edges and to hundredths, so that a capture reads like a template.
    constexpr double kEdgeSnap = 0.03;
    constexpr double kReachesEnd = 0.97;
    constexpr double kMinFraction = 0.15;
    const auto hundredths = [](double v) { return std::round(v * 100) / 100; };
    const auto origin = [&](double r) {
        if (r < kEdgeSnap) return 0.0;
        if (r > 1) return 1.0;
        return hundredths(r);
    };
    const auto extent = [&](double start, double r) {
        if (start + r > kReachesEnd) return std::max(1 - start, kMinFraction);
        return std::max(hundredths(r), kMinFraction);
    };

    const double W = area.w(), H = area.h();
    WorkspaceGroup group;
    group.id = Uuid::random();
    group.name = name;
    for (const WindowRecord& w : kept) {
        const double x = origin((w.frame.minX() - area.minX()) / W);
        const double y = origin((w.frame.minY() - area.minY()) / H);
        const NormalizedRect rect{x, y, extent(x, w.frame.w() / W), extent(y, w.frame.h() / H)};

        LayoutSlot slot;
        slot.id = Uuid::random();
        slot.bundleID = w.bundleID;
        slot.appName = w.appName;
        slot.preferredWindowTitle = w.title;
        slot.rect = rect.clamped();
        slot.minWidth = 360;
        slot.minHeight = 260;
        if (!group.slots.empty()) group.subtitle += " \u00B7 ";
        group.subtitle += w.appName;
        group.slots.push_back(std::move(slot));
    }
    group.symbolName = "square.grid.2x2.fill";
    group.accentHex = "#38BDF8";
    group.isSticky = true;
    group.gap = 8;
    group.outerPadding = 8;
    return repairLayout(std::move(group));
}

} // namespace vantory::LayoutResolver
