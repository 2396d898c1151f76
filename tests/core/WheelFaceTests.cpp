// The wheel's face as values: canvas positions, shortcut texts, sector poses and label offsets,
// status texts, aim marks, compass ticks, hub contents and the ghost's panes.

#include "core/WheelFace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantory {
namespace {

using namespace WheelFace;
constexpr double kPi = std::numbers::pi;

// Texts, symbol and colour come from the per-kind lookups, so the slice starts with its kind's
// stock subtitle. The key number is set, which matters to the label tests.
WheelSliceModel tacticalSlice(TacticalActionKind kind, bool active = false,
                              std::optional<std::string> badge = std::nullopt) {
    WheelSliceModel s;
    s.id = "t";
    s.keyNumber = 1;
    s.title = std::string(title(kind));
    s.subtitle = std::string(subtitle(kind));
    s.symbolName = std::string(symbolName(kind));
    s.accentHex = std::string(accentHex(kind));
    s.badgeText = std::move(badge);
    s.isActive = active;
    s.payload = WheelSlicePayload::tactical(kind);
    return s;
}

// Slots are full-height columns of equal width in unit coordinates: with 7 slots, the last starts
// at 6/7. Zero slots skip the loop, so the division by slots is never reached.
WorkspaceGroup groupOf(int slots, bool sticky = false) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = "Deep Work";
    g.isSticky = sticky;
    for (int i = 0; i < slots; ++i) {
        LayoutSlot slot;
        slot.id = Uuid::random();
        slot.bundleID = "app" + std::to_string(i);
        slot.rect = {double(i) / slots, 0, 1.0 / slots, 1};
        g.slots.push_back(slot);
    }
    return g;
}

// Carries key number 1, so label placement has a badge to avoid unless a test resets it.
WheelSliceModel workspaceSlice(const WorkspaceGroup& g, bool active = false) {
    WheelSliceModel s;
    s.id = "w";
    s.keyNumber = 1;
    s.title = g.name;
    s.isActive = active;
    s.accentHex = "#38BDF8";
    s.payload = WheelSlicePayload::workspace(g);
    return s;
}

TEST(WheelFace, CanvasPositionsAndTheirClamps) {
    // The square is 500 wide around the centre: 280 - 250 = 30 and 279 - 250 = 29. At height 610
    // the pill's lower limit would be 586, so it rests at 535 instead.
    const auto standard = canvasLayout({560, 610});
    EXPECT_EQ(standard.centre, (Point{280, 279}));
    EXPECT_EQ(standard.bannerCentre.y, 33);
    EXPECT_EQ(standard.pillCentre.y, 535);
    EXPECT_EQ(standard.square, Rect(30, 29, 500, 500));
    // Short canvases: the pill 24 above the bottom, the banner at 22.
    const auto shortCanvas = canvasLayout({560, 400});
    EXPECT_EQ(shortCanvas.pillCentre.y, 376);
    EXPECT_EQ(shortCanvas.bannerCentre.y, 22);
}

TEST(WheelFace, HoverCountsOnlyWithinTheRing) {
    // Valid indices run from 0 to count - 1, so with six slices index 6 is already outside and
    // counts as no hover.
    EXPECT_EQ(effectiveHoveredIndex(2, 6), 2);
    EXPECT_EQ(effectiveHoveredIndex(6, 6), std::nullopt);
    EXPECT_EQ(effectiveHoveredIndex(-1, 6), std::nullopt);
    EXPECT_EQ(effectiveHoveredIndex(std::nullopt, 6), std::nullopt);
}

TEST(WheelFace, ShortcutTextsNameTheRingOnScreenAndTheOther) {
    struct Case {
        WheelRing ring;
        TriggerMode mode;
        const char* hub;
        const char* pill;
    };
    // The two texts trade places with the ring. The Ctrl text sits in the hub for the tactical
    // ring and in the pill for workspaces; the trigger mode changes just the other one.
    const Case cases[] = {
        {WheelRing::tactical, TriggerMode::optionTab, "Ctrl \u21E5", "Alt \u21E5"},
        {WheelRing::workspaces, TriggerMode::optionTab, "Alt \u21E5", "Ctrl \u21E5"},
        {WheelRing::tactical, TriggerMode::middleMouse, "Ctrl \u21E5", "Mid"},
        {WheelRing::workspaces, TriggerMode::middleMouse, "Mid", "Ctrl \u21E5"},
        {WheelRing::workspaces, TriggerMode::capsLock, "\u21EA", "Ctrl \u21E5"},
        {WheelRing::tactical, TriggerMode::commandTabReplace, "Ctrl \u21E5", "Super \u21E5"},
        {WheelRing::workspaces, TriggerMode::commandTabReplace, "Super \u21E5", "Ctrl \u21E5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hubShortcutText(c.ring, c.mode), c.hub);
        EXPECT_EQ(cueShortcutText(c.ring, c.mode), c.pill);
    }
}

TEST(WheelFace, SectorPosesPushTheHoveredAndRecedeTheRest) {
    const auto hovered = sectorPose(2, 6, WheelVisualStyle::liquidOptic, 2);
    EXPECT_EQ(hovered.push, 7);
    EXPECT_EQ(hovered.opacity, 1);
    EXPECT_EQ(hovered.z, 2);
    // Slice 0 is centred straight up at -90° and each of six slices spans 60°, so slice 2 is
    // centred at -90 + 120 = 30°. Angles grow clockwise on screen because y points down.
    EXPECT_NEAR(hovered.angles.mid, kPi / 6, 1e-12);
    const auto receded = sectorPose(0, 6, WheelVisualStyle::tacticalHUD, 2);
    EXPECT_EQ(receded.push, 0);
    EXPECT_EQ(receded.opacity, 0.94);
    EXPECT_EQ(receded.z, 1);
    EXPECT_EQ(receded.gapDegrees, 2);
    EXPECT_EQ(sectorPose(2, 6, WheelVisualStyle::tacticalHUD, 2).push, 3);
    // With nothing hovered no slice recedes, so full opacity is expected even though this one is
    // not the hovered slice.
    const auto rest = sectorPose(0, 6, WheelVisualStyle::liquidOptic, std::nullopt);
    EXPECT_FALSE(rest.receded);
    EXPECT_EQ(rest.opacity, 1);

    // One slice: the full circle, no gap, and the edge arc inset by the corner and k alone.
    const auto single = sectorPose(0, 1, WheelVisualStyle::liquidOptic, 0);
    EXPECT_EQ(single.gapDegrees, 0);
    // A span of 2π centred on -π/2 puts the seam of the single slice straight down.
    EXPECT_NEAR(single.angles.end - single.angles.start, 2 * kPi, 1e-12);
    EXPECT_NEAR(single.angles.mid, -kPi / 2, 1e-12);
    const auto arc = hoverEdgeArc(single, WheelVisualStyle::liquidOptic);
    EXPECT_EQ(arc.radius, 213.5);
    // Dividing a length by the radius gives an angle: 16 / 213.5 is about 0.075 rad, or 4.3°,
    // taken off both ends.
    EXPECT_NEAR(arc.start, single.angles.start + 16 / 213.5, 1e-12);
    EXPECT_NEAR(arc.end, single.angles.end - 16 / 213.5, 1e-12);
    // Six slices also stop short by the gap offset of the straight edges.
    const auto hud = hoverEdgeArc(sectorPose(1, 6, WheelVisualStyle::tacticalHUD, 1),
                                  WheelVisualStyle::tacticalHUD);
    // The sine is of 1°, half the 2° gap. The sum is 6 + 2.67 + 1.5 = 10.17, and over 212.5 that
    // is about 0.048 rad, so the arc starts near -57.3° instead of -60°.
    const double theta = (6 + 306 * std::sin(2 * kPi / 360) / 2 + 1.5) / 212.5;
    EXPECT_NEAR(hud.start, -kPi / 3 + theta, 1e-12); // slice 1 starts at -60°
}

TEST(WheelFace, LabelsKeepClearOfTheNumberBadge) {
    const auto plain = workspaceSlice(groupOf(2));
    const auto slice1 = labelOffset(plain, 1, 6);
    EXPECT_NEAR(slice1.x, 157 * std::cos(-kPi / 6), 1e-9);
    // Unmoved, the label would sit at 157 * sin(-30°) = -78.5. It is raised to -90, which equals
    // 104 * sin(-30°) - 38.
    EXPECT_NEAR(slice1.y, -90, 1e-9);
    const auto slice2 = labelOffset(plain, 2, 6);
    // Slice 2 mirrors slice 1 below the centre line, yet keeps its plain 78.5: the shift is not
    // symmetric.
    EXPECT_NEAR(slice2.y, 157 * std::sin(kPi / 6), 1e-9);
    // The top slice never moves, active tactical or not.
    EXPECT_NEAR(labelOffset(plain, 0, 6).y, -157, 1e-9);
    EXPECT_NEAR(labelOffset(tacticalSlice(TacticalActionKind::glassPin, true), 0, 6).y, -157, 1e-9);
    // Below the centre line the label drops under the badge; without a number it stays.
    const auto slice3 = labelOffset(plain, 3, 6); // straight down
    EXPECT_NEAR(slice3.y, 157, 1e-9);
    auto unnumbered = plain;
    unnumbered.keyNumber.reset();
    // Same slice as the first check, but with no number to avoid it stays at -78.5.
    EXPECT_NEAR(labelOffset(unnumbered, 1, 6).y, 157 * std::sin(-kPi / 6), 1e-9);
    // Eight slices: slice 3 (mid 45°) lies within 44 horizontally, so it is pushed down.
    const auto slice83 = labelOffset(plain, 3, 8);
    // The push is small: 73.5 + 38 = 111.5, against 157 * sin(45°) = 111.0 unmoved, so the tight
    // tolerance is what tells the two apart.
    EXPECT_NEAR(slice83.y, 104 * std::sin(kPi / 4) + 38, 1e-9);
}

TEST(WheelFace, StatusTextsReadTheBadgeCount) {
    struct Case {
        TacticalActionKind kind;
        std::optional<std::string> badge;
        const char* text;
    };
    using K = TacticalActionKind;
    // Counts are read from the start of the badge after spaces, and trailing text is ignored. A
    // badge with no leading number, or one too large to hold, reads as 0. A single waiting agent
    // drops its number, and the kinds without a count show a fixed word whatever the badge says.
    const Case cases[] = {
        {K::glassPin, "3 pins", "3 pins"},        {K::glassPin, "1", "1 pin"},
        {K::glassPin, "  4  x", "4 pins"},        {K::glassPin, "x3", "0 pins"},
        {K::glassPin, std::nullopt, "0 pins"},    {K::glassPin, "99999999999999999999", "0 pins"},
        {K::aiAgentJump, "1 waiting", "Waiting"}, {K::aiAgentJump, "4", "4 waiting"},
        {K::quickDrop, "2 files", "Ready"},       {K::meetingShield, std::nullopt, "On"},
        {K::focusSpotlight, "ON", "On"},          {K::rescueWindows, std::nullopt, "On"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusText(c.kind, c.badge), c.text) << c.text;
    // Some kinds map to a named tint and others to a literal hex colour, so the checks read
    // different fields.
    EXPECT_EQ(statusColor(K::meetingShield).tint, StatusTint::accentGreen);
    EXPECT_EQ(statusColor(K::focusSpotlight).tint, StatusTint::accentOrange);
    EXPECT_EQ(statusColor(K::rescueWindows).hex, "#E2E8F0");
}

TEST(WheelFace, IconFansShowUpToFourApplications) {
    // Applications are taken in slot order and cut after the fourth, so app4 and app5 are dropped.
    // The second value is 28 for this full fan and 30 for the smaller ones below.
    EXPECT_EQ(iconFan(groupOf(6)), (IconFan{{"app0", "app1", "app2", "app3"}, 28}));
    EXPECT_EQ(iconFan(groupOf(2)), (IconFan{{"app0", "app1"}, 30}));
    EXPECT_EQ(iconFan(groupOf(0)), (IconFan{{}, 30}));
}

TEST(WheelFace, AimMarksFollowThePointerWithinTheirBands) {
    // Pointing straight down makes every radius readable as y - 250, with 250 the centre of the
    // 500-wide square.
    const double a = kPi / 2; // straight down
    EXPECT_EQ(aimMarks(std::nullopt, 40, WheelVisualStyle::liquidOptic).kind, AimMarks::Kind::none);

    const auto near = aimMarks(a, 40, WheelVisualStyle::liquidOptic);
    EXPECT_EQ(near.kind, AimMarks::Kind::opticalArc);
    // The arc spans 32° in total, 16° to either side if centred on the pointer. At distance 40 it
    // comes without a tick; at 52 the tick appears.
    EXPECT_NEAR(near.arc.end - near.arc.start, 32 * kPi / 180, 1e-12);
    EXPECT_FALSE(near.tick);
    const auto far = aimMarks(a, 52, WheelVisualStyle::liquidOptic);
    // Optional marks are asserted before they are dereferenced, so a missing one ends the test
    // instead of reading an empty value.
    ASSERT_TRUE(far.tick);
    EXPECT_NEAR(far.tick->from.y, 250 + 85.5, 1e-9);
    EXPECT_NEAR(far.tick->to.y, 250 + 95, 1e-9);

    const auto hudNear = aimMarks(a, 40, WheelVisualStyle::tacticalHUD);
    ASSERT_TRUE(hudNear.needle);
    EXPECT_NEAR(hudNear.needle->from.y, 250 + 77, 1e-9);
    EXPECT_NEAR(hudNear.needle->to.y, 250 + 86, 1e-9);
    EXPECT_FALSE(hudNear.tipDot);
    const auto hudFar = aimMarks(a, 300, WheelVisualStyle::tacticalHUD);
    ASSERT_TRUE(hudFar.tipDot);
    // A pointer 300 away still puts the dot at radius 92: the mark follows the angle, not the full
    // distance.
    EXPECT_NEAR(hudFar.tipDot->y, 250 + 92, 1e-9);
    EXPECT_EQ(hudFar.arc.radius, 83);
}

TEST(WheelFace, CompassTicksMarkMinutesAndSlices) {
    const auto one = compassTicks(1);
    ASSERT_EQ(one.minute.size(), 60u);
    // Minute ticks start at angle 0, pointing right: 475 is 250 + 225.
    EXPECT_NEAR(one.minute[0].from.x, 475, 1e-9);
    // Each slice adds two ticks, its middle first and then its boundary, so tests can index them.
    // The middle one reaches radius 232 and the boundary one 230.
    ASSERT_EQ(one.slice.size(), 2u);
    EXPECT_NEAR(one.slice[0].to.y, 250 - 232, 1e-9); // mid tick up
    EXPECT_NEAR(one.slice[1].to.y, 250 + 230, 1e-9); // boundary tick down
    // A count of zero is treated like one slice, giving two ticks rather than none.
    EXPECT_EQ(compassTicks(0).slice.size(), 2u);
    EXPECT_EQ(compassTicks(6).slice.size(), 12u);
}

TEST(WheelFace, HubSummarisesTheHoveredSliceOrNamesTheRing) {
    // With no slice hovered, the shortcut text passed in is shown unchanged as the detail line.
    const auto header = hubContent(std::nullopt, WheelRing::tactical, "\u2303 \u21E5");
    EXPECT_EQ(header.kind, HubContent::Kind::ringHeader);
    EXPECT_EQ(header.symbol, "bolt.fill");
    EXPECT_EQ(header.title, "Tactical");
    EXPECT_EQ(header.detail, "\u2303 \u21E5");
    EXPECT_FALSE(header.hovered);
    EXPECT_EQ(hubContent(std::nullopt, WheelRing::workspaces, "").symbol, "square.grid.2x2");

    const auto sticky = hubContent(workspaceSlice(groupOf(3, true)), WheelRing::workspaces, "");
    EXPECT_EQ(sticky.kind, HubContent::Kind::workspaceSummary);
    EXPECT_EQ(sticky.detail, "Sticky \u00B7 release");
    EXPECT_EQ(hubContent(workspaceSlice(groupOf(3)), WheelRing::workspaces, "").detail,
              "Release to snap");

    using K = TacticalActionKind;
    struct Case {
        WheelSliceModel slice;
        const char* subtitle;
    };
    // This slice keeps the stock subtitle and gets the hub's own prompt, while a subtitle naming a
    // session is shown as it stands.
    auto agent = tacticalSlice(K::aiAgentJump);
    auto agentWithSession = agent;
    agentWithSession.subtitle = "Claude \u00B7 pivora";
    // For shield and spotlight, the active state turns the detail into the way back, such as
    // restoring windows. For quick drop it means files are waiting to be packed.
    const Case cases[] = {
        {tacticalSlice(K::meetingShield, false), "Hide clutter & mute mic"},
        {tacticalSlice(K::meetingShield, true), "Restore windows & mic"},
        {tacticalSlice(K::focusSpotlight, true), "Restore full brightness"},
        {tacticalSlice(K::quickDrop, false), "Zip or shrink files"},
        {tacticalSlice(K::quickDrop, true), "Pack dropped files"},
        {agent, "Jump to waiting agent"},
        {agentWithSession, "Claude \u00B7 pivora"},
        {tacticalSlice(K::rescueWindows), "Center front window"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hubContent(c.slice, WheelRing::tactical, "").detail, c.subtitle);

    // Just the payload is set, so the expected title, symbol and colour do not rest on values this
    // test wrote into the slice.
    WheelSliceModel save;
    save.payload = WheelSlicePayload::saveCurrentLayout();
    const auto saveHub = hubContent(save, WheelRing::workspaces, "");
    EXPECT_EQ(saveHub.title, "Save layout");
    EXPECT_EQ(saveHub.symbol, "plus.viewfinder");
    EXPECT_EQ(saveHub.color.hex, "#38BDF8");
}

TEST(WheelFace, CueAndBannerTexts) {
    EXPECT_EQ(cueDigits(6), "1\u20136");
    EXPECT_EQ(cueDigits(1), "1\u20131");
    // The upper bound never falls below 1, so an empty ring reads the same as a ring of one.
    EXPECT_EQ(cueDigits(0), "1\u20131");
    EXPECT_EQ(dropBannerText(1), "Drop 1 file on Drop & Pack");
    EXPECT_EQ(dropBannerText(2), "Drop 2 files on Drop & Pack");
}

TEST(WheelFace, GhostPanesTintBySlotAndPutTheirChipsTowardTheNearestEdge) {
    // Seven slots are one more than the palette run seen here: slot 6 wraps to index 0. Its middle
    // is at 13/14, about 93 % of the width, so its chip trails; slot 0 sits at 1/14 and leads.
    auto group = groupOf(7);
    const auto panes = ghostPanes(group, {1280, 800});
    ASSERT_EQ(panes.size(), 7u);
    EXPECT_EQ(panes[6].paletteIndex, 0);
    EXPECT_FALSE(panes[0].chipTrailing);
    EXPECT_TRUE(panes[6].chipTrailing);
    // A canvas without width yields no panes at all, rather than panes of zero size.
    EXPECT_TRUE(ghostPanes(group, {0, 800}).empty());

    // A pane centred exactly at 52 % keeps its chip leading (the test is strictly greater).
    WorkspaceGroup centred = groupOf(1);
    // The middle is 0.27 + 0.25 = 0.52 across, exactly on the limit, and 0.54 + 0.2 = 0.74 down,
    // which puts the chip at the bottom.
    centred.slots[0].rect = {0.27, 0.54, 0.5, 0.4};
    const auto at52 = ghostPanes(centred, {1000, 1000});
    ASSERT_EQ(at52.size(), 1u);
    EXPECT_EQ(at52[0].rect.midX(), 520);
    EXPECT_FALSE(at52[0].chipTrailing);
    EXPECT_TRUE(at52[0].chipBottom);
}

} // namespace
} // namespace vantory
