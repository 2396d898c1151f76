/*
 * Checks the fixed vocabulary of the menu and the value types that carry it. For each enum a table
 * lists the values in order with their raw form and texts, and a loop takes every row to its raw
 * value and back and through the text functions. The remaining tests cover equality and hashing of
 * window items, payloads and slices, where equal values must hash alike to work in hash
 * containers. The tests sit inside the namespace, so the free functions are called unqualified.
 */
#include "core/WheelVocabulary.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vantory {
namespace {

TEST(WheelVocabularyTest, WheelRingTable) {
    struct Row {
        WheelRing ring;
        int raw;
        const char *title, *glyph, *section, *hub;
        WheelRing other;
    };
    const Row table[] = {
        {WheelRing::workspaces, 0, "Workspaces", "Alt \xE2\x87\xA5", "GROUPS",
         "square.grid.2x2.fill", WheelRing::tactical},
        {WheelRing::tactical, 1, "Tactical", "Ctrl \xE2\x87\xA5", "ACTIONS", "bolt.circle.fill",
         WheelRing::workspaces},
    };
    // Fatal, because the loop indexes allWheelRings by row. It also means that a ring added to
    // that list needs a row here.
    ASSERT_EQ(allWheelRings.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const Row& r = table[i];
        EXPECT_EQ(allWheelRings[i], r.ring);
        EXPECT_EQ(rawValue(r.ring), r.raw);
        EXPECT_EQ(wheelRingFromRaw(r.raw), r.ring);
        EXPECT_EQ(title(r.ring), r.title);
        EXPECT_EQ(shortcutGlyph(r.ring), r.glyph);
        EXPECT_EQ(sectionTitle(r.ring), r.section);
        EXPECT_EQ(hubSymbol(r.ring), r.hub);
        EXPECT_EQ(other(r.ring), r.other);
    }
    for (int raw : {2, -1, 100})
        EXPECT_FALSE(wheelRingFromRaw(raw)) << raw;
}

TEST(WheelVocabularyTest, StyleAndTriggerTables) {
    const std::tuple<WheelVisualStyle, const char*, const char*> styles[] = {
        {WheelVisualStyle::liquidOptic, "liquidOptic", "Liquid Optic"},
        {WheelVisualStyle::tacticalHUD, "tacticalHUD", "Tactical HUD"},
    };
    ASSERT_EQ(allWheelVisualStyles.size(), std::size(styles));
    for (std::size_t i = 0; i < std::size(styles); ++i) {
        const auto& [style, raw, name] = styles[i];
        EXPECT_EQ(allWheelVisualStyles[i], style);
        EXPECT_EQ(rawValue(style), raw);
        EXPECT_EQ(wheelVisualStyleFromRaw(raw), style);
        EXPECT_EQ(title(style), name);
    }

    const std::tuple<TriggerMode, const char*, const char*, const char*> modes[] = {
        {TriggerMode::optionTab, "optionTab", "Alt + Tab",
         "Hold Alt + Tab for Workspaces, flick, release Alt. Hold Ctrl + "
         "Tab for Tactical."},
        {TriggerMode::capsLock, "capsLock", "Hold Caps Lock",
         "Hold Caps Lock for Workspaces, flick, release. Use Ctrl + Tab for Tactical."},
        {TriggerMode::middleMouse, "middleMouse", "Middle Mouse Click",
         "Hold middle click for Workspaces, flick, release. Use Ctrl + Tab for "
         "Tactical."},
        {TriggerMode::commandTabReplace, "commandTabReplace", "Replace Super + Tab",
         "Hold Super + Tab for Workspaces instead of the window switcher. Use "
         "Ctrl + Tab for Tactical."},
    };
    ASSERT_EQ(allTriggerModes.size(), std::size(modes));
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        // A binding called title or hint would hide the function of that name, and the calls below
        // would not compile; hence name and hintText.
        const auto& [mode, raw, name, hintText] = modes[i];
        EXPECT_EQ(allTriggerModes[i], mode);
        EXPECT_EQ(rawValue(mode), raw);
        EXPECT_EQ(triggerModeFromRaw(raw), mode);
        EXPECT_EQ(title(mode), name);
        EXPECT_EQ(hint(mode), hintText);
    }
}

TEST(WheelVocabularyTest, FromRawIsExactAndCaseSensitive) {
    // Each string goes to all three parsers. Changed case, underscores and a trailing space are
    // not normalised away, so a stored raw value must match to the letter.
    for (const char* raw : {"CommandTabReplace", "commandtabreplace", "command_tab_replace",
                            "optionTab ", "", "liquidoptic", "MeetingShield", "meeting_shield"}) {
        EXPECT_FALSE(triggerModeFromRaw(raw)) << raw;
        EXPECT_FALSE(wheelVisualStyleFromRaw(raw)) << raw;
        EXPECT_FALSE(tacticalActionKindFromRaw(raw)) << raw;
    }
    EXPECT_EQ(triggerModeFromRaw("commandTabReplace"), TriggerMode::commandTabReplace);
}

TEST(WheelVocabularyTest, TacticalActionTable) {
    struct Row {
        TacticalActionKind kind;
        const char *raw, *title, *subtitle, *symbol, *accent;
    };
    // Rows follow the order of allTacticalActionKinds, which the loop compares position by
    // position. The resting ring in the WheelRingBuilder tests repeats these texts in the same
    // order with keys 1 to 6, so a change in wording or order touches both tables.
    const Row table[] = {
        {TacticalActionKind::meetingShield, "meetingShield", "Meeting Shield",
         "Hide clutter \xC2\xB7 Mute mic \xC2\xB7 Clean layout",
         "shield.lefthalf.filled.badge.checkmark", "#34D399"},
        {TacticalActionKind::focusSpotlight, "focusSpotlight", "Focus Dim",
         "Cinema dim everything outside group", "light.max", "#FBBF24"},
        {TacticalActionKind::glassPin, "glassPin", "Glass Pin",
         "Capture region as floating glass card", "pin.fill", "#38BDF8"},
        {TacticalActionKind::quickDrop, "quickDrop", "Drop & Pack",
         "Compress images or zip dropped files", "arrow.down.doc.fill", "#F472B6"},
        {TacticalActionKind::aiAgentJump, "aiAgentJump", "AI Agents",
         "Jump to waiting Claude / Codex session", "cpu.fill", "#A78BFA"},
        {TacticalActionKind::rescueWindows, "rescueWindows", "Reset Layout",
         "Detach sticky lock & center window", "arrow.uturn.backward.circle.fill", "#94A3B8"},
    };
    ASSERT_EQ(allTacticalActionKinds.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const Row& r = table[i];
        EXPECT_EQ(allTacticalActionKinds[i], r.kind);
        EXPECT_EQ(rawValue(r.kind), r.raw);
        EXPECT_EQ(tacticalActionKindFromRaw(r.raw), r.kind);
        EXPECT_EQ(title(r.kind), r.title);
        EXPECT_EQ(subtitle(r.kind), r.subtitle);
        EXPECT_EQ(symbolName(r.kind), r.symbol);
        EXPECT_EQ(accentHex(r.kind), r.accent);
    }
}

LiveWindowItem window() {
    return {4411, 812, "com.apple.Safari", "Safari", "Start", {10, 20, 300, 200}};
}

TEST(LiveWindowItemTest, IdentityEqualityAndHash) {
    const LiveWindowItem item = window();
    EXPECT_EQ(item.id(), "812-4411");
    // The id is the second field, a hyphen and the first field. The first must print as unsigned,
    // 4294967295 and not -1, while the second may be negative; the id then starts with a hyphen,
    // so it cannot be split at the first one.
    EXPECT_EQ((LiveWindowItem{4294967295u, -1, "", "", "", {}}.id()), "-1-4294967295");

    // A new title keeps the id but breaks equality: id() tells which window it is, while == also
    // looks at the title.
    LiveWindowItem retitled = item;
    retitled.title = "Other";
    EXPECT_EQ(retitled.id(), item.id());
    EXPECT_NE(retitled, item);

    // The same frame written with negative sizes or negative zeros is the same item.
    struct Case {
        Rect frame;
        bool equal;
    };
    // Frames compare by the area they cover: {310, 220, -300, -200} runs from 310 back to 10 and
    // from 220 back to 20, the same as {10, 20, 300, 200}. One unit more in height makes a
    // different item.
    const Case cases[] = {
        {{310, 220, -300, -200}, true},
        {{10, 220, 300, -200}, true},
        {{10, 20, 300, 201}, false},
    };
    for (const auto& c : cases) {
        LiveWindowItem other = item;
        other.axFrame = c.frame;
        EXPECT_EQ(other == item, c.equal) << c.frame.x << "," << c.frame.width;
        // Only equal items must share a hash; unequal ones may collide, so nothing is asserted for
        // them.
        if (c.equal) {
            EXPECT_EQ(std::hash<LiveWindowItem>{}(other), std::hash<LiveWindowItem>{}(item));
        }
    }
    LiveWindowItem zero = item;
    zero.axFrame = {0, 0, 0, 0};
    LiveWindowItem negativeZero = item;
    negativeZero.axFrame = {-0.0, -0.0, -0.0, -0.0};
    EXPECT_EQ(zero, negativeZero);
    // Zero and negative zero compare equal but have different bits, so a hash over the raw bytes
    // would break this pair.
    EXPECT_EQ(std::hash<LiveWindowItem>{}(zero), std::hash<LiveWindowItem>{}(negativeZero));
}

WorkspaceGroup group() {
    // Each call draws a new random id, so a test that needs matching groups must keep one result
    // and copy it.
    return {Uuid::random(), "Deep Work", "Safari", "doc", "#38BDF8", {}, true, 8, 8};
}

TEST(WheelSlicePayloadTest, EqualityFollowsCaseAndCarriedValue) {
    const WorkspaceGroup g = group();
    WorkspaceGroup otherSubtitle = g;
    otherSubtitle.subtitle = "Notes";

    const auto w = WheelSlicePayload::workspace(g);
    EXPECT_EQ(w.kind(), WheelSlicePayload::Kind::workspace);
    ASSERT_NE(w.group(), nullptr);
    EXPECT_EQ(*w.group(), g);
    EXPECT_FALSE(w.tacticalKind());

    // Any two entries must differ. The two workspace payloads share one group id and differ only
    // in subtitle, so comparing ids alone would not pass; the two tactical ones differ only in
    // kind.
    const WheelSlicePayload all[] = {
        w,
        WheelSlicePayload::workspace(otherSubtitle),
        WheelSlicePayload::tactical(TacticalActionKind::glassPin),
        WheelSlicePayload::tactical(TacticalActionKind::quickDrop),
        WheelSlicePayload::saveCurrentLayout(),
        WheelSlicePayload::openEditor(),
    };
    for (std::size_t i = 0; i < std::size(all); ++i)
        for (std::size_t j = 0; j < std::size(all); ++j)
            EXPECT_EQ(all[i] == all[j], i == j) << i << " vs " << j;

    // Built separately from the same group, so equality has to go by content and not by the
    // address of the stored group.
    EXPECT_EQ(WheelSlicePayload::workspace(g), w);
    EXPECT_EQ(std::hash<WheelSlicePayload>{}(WheelSlicePayload::workspace(g)),
              std::hash<WheelSlicePayload>{}(w));
    EXPECT_EQ(WheelSlicePayload::tactical(TacticalActionKind::glassPin).tacticalKind(),
              TacticalActionKind::glassPin);
    EXPECT_EQ(WheelSlicePayload::openEditor().kind(), WheelSlicePayload::Kind::openEditor);
    EXPECT_EQ(WheelSlicePayload::saveCurrentLayout().kind(),
              WheelSlicePayload::Kind::saveCurrentLayout);
}

TEST(WheelSliceModelTest, EveryFieldTakesPartInEquality) {
    const WheelSliceModel base{"slice-1", 1,     "Deep Work",
                               "Safari",  "doc", "#38BDF8",
                               "2",       true,  WheelSlicePayload::workspace(group())};
    const std::function<void(WheelSliceModel&)> changes[] = {
        [](WheelSliceModel& s) { s.id = "slice-2"; },
        [](WheelSliceModel& s) { s.keyNumber = std::nullopt; },
        [](WheelSliceModel& s) { s.keyNumber = 2; },
        [](WheelSliceModel& s) { s.title = "Other"; },
        [](WheelSliceModel& s) { s.subtitle = ""; },
        [](WheelSliceModel& s) { s.symbolName = "x"; },
        [](WheelSliceModel& s) { s.accentHex = "#000000"; },
        [](WheelSliceModel& s) { s.badgeText = std::nullopt; },
        [](WheelSliceModel& s) { s.badgeText = ""; },
        [](WheelSliceModel& s) { s.isActive = false; },
        [](WheelSliceModel& s) { s.payload = WheelSlicePayload::openEditor(); },
    };
    std::unordered_set<WheelSliceModel> seen{base};
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        WheelSliceModel changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << i;
        seen.insert(changed);
    }
    // Eleven changes and the base make twelve entries, so the changed slices also differ from one
    // another: no badge is not the same as an empty badge, and no key is not the same as key 2.
    EXPECT_EQ(seen.size(), std::size(changes) + 1);

    WheelSliceModel decomposed = base;
    // The two titles have different bytes, e plus a combining accent here and one precomposed
    // letter below, but Unicode treats them as canonically equivalent. Equality must see the same
    // text and the hash has to follow, or a set could hold both.
    decomposed.title = "Cafe\xCC\x81";
    WheelSliceModel composed = base;
    composed.title = "Caf\xC3\xA9";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<WheelSliceModel>{}(composed), std::hash<WheelSliceModel>{}(decomposed));
}

} // namespace
} // namespace vantory
