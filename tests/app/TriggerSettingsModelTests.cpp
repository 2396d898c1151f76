// The Trigger tab's tables and the permission card's states.

#include "app/TriggerSettingsModel.h"

#include "tests/app/StudioEditorTestSupport.h"

#include <gtest/gtest.h>

namespace vantory {
namespace {

namespace ts = triggersettings;

TEST(TriggerSettingsModel, EachTriggerModeHasItsLabelKeysAndHelp) {
    struct Case {
        TriggerMode mode;
        const char* label;
        const char* keys;
        const char* helpStart;
    };
    const Case cases[] = {
        {TriggerMode::optionTab, "Option + Tab", "\u2325 \u21E5",
         "Hold \u2325 + Tab for Workspaces"},
        {TriggerMode::capsLock, "Hold Caps Lock", "\u21EA Hold", "Hold Caps Lock for Workspaces"},
        {TriggerMode::middleMouse, "Middle Mouse Click", "Middle click",
         "Hold middle click for Workspaces"},
        {TriggerMode::commandTabReplace, "Replace Cmd + Tab", "\u2318 \u21E5",
         "Hold \u2318 + Tab for Workspaces instead of the window switcher."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ts::triggerModeLabel(c.mode), c.label);
        EXPECT_EQ(ts::workspacesKeys(c.mode), c.keys);
        const auto help = ts::triggerHelpText(c.mode);
        EXPECT_EQ(help.substr(0, std::string_view(c.helpStart).size()), c.helpStart) << c.label;
        EXPECT_NE(help.find("\u2303 + Tab for Tactical."), std::string_view::npos) << c.label;
        // Exactly one space: two key caps on every card.
        EXPECT_EQ(
            std::count(ts::workspacesKeys(c.mode).begin(), ts::workspacesKeys(c.mode).end(), ' '),
            1);
        EXPECT_EQ(help.find("macOS"), std::string_view::npos);
    }
    EXPECT_EQ(ts::tacticalKeys, "\u2303 \u21E5");
    EXPECT_EQ(ts::wheelStyleLabel(WheelVisualStyle::liquidOptic), "Liquid Optic");
    EXPECT_EQ(ts::wheelStyleSymbol(WheelVisualStyle::liquidOptic), "drop");
    EXPECT_EQ(ts::wheelStyleLabel(WheelVisualStyle::tacticalHUD), "Tactical HUD");
    EXPECT_EQ(ts::wheelStyleSymbol(WheelVisualStyle::tacticalHUD), "scope");
}

TEST(TriggerSettingsModel, SwitchesReadAndWriteTheirStorePropertyAndPersistIt) {
    testing::StudioStoreFixture f;
    struct Case {
        ts::StoreFlag flag;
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
    ASSERT_EQ(ts::toggleRows().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(ts::toggleRows()[i].flag, c.flag);
        EXPECT_EQ(ts::toggleRows()[i].title, c.title);
        ts::writeStoreFlag(*f.store, c.flag, false);
        EXPECT_FALSE(ts::readStoreFlag(*f.store, c.flag));
        EXPECT_EQ(f.desktop.value(c.key), SettingValue(false)) << c.key;
        ts::writeStoreFlag(*f.store, c.flag, true);
        EXPECT_TRUE(ts::readStoreFlag(*f.store, c.flag));
        EXPECT_EQ(f.desktop.value(c.key), SettingValue(true)) << c.key;
    }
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
        std::vector<std::pair<std::string, A>> buttons;
    };
    const auto sys = PermissionCardPlatform::system;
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
        std::vector<std::pair<std::string, A>> buttons;
        for (const auto& b : s.buttons)
            buttons.emplace_back(b.label, b.action);
        EXPECT_EQ(buttons, c.buttons) << c.title;
        EXPECT_EQ(s.tint.has_value(), c.kind != K::active);
        if (c.kind == K::accessNeeded) {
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
    EXPECT_EQ(active.kind, StudioButtonKind::quiet);
    EXPECT_EQ(active.height, 26);
    EXPECT_EQ(active.trailingSymbol, "arrow.up.right");
}

} // namespace
} // namespace vantory
