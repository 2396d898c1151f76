/*
 * Decides which screen a window belongs to and refits frames to a screen, from the arguments
 * alone. dominantScreenIndex tallies windows through isWindow, so a change to that rule also moves
 * the majority. translatedFrame rebuilds a frame from its ratios to the source screen, while
 * frameAvoidingBottomBar only ever cuts height.
 */
#include "core/LayoutResolver.h"

#include <algorithm>

namespace vantory::LayoutResolver {

bool isWindow(const Rect& window, const Rect& screen) {
    // A window mostly on a screen counts for it even when its centre lies elsewhere.
    constexpr double kMinShare = 0.35;
    // The negated test also refuses NaN sizes and keeps the area division below from a zero
    // divisor.
    if (!(window.w() > 0 && window.h() > 0)) return false;
    if (screen.contains(window.center())) return true;
    const Rect common = window.intersection(screen);
    if (common.isEmpty()) return false;
    return (common.w() * common.h()) / (window.w() * window.h()) >= kMinShare;
}

Rect translatedFrame(const Rect& frame, const Rect& source, const Rect& target, double minWidth,
                     double minHeight) {
    constexpr double kMinScreen = 100;
    constexpr double kMinRatio = 0.12;  // a tiny window stays visible on the target
    constexpr double kMaxOrigin = 0.92; // a window starting near the far edge stays on screen
    if (!(source.w() > kMinScreen && source.h() > kMinScreen && target.w() > kMinScreen &&
          target.h() > kMinScreen))
        return target;

    const double rx = (frame.minX() - source.minX()) / source.w();
    const double ry = (frame.minY() - source.minY()) / source.h();
    const double rw = frame.w() / source.w();
    const double rh = frame.h() / source.h();

    const auto sizeRatio = [&](double r) { return r <= kMinRatio ? kMinRatio : std::min(r, 1.0); };
    const auto originRatio = [&](double r) { return r <= 0 ? 0.0 : std::min(r, kMaxOrigin); };

    // The target's width is applied after the minimum and so wins over it. A ratio of 0.05 on a
    // target 1000 wide becomes 0.12, then 120, and a minimum of 360 raises it to 360.
    const double width =
        std::min(std::max(roundPoint(sizeRatio(rw) * target.w()), minWidth), target.w());
    const double height =
        std::min(std::max(roundPoint(sizeRatio(rh) * target.h()), minHeight), target.h());
    // The far limit comes last, with the final width: on a target from 0 to 1000, a ratio of 0.95
    // is cut to 0.92, giving 920, and a width of 360 pulls it back to 640.
    const double x =
        std::min(std::max(roundPoint(target.minX() + originRatio(rx) * target.w()), target.minX()),
                 target.maxX() - width);
    const double y =
        std::min(std::max(roundPoint(target.minY() + originRatio(ry) * target.h()), target.minY()),
                 target.maxY() - height);
    return {roundPoint(x), roundPoint(y), roundPoint(width), roundPoint(height)};
}

std::optional<std::size_t> dominantScreenIndex(const std::vector<Rect>& windows,
                                               const std::vector<Rect>& screens,
                                               std::size_t current) {
    if (screens.size() < 2 || current >= screens.size() || windows.empty()) return std::nullopt;

    // Each window counts for the first screen it is on, or nowhere.
    std::vector<std::size_t> counts(screens.size(), 0);
    std::size_t total = 0;
    for (const Rect& w : windows) {
        for (std::size_t i = 0; i < screens.size(); ++i) {
            if (isWindow(w, screens[i])) {
                ++counts[i];
                ++total;
                break;
            }
        }
    }

    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (i == current || counts[i] == 0) continue;
        if (!best || counts[i] > counts[*best]) best = i;
    }
    // Windows on no screen are missing from total. With 1 on the current screen, 2 on the best and
    // 1 elsewhere, 2 * 2 >= 4 holds; a tie with the current screen moves nothing.
    if (best && counts[current] < counts[*best] && 2 * counts[*best] >= total) return best;
    return std::nullopt;
}

Rect frameAvoidingBottomBar(const Rect& frame, const Rect& bar, double extraDepth, double margin) {
    constexpr double kMinBarWidth = 300;
    constexpr double kMinBarHeight = 40;
    constexpr double kMaxBarHeight = 240;
    constexpr double kBottomReach = 32; // how far above the frame's bottom a bar may end
    constexpr double kTallBar = 120;    // a tall bar window draws its bar in its lower part
    constexpr double kMinKeptHeight = 320;

    const bool applies = bar.w() >= kMinBarWidth && bar.h() >= kMinBarHeight &&
                         bar.h() <= kMaxBarHeight && bar.maxY() >= frame.maxY() - kBottomReach &&
                         bar.intersects(frame);
    if (!applies) return frame;

    // A bar 200 tall starting at 880, with extraDepth 60 and margin 8, puts the new bottom at 932;
    // one 80 tall starting at 1000 puts it at 992.
    const double bottom =
        bar.h() < kTallBar ? bar.minY() - margin : bar.minY() + extraDepth - margin;
    // A cut that would leave 320 or less of height is dropped and the frame stays whole.
    if (!(bottom > frame.minY() + kMinKeptHeight)) return frame;
    return {frame.minX(), frame.minY(), frame.w(), std::min(bottom - frame.minY(), frame.h())};
}

} // namespace vantory::LayoutResolver
