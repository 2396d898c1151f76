#pragma once

// What the open wheel shows, as plain values: where each layer sits on the canvas, how each
// sector is posed and styled, where the aim marks and compass ticks go, what the hub, cue pill
// and drop banner say, and where the desktop ghost's panes and chips lie. The views only paint
// these values. All wheel drawings use a 500 × 500 square centred on the wheel centre, with
// (250, 250) as centre, y down and angles in radians clockwise from the right.

#include "core/Color.h"
#include "core/Geometry.h"
#include "core/WheelGeometry.h"
#include "core/WheelVocabulary.h"
#include "core/WorkspaceModel.h"

#include <optional>
#include <string>
#include <vector>

namespace vantory::WheelFace {

inline constexpr double squareSide = 500;
inline constexpr Point squareCentre{250, 250};

struct Segment {
    Point from;
    Point to;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// A circular arc about the square's centre from start to end through increasing angles.
struct ArcSpan {
    double radius = 0;
    double start = 0;
    double end = 0;
    friend bool operator==(const ArcSpan&, const ArcSpan&) = default;
};

// ---- The canvas

struct CanvasLayout {
    Point centre;
    Point bannerCentre;
    Point pillCentre;
    // The 500 × 500 wheel square.
    Rect square;
};
CanvasLayout canvasLayout(Size canvas);

// The hovered index when it names a slice, else none.
std::optional<int> effectiveHoveredIndex(std::optional<int> hovered, std::size_t count);
WheelRing otherRing(WheelRing shown);
// The hub names the shortcut of the ring on screen, the cue pill that of the other ring.
std::string hubShortcutText(WheelRing shown, TriggerMode mode);
std::string cueShortcutText(WheelRing shown, TriggerMode mode);

// ---- Sectors

struct SectorStyle {
    double innerRadius = 90;
    double outerRadius = 216;
    double cornerRadius = 0;
    double gapDegrees = 0;
    double hoverPush = 0;
    double recededOpacity = 0.94;
    double badgeRadius = 104;
    double labelRadius = 157;
};
SectorStyle sectorStyle(WheelVisualStyle style);

struct Shadow {
    Rgba color;
    double radius = 0;
    double y = 0;
};

// The layers of one wedge in one style, at rest or hovered.
struct SectorLook {
    Rgba bodyInner;
    Rgba bodyOuter;
    Shadow bodyShadow;
    std::optional<double> washOpacity;
    double sheenOpacity = 0;
    double rimTopOpacity = 0;
    double rimBottomOpacity = 0;
    double rimWidth = 0;
    // Hovered only.
    struct EdgeArc {
        double radius = 0;
        double extraInset = 0;
        double whiteOpacity = 0;
        double lineWidth = 0;
        double glowOpacity = 0;
        double glowRadius = 0;
    };
    std::optional<EdgeArc> edgeArc;
};
SectorLook sectorLook(WheelVisualStyle style, bool hovered);

struct SectorPose {
    WheelGeometry::SliceAngles angles;
    // (cos mid, sin mid).
    Point direction;
    // 0 for a single slice, which is a closed ring.
    double gapDegrees = 0;
    double cornerRadius = 0;
    // Along direction, for the wedge and its content alike.
    double push = 0;
    double opacity = 1;
    bool hovered = false;
    bool receded = false;
    // Stacking among the surfaces: 2 hovered, else 1.
    int z = 1;
};
SectorPose sectorPose(int index, int count, WheelVisualStyle style,
                      std::optional<int> effectiveHovered);
// The bright arc along the hovered wedge's outer edge, stopping short of its rounded corners.
ArcSpan hoverEdgeArc(const SectorPose& pose, WheelVisualStyle style);

// The label's centre relative to the wheel centre, kept clear of the number badge.
Point labelOffset(const WheelSliceModel& slice, int index, int count);
// The status capsule of an active tactical slice.
std::string statusText(TacticalActionKind kind, const std::optional<std::string>& badgeText);

// The fixed status colour of each action; the two accents come from the design tokens.
enum class StatusTint { accentGreen, accentOrange, hex };
struct StatusColor {
    StatusTint tint = StatusTint::hex;
    std::string hex;
    friend bool operator==(const StatusColor&, const StatusColor&) = default;
};
StatusColor statusColor(TacticalActionKind kind);

struct IconFan {
    std::vector<std::string> bundleIDs;
    double iconSize = 30;
    friend bool operator==(const IconFan&, const IconFan&) = default;
};
// The first four slots' applications, smaller when there are four or more.
IconFan iconFan(const WorkspaceGroup& group);
// "Save layout" for the save-layout slice, else the slice's title.
std::string sectorTitle(const WheelSliceModel& slice);

// ---- Aim marks and compass

struct AimMarks {
    enum class Kind { none, opticalArc, hudVector };
    Kind kind = Kind::none;
    ArcSpan arc;
    // Optical: the short tick beyond the arc, once out of the dead zone.
    std::optional<Segment> tick;
    // HUD: the needle from the arc outwards, and its tip dot once out of the dead zone.
    std::optional<Segment> needle;
    std::optional<Point> tipDot;
};
AimMarks aimMarks(std::optional<double> angle, double distance, WheelVisualStyle style);

struct CompassTicks {
    std::vector<Segment> minute;
    // A mid tick, then a boundary tick, per slice.
    std::vector<Segment> slice;
};
CompassTicks compassTicks(int sliceCount);

// ---- Hub, cue pill, drop banner

std::string tacticalSubtitle(TacticalActionKind kind, bool isActive, const std::string& subtitle);

struct HubContent {
    enum class Kind { ringHeader, workspaceSummary, actionSummary };
    Kind kind = Kind::ringHeader;
    std::string symbol;
    std::string title;
    // The keycap text (ring header), the hint (workspace) or the subtitle (action).
    std::string detail;
    StatusColor color;
    std::optional<WorkspaceGroup> group;
    // Whether the disc shows its hovered look (accent glow, brighter rim).
    bool hovered = false;
    std::string accentHex;
};
HubContent hubContent(const std::optional<WheelSliceModel>& slice, WheelRing ring,
                      const std::string& shortcutText);

std::string ringSymbol(WheelRing ring);
std::string ringTitle(WheelRing ring);
// "1–N" with N = max(count, 1).
std::string cueDigits(int sliceCount);
std::string dropBannerText(int count);

// ---- The desktop ghost

struct GhostPane {
    std::size_t slotIndex = 0;
    Rect rect;
    // Index into the six-colour slot palette.
    int paletteIndex = 0;
    bool chipTrailing = false;
    bool chipBottom = false;
};
// One pane per slot that gets a frame in the screen's usable size; none for a zero width.
std::vector<GhostPane> ghostPanes(const WorkspaceGroup& group, Size screen);

} // namespace vantory::WheelFace
