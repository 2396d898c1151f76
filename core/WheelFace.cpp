/*
 * Computes the wheel's layout, styling and wording as plain values from the slices, the style and
 * the pointer. Angles come from one WheelGeometry built by drawingGeometry, so sectors, labels and
 * compass ticks agree for the same slice count. A hovered index is first filtered by
 * effectiveHoveredIndex, then drives sectorPose, whose result hoverEdgeArc builds on. The
 * functions hold no shared state, so they can be called in any order as long as a pose and its
 * edge arc use the same style.
 */
#include "core/WheelFace.h"

#include "core/LayoutResolver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace vantory::WheelFace {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double degrees(double d) {
    return d * kPi / 180;
}

// The drawing geometry: only the slice count matters for the angles.
WheelGeometry drawingGeometry(int count) {
    return {std::max(count, 1), 68, 216, 4};
}

// The direction must have length 1 for r to be a distance from the centre.
Point along(Point direction, double r) {
    return {squareCentre.x + direction.x * r, squareCentre.y + direction.y * r};
}
Point unit(double angle) {
    return {std::cos(angle), std::sin(angle)};
}

// The first word of the badge read as a whole decimal number, else 0.
long long leadingCount(const std::optional<std::string>& badge) {
    if (!badge) return 0;
    std::string_view text = *badge;
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return 0;
    text.remove_prefix(begin);
    text = text.substr(0, text.find(' '));
    // std::from_chars does not accept a leading plus sign. With it removed, "+3 new" reads as 3.
    if (text.starts_with('+')) text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects trailing characters as well as overflow, so "12x" gives 0 and not 12.
    if (ec != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

} // namespace

CanvasLayout canvasLayout(Size canvas) {
    // The wheel sits 26 above the middle. On a 1000 × 800 canvas the centre is (500, 374), the
    // banner lies at y 128 and the pill at y 630. At a height of 500 both limits take effect: the
    // banner stops at 22 and the pill at 476.
    const Point c{canvas.width / 2, canvas.height / 2 - 26};
    return {c,
            {c.x, std::max(c.y - 216 - 30, 22.0)},
            {c.x, std::min(c.y + 216 + 40, canvas.height - 24)},
            {c.x - squareSide / 2, c.y - squareSide / 2, squareSide, squareSide}};
}

std::optional<int> effectiveHoveredIndex(std::optional<int> hovered, std::size_t count) {
    // An index left over from a longer ring must become none here. Passed on to sectorPose, it
    // would match no sector and make all of them recede.
    if (!hovered || *hovered < 0 || static_cast<std::size_t>(*hovered) >= count)
        return std::nullopt;
    return hovered;
}

WheelRing otherRing(WheelRing shown) {
    return shown == WheelRing::workspaces ? WheelRing::tactical : WheelRing::workspaces;
}

namespace {
// The trigger mode's gesture, its modifier named as this desktop's keyboards name it.
std::string modeShortcut(TriggerMode mode) {
    switch (mode) {
    case TriggerMode::optionTab:
        return "Alt \u21E5";
    case TriggerMode::capsLock:
        return "\u21EA";
    case TriggerMode::middleMouse:
        return "Mid";
    case TriggerMode::commandTabReplace:
        return "Super \u21E5";
    }
    return {};
}
} // namespace

// Ctrl with Tab goes with the tactical ring and the trigger gesture with the workspaces ring. This
// function and cueShortcutText are mirror images, so a change to one needs the same change in the
// other.
std::string hubShortcutText(WheelRing shown, TriggerMode mode) {
    return shown == WheelRing::tactical ? "Ctrl \u21E5" : modeShortcut(mode);
}

std::string cueShortcutText(WheelRing shown, TriggerMode mode) {
    return shown == WheelRing::workspaces ? "Ctrl \u21E5" : modeShortcut(mode);
}

// ---- Sectors

SectorStyle sectorStyle(WheelVisualStyle style) {
    // The two styles differ only in these three fields. The radii and receded opacity keep their
    // defaults, which labelOffset relies on when it asks for one fixed style.
    SectorStyle s;
    if (style == WheelVisualStyle::liquidOptic) {
        s.cornerRadius = 14;
        s.gapDegrees = 3;
        s.hoverPush = 7;
    } else {
        s.cornerRadius = 6;
        s.gapDegrees = 2;
        s.hoverPush = 3;
    }
    return s;
}

// The looks are filled by position, so their values must follow the field order of SectorLook and
// EdgeArc. Wash and edge arc are set for the hovered looks alone, and both hovered looks must set
// the arc because hoverEdgeArc dereferences it.
SectorLook sectorLook(WheelVisualStyle style, bool hovered) {
    auto shadow = [](double opacity, double radius, double y) {
        return Shadow{{0, 0, 0, opacity}, radius, y};
    };
    if (style == WheelVisualStyle::liquidOptic) {
        if (!hovered)
            return {{0.06, 0.068, 0.085, 0.76},
                    {0.1, 0.11, 0.135, 0.8},
                    shadow(0.26, 9, 4),
                    std::nullopt,
                    0.06,
                    0.22,
                    0.07,
                    0.7,
                    std::nullopt};
        return {{0.14, 0.16, 0.2, 0.86},
                {0.2, 0.22, 0.27, 0.84},
                shadow(0.42, 16, 7),
                0.08,
                0.1,
                0.46,
                0.18,
                0.95,
                SectorLook::EdgeArc{213.5, 2, 0.82, 2, 0.45, 5}};
    }
    if (!hovered)
        return {{0.055, 0.062, 0.076, 0.8},
                {0.088, 0.098, 0.118, 0.84},
                shadow(0.26, 6, 3),
                std::nullopt,
                0.05,
                0.2,
                0.08,
                0.65,
                std::nullopt};
    return {{0.125, 0.14, 0.165, 0.88},
            {0.175, 0.19, 0.22, 0.86},
            shadow(0.42, 12, 5),
            0.07,
            0.09,
            0.4,
            0.16,
            0.9,
            SectorLook::EdgeArc{212.5, 1.5, 0.86, 2.2, 0.4, 4}};
}

SectorPose sectorPose(int index, int count, WheelVisualStyle style,
                      std::optional<int> effectiveHovered) {
    const SectorStyle s = sectorStyle(style);
    SectorPose pose;
    pose.angles = drawingGeometry(count).angles(index);
    pose.direction = unit(pose.angles.mid);
    // A lone slice has no neighbour to be separated from, so its ring stays closed.
    pose.gapDegrees = count < 2 ? 0 : s.gapDegrees;
    pose.cornerRadius = s.cornerRadius;
    pose.hovered = effectiveHovered && *effectiveHovered == index;
    // Sectors recede only while another one is hovered; with no hover all keep full opacity.
    pose.receded = effectiveHovered && !pose.hovered;
    pose.push = pose.hovered ? s.hoverPush : 0;
    pose.opacity = pose.receded ? s.recededOpacity : 1;
    pose.z = pose.hovered ? 2 : 1;
    return pose;
}

ArcSpan hoverEdgeArc(const SectorPose& pose, WheelVisualStyle style) {
    const SectorStyle s = sectorStyle(style);
    const auto arc = *sectorLook(style, true).edgeArc;
    // The same offset the wedge gives its straight edges to open the gap.
    const double g = (s.innerRadius + s.outerRadius) * std::sin(pose.gapDegrees * kPi / 360) / 2;
    // Dividing a length along the arc by its radius gives radians. For the optic style (14 + 4.0 +
    // 2) / 213.5 ≈ 0.094, about 5.4 degrees trimmed from each end.
    const double theta = (pose.cornerRadius + g + arc.extraInset) / arc.radius;
    return {arc.radius, pose.angles.start + theta, pose.angles.end - theta};
}

Point labelOffset(const WheelSliceModel& slice, int index, int count) {
    const SectorStyle s = sectorStyle(WheelVisualStyle::liquidOptic);
    const double mid = drawingGeometry(count).angles(index).mid;
    const Point d = unit(mid);
    Point label{s.labelRadius * d.x, s.labelRadius * d.y};
    // Without a key number there is no badge to avoid, so the label keeps its plain radius.
    if (!slice.keyNumber) return label;
    const Point badge{s.badgeRadius * d.x, s.badgeRadius * d.y};
    const double sine = std::sin(mid);
    // These are the smallest centre distances at which label and badge count as clear of each
    // other. An active tactical slice needs more height than other slices.
    const double tx = sine > 0.2 ? 44 : 64;
    const bool activeTactical = slice.payload.tacticalKind() && slice.isActive;
    const double ty = activeTactical ? 50 : 38;
    // Overlap needs both axes to be too close, and only y is moved. A slice pointing right has its
    // label at (157, 0) and badge at (104, 0): 53 is under 64 and 0 under 38, so the label moves
    // up to y -38. One pointing straight down is already 53 apart in y and stays.
    if (std::fabs(label.x - badge.x) < tx && std::fabs(label.y - badge.y) < ty)
        label.y = sine > 0.01 ? badge.y + ty : badge.y - ty;
    // The 0.01 threshold above treats near-horizontal slices alike: the computed sine of π is a
    // tiny positive number, yet such a label moves up just as one at angle 0 does.
    return label;
}

std::string statusText(TacticalActionKind kind, const std::optional<std::string>& badgeText) {
    // A missing or unreadable badge counts as 0, which reads "0 pins" for glassPin and plain
    // "Waiting" for aiAgentJump.
    const long long k = leadingCount(badgeText);
    switch (kind) {
    case TacticalActionKind::glassPin:
        return k == 1 ? "1 pin" : std::to_string(k) + " pins";
    case TacticalActionKind::quickDrop:
        return "Ready";
    case TacticalActionKind::aiAgentJump:
        return k < 2 ? "Waiting" : std::to_string(k) + " waiting";
    case TacticalActionKind::meetingShield:
    case TacticalActionKind::focusSpotlight:
    case TacticalActionKind::rescueWindows:
        return "On";
    }
    return {};
}

// The hex string is filled only with the hex tint; for the accent tints it stays empty, so the
// tint has to be looked at first.
StatusColor statusColor(TacticalActionKind kind) {
    switch (kind) {
    case TacticalActionKind::meetingShield:
        return {StatusTint::accentGreen, {}};
    case TacticalActionKind::focusSpotlight:
        return {StatusTint::accentOrange, {}};
    case TacticalActionKind::glassPin:
        return {StatusTint::hex, "#38BDF8"};
    case TacticalActionKind::quickDrop:
        return {StatusTint::hex, "#F472B6"};
    case TacticalActionKind::aiAgentJump:
        return {StatusTint::hex, "#A78BFA"};
    case TacticalActionKind::rescueWindows:
        return {StatusTint::hex, "#E2E8F0"};
    }
    return {};
}

IconFan iconFan(const WorkspaceGroup& group) {
    IconFan fan;
    for (std::size_t i = 0; i < group.slots.size() && i < 4; ++i)
        fan.bundleIDs.push_back(group.slots[i].bundleID);
    fan.iconSize = group.slots.size() >= 4 ? 28 : 30;
    return fan;
}

std::string sectorTitle(const WheelSliceModel& slice) {
    return slice.payload.kind() == WheelSlicePayload::Kind::saveCurrentLayout ? "Save layout"
                                                                              : slice.title;
}

// ---- Aim marks and compass

AimMarks aimMarks(std::optional<double> angle, double distance, WheelVisualStyle style) {
    AimMarks marks;
    // Without an angle there is no direction to draw in, so the kind stays none and the other
    // fields keep their defaults.
    if (!angle) return marks;
    const double a = *angle;
    const Point d = unit(a);
    // The pointer has left the hit-test dead zone.
    const bool outside = distance >= 52;
    if (style == WheelVisualStyle::liquidOptic) {
        marks.kind = AimMarks::Kind::opticalArc;
        // The half-widths are 16 degrees here and 7 in the other style, so the arcs span 32 and 14
        // degrees centred on the pointer's direction.
        marks.arc = {82.5, a - degrees(16), a + degrees(16)};
        if (outside) marks.tick = Segment{along(d, 85.5), along(d, 95)};
        return marks;
    }
    marks.kind = AimMarks::Kind::hudVector;
    marks.arc = {83, a - degrees(7), a + degrees(7)};
    // The tip follows the pointer only between 86 and 92: a distance of 60 draws it at 86 and one
    // of 200 at 92. The needle starts at 77, inside the arc's radius of 83, and is present even in
    // the dead zone, where only the dot is withheld.
    const Point tip = along(d, std::clamp(distance, 86.0, 92.0));
    marks.needle = Segment{along(d, 77), tip};
    if (outside) marks.tipDot = tip;
    return marks;
}

CompassTicks compassTicks(int sliceCount) {
    CompassTicks ticks;
    for (int i = 0; i < 60; ++i) {
        // Sixty ticks at 6 degree steps make the full turn, starting at the right and going
        // clockwise.
        const Point d = unit(degrees(i * 6.0));
        ticks.minute.push_back({along(d, 225), along(d, 228)});
    }
    // No slices are treated as one, so the ring still gets one mid and one boundary tick.
    const int n = std::max(sliceCount, 1);
    const WheelGeometry geometry = drawingGeometry(n);
    for (int i = 0; i < n; ++i) {
        const auto angles = geometry.angles(i);
        ticks.slice.push_back({along(unit(angles.mid), 225), along(unit(angles.mid), 232)});
        // Boundary ticks begin at 223, exactly where a wedge of outer radius 216 ends when pushed
        // out by the largest hover push of 7.
        ticks.slice.push_back({along(unit(angles.start), 223), along(unit(angles.start), 230)});
    }
    return ticks;
}

// ---- Hub, cue pill, drop banner

std::string tacticalSubtitle(TacticalActionKind kind, bool isActive, const std::string& subtitle) {
    switch (kind) {
    case TacticalActionKind::meetingShield:
        return isActive ? "Restore windows & mic" : "Hide clutter & mute mic";
    case TacticalActionKind::focusSpotlight:
        return isActive ? "Restore full brightness" : "Dim everything else";
    case TacticalActionKind::glassPin:
        return "Pin a screen region";
    case TacticalActionKind::quickDrop:
        return isActive ? "Pack dropped files" : "Zip or shrink files";
    case TacticalActionKind::aiAgentJump:
        // Only the action's standard subtitle is replaced by the hub's wording; a different one is
        // passed through. The namespace is spelled out because the parameter of the same name
        // hides the function.
        return subtitle == vantory::subtitle(TacticalActionKind::aiAgentJump)
                   ? "Jump to waiting agent"
                   : subtitle;
    case TacticalActionKind::rescueWindows:
        return "Center front window";
    }
    return {};
}

std::string ringSymbol(WheelRing ring) {
    return ring == WheelRing::tactical ? "bolt.fill" : "square.grid.2x2";
}

std::string ringTitle(WheelRing ring) {
    return ring == WheelRing::tactical ? "Tactical" : "Workspaces";
}

HubContent hubContent(const std::optional<WheelSliceModel>& slice, WheelRing ring,
                      const std::string& shortcutText) {
    HubContent hub;
    // The shortcut text is used only in this branch; with a slice present the detail line carries
    // a hint or subtitle instead.
    if (!slice) {
        hub.symbol = ringSymbol(ring);
        hub.title = ringTitle(ring);
        hub.detail = shortcutText;
        return hub;
    }
    hub.hovered = true;
    hub.accentHex = slice->accentHex;
    const auto& payload = slice->payload;
    switch (payload.kind()) {
    case WheelSlicePayload::Kind::workspace:
        hub.kind = HubContent::Kind::workspaceSummary;
        // The kind decides which payload accessor may be dereferenced: group() in this case,
        // tacticalKind() in the next. The group is copied into the result, and symbol stays empty
        // for workspaces.
        hub.group = *payload.group();
        hub.title = hub.group->name;
        hub.detail = hub.group->isSticky ? "Sticky \u00B7 release" : "Release to snap";
        break;
    case WheelSlicePayload::Kind::tactical: {
        const auto kind = *payload.tacticalKind();
        hub.kind = HubContent::Kind::actionSummary;
        hub.symbol = slice->symbolName;
        hub.color = statusColor(kind);
        hub.title = slice->title;
        hub.detail = tacticalSubtitle(kind, slice->isActive, slice->subtitle);
        break;
    }
    case WheelSlicePayload::Kind::saveCurrentLayout:
        hub.kind = HubContent::Kind::actionSummary;
        hub.symbol = "plus.viewfinder";
        hub.color = {StatusTint::hex, "#38BDF8"};
        hub.title = "Save layout";
        hub.detail = "Capture open windows";
        break;
    case WheelSlicePayload::Kind::openEditor:
        // Never placed on the wheel; summarised like an action in its own accent.
        hub.kind = HubContent::Kind::actionSummary;
        hub.symbol = slice->symbolName;
        hub.color = {StatusTint::hex, slice->accentHex};
        hub.title = slice->title;
        hub.detail = slice->subtitle;
        break;
    }
    return hub;
}

std::string cueDigits(int sliceCount) {
    return "1\u2013" + std::to_string(std::max(sliceCount, 1));
}

std::string dropBannerText(int count) {
    if (count == 1) return "Drop 1 file on Drop & Pack";
    return "Drop " + std::to_string(count) + " files on Drop & Pack";
}

// ---- The desktop ghost

std::vector<GhostPane> ghostPanes(const WorkspaceGroup& group, Size screen) {
    std::vector<GhostPane> panes;
    // Written as a negated comparison so that a NaN width is turned away together with zero and
    // negative ones.
    if (!(screen.width > 0)) return panes;
    // The screen rectangle starts at (0, 0), so pane positions are relative to the usable area and
    // not to the desktop.
    const auto frames = LayoutResolver::frames(group, Rect(0, 0, screen.width, screen.height));
    for (std::size_t i = 0; i < group.slots.size(); ++i) {
        const auto it = frames.find(group.slots[i].id);
        // A slot without a frame is skipped, but later panes keep their own slot number, so
        // slotIndex can differ from the position in the result.
        if (it == frames.end()) continue;
        const Rect& r = it->second;
        // Colours repeat from the seventh slot on. The chip switches sides only past 52 percent,
        // so a centred pane stays on the leading, top side: at a width of 1920 the limit is 998.4,
        // a full-width pane has its middle at 960 and a right half at 1440.
        panes.push_back({i, r, static_cast<int>(i % 6), r.midX() > 0.52 * screen.width,
                         r.midY() > 0.52 * screen.height});
    }
    return panes;
}

} // namespace vantory::WheelFace
