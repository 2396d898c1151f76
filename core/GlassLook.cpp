#include "core/GlassLook.h"

#include <algorithm>

namespace vantory {

CrystalGlassLook crystalGlassLook(bool isSelected, double darkDepth) {
    if (isSelected)
        return {white(0.14), {white(0.24), white(0.10)}, {white(0.68), white(0.18)}, 1.0};
    return {black(darkDepth * 0.55),
            {grey(0.16, darkDepth), grey(0.06, std::min(darkDepth + 0.18, 0.88))},
            {white(0.3), white(0.06)},
            0.75};
}

} // namespace vantory
