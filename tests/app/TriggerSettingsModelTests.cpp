// The Trigger tab's tables and the permission card's states.

#include "app/TriggerSettingsModel.h"

#include "tests/app/StudioEditorTestSupport.h"

#include <gtest/gtest.h>

namespace vantory {
namespace {

namespace ts = triggersettings;

TEST(TriggerSettingsModel, EachTriggerModeShowsTwoKeysOnItsCard) {
    const std::pair<TriggerMode, const char*> cases[] = {
        {TriggerMode::optionTab, "Alt \u21E5"},
        {TriggerMode::capsLock, "\u21EA Hold"},
        {TriggerMode::middleMouse, "Middle click"},
        {TriggerMode::commandTabReplace, "Super \u21E5"},
    };
    // The keys come from a table of char pointers, and EXPECT_EQ compares two plain char pointers
    // by address. The check on the text therefore relies on workspacesKeys returning a string
    // type.
    for (const auto& [mode, keys] : cases) {
        EXPECT_EQ(ts::workspacesKeys(mode), keys);
        // The help shown under the picker names no other platform.
        EXPECT_EQ(hint(mode).find("macOS"), std::string_view::npos) << keys;
    }
    EXPECT_EQ(ts::tacticalKeys, "Ctrl \u21E5");
    EXPECT_EQ(ts::wheelStyleSymbol(WheelVisualStyle::liquidOptic), "drop");
    EXPECT_EQ(ts::wheelStyleSymbol(WheelVisualStyle::tacticalHUD), "scope");
}

TEST(TriggerSettingsModel, SwitchesReadAndWriteTheirStorePropertyAndPersistIt) {
    testing::StudioStoreFixture f;
    struct Case {
        ts::StoreFlag flag;
        // The settings key the flag is saved under. A renamed key fails the test, as a value saved
        // under the old name would not be found under the new one.
        const char* key;
        const char* title;
    };
    const Case cases[] = {
        {ts::StoreFlag::hideOtherAppsOnApply, "hideOtherAppsOnApply",
         "Minimize other windows on this desktop"},
        {ts::StoreFlag::hapticsEnabled, "hapticsEnabled", "Trackpad haptics"},
        {ts::StoreFlag::showDesktopGhostPreview, "showDesktopGhostPreview",
         "Desktop layout preview"},
    };
    // Stops the test on a wrong count, because the loop below indexes the rows up to 2. A new row
    // needs a new case here as well as a new count.
    ASSERT_EQ(ts::toggleRows().size(), 3u);
    // Rows and cases are paired by index, so the order of the switches is checked along with their
    // flags and titles.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(ts::toggleRows()[i].flag, c.flag);
        EXPECT_EQ(ts::toggleRows()[i].title, c.title);
        // Off is written before on, so whatever value the flag starts with, at least one of the
        // two writes has to change it. Each flag ends up on, which the second store below depends
        // on.
        ts::writeStoreFlag(*f.store, c.flag, false);
        EXPECT_FALSE(ts::readStoreFlag(*f.store, c.flag));
        // Reads the setting straight from the simulated desktop, past the store. A flag kept only
        // in memory would pass the line above and fail here.
        EXPECT_EQ(f.desktop.value(c.key), SettingValue(false)) << c.key;
        ts::writeStoreFlag(*f.store, c.flag, true);
        EXPECT_TRUE(ts::readStoreFlag(*f.store, c.flag));
        EXPECT_EQ(f.desktop.value(c.key), SettingValue(true)) << c.key;
    }
    // Off, the next launch (a new store on the same settings) reads it off.
    ts::writeStoreFlag(*f.store, ts::StoreFlag::hapticsEnabled, false);
    VantoryStore next(VantoryStoreEnvironment{f.scheduler, f.desktop, f.desktop, f.root, {}});
    EXPECT_FALSE(ts::readStoreFlag(next, ts::StoreFlag::hapticsEnabled));
    // This flag was last written on and haptics off. A new store that gave the same default for
    // both would fail one of the two checks.
    EXPECT_TRUE(ts::readStoreFlag(next, ts::StoreFlag::showDesktopGhostPreview));
}

TEST(PermissionCard, StateFollowsTheTwoFlags) {
    using K = PermissionCardKind;
    using A = PermissionAction;
    struct Case {
        bool granted;
        bool tap;
        PermissionCardPlatform platform;
        K kind;
        const char* title;
        // Label and action of each button in display order. The look of a button is checked apart
        // from the table, at the end of the test.
        std::vector<std::pair<std::string, A>> buttons;
    };
    const auto sys = PermissionCardPlatform::system;
    // On X11 the first button keeps the action openSettings and only its label changes, from "Open
    // Settings" to "Choose Trigger".
    const auto here = PermissionCardPlatform::linuxX11;
    const Case cases[] = {
        {false,
         false,
         sys,
         K::accessNeeded,
         "Accessibility access needed",
         {{"Open Settings", A::openSettings}, {"Grant Accessibility", A::grant}}},
        // A stale tap flag does not hide the missing permission.
        {false,
         true,
         sys,
         K::accessNeeded,
         "Accessibility access needed",
         {{"Open Settings", A::openSettings}, {"Grant Accessibility", A::grant}}},
        {true,
         false,
         sys,
         K::relaunchNeeded,
         "Relaunch to activate shortcuts",
         {{"Open Settings", A::openSettings}, {"Relaunch Pivora", A::relaunch}}},
        {true,
         true,
         sys,
         K::active,
         "Accessibility and hotkeys active",
         {{"Open Settings", A::openSettings}}},
        {true,
         false,
         here,
         K::relaunchNeeded,
         "Relaunch to activate shortcuts",
         {{"Choose Trigger", A::openSettings}, {"Relaunch Pivora", A::relaunch}}},
        {true,
         true,
         here,
         K::active,
         "Accessibility and hotkeys active",
         {{"Choose Trigger", A::openSettings}}},
    };
    for (const auto& c : cases) {
        const auto s = permissionCardState(c.granted, c.tap, c.platform);
        EXPECT_EQ(s.kind, c.kind) << c.title;
        EXPECT_EQ(s.title, c.title);
        // Reduced to pairs so that one comparison covers the number, the order, the labels and the
        // actions of the buttons.
        std::vector<std::pair<std::string, A>> buttons;
        for (const auto& b : s.buttons)
            buttons.emplace_back(b.label, b.action);
        EXPECT_EQ(buttons, c.buttons) << c.title;
        // A tint marks a card that asks for something: accessNeeded and relaunchNeeded have one,
        // active has none.
        EXPECT_EQ(s.tint.has_value(), c.kind != K::active);
        if (c.kind == K::accessNeeded) {
            // The outer parentheses are needed: the preprocessor would otherwise take the comma
            // between the two strings as the start of another macro argument.
            EXPECT_EQ(s.steps, (std::vector<std::string>{"Click Grant Accessibility to add Pivora",
                                                         "Toggle Pivora on in System Settings"}));
        } else {
            EXPECT_TRUE(s.steps.empty());
        }
    }
    // What shows on this desktop names no other platform.
    for (bool tap : {false, true}) {
        const auto s = permissionCardState(true, tap, here);
        EXPECT_EQ(s.subtitle.find("macOS"), std::string::npos);
    }
    EXPECT_NE(permissionCardState(true, false, here).subtitle.find("Pick another trigger below"),
              std::string::npos);
    // The active state's button is the low quiet one with its arrow.
    const auto active = permissionCardState(true, true, sys).buttons.front();
    // This is a copy of the button. A reference would dangle, since the card state it came from
    // was a temporary that ended with its statement.
    EXPECT_EQ(active.kind, StudioButtonKind::quiet);
    EXPECT_EQ(active.height, 26);
    EXPECT_EQ(active.trailingSymbol, "arrow.up.right");
}

TEST(PermissionCard, AWaylandSessionIsSaidWhateverTheFlags) {
    for (auto platform : {PermissionCardPlatform::system, PermissionCardPlatform::linuxX11})
        for (bool granted : {false, true})
            for (bool tap : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "granted " << granted << " tap " << tap);
                // The fourth argument reports the Wayland session. It overrides all eight
                // combinations of platform, granted and tap.
                const auto s = permissionCardState(granted, tap, platform, true);
                EXPECT_EQ(s.kind, PermissionCardKind::x11SessionNeeded);
                EXPECT_EQ(s.title, "Pivora needs an X11 session");
                EXPECT_NE(s.subtitle.find("Wayland session"), std::string::npos);
                EXPECT_NE(s.subtitle.find("\u201CGNOME on Xorg\u201D at the login screen"),
                          std::string::npos);
                // The tint is an optional, and an empty one never equals a colour, so this also
                // checks that a tint is set.
                EXPECT_EQ(s.tint, GlassTokens::accentOrange);
                EXPECT_EQ(s.symbol, "exclamationmark.triangle.fill");
                // The card offers nothing to press or follow, so the subtitle alone has to tell
                // the user the way out.
                EXPECT_TRUE(s.buttons.empty());
                EXPECT_TRUE(s.steps.empty());
                // Off a Wayland session the flags decide.
                EXPECT_EQ(permissionCardState(granted, tap, platform, false).kind,
                          permissionCardKind(granted, tap));
                // The two flags alone never give this kind, so it can only come from the session
                // argument.
                EXPECT_NE(permissionCardKind(granted, tap), PermissionCardKind::x11SessionNeeded);
            }
}

} // namespace
} // namespace vantory
