// Focus Dim on the simulated desktop: one overlay panel made on first need and reused, placed over
// the usable area of the front window's display, hidden while there is nothing to cut out or no
// compositor, dropped when switched off and when the engine stops.

#include "tests/app/TacticalTestSupport.h"

using namespace vantory;
using namespace vantory::testing;

namespace {

class FocusDimTest : public TacticalTest {
protected:
    void SetUp() override {
        TacticalTest::SetUp();
        // A 25-point bar along the top of the primary screen; a second screen to its right.
        desktop.addScreen({{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1});
        desktop.addScreen({{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 2});
        editor = desktop.addApplication({"com.apple.TextEdit", "TextEdit"});
        editorWindow = desktop.addWindow(editor, {"Notes", {100, 100, 800, 500}});
        desktop.setFrontmost(editor);
        QObject::connect(store.get(), &VantoryStore::changed, [this](int property) {
            if (property == static_cast<int>(VantoryStore::Property::focusCutoutRects))
                ++cutoutNotifications;
        });
    }

    std::vector<SimPanelRecord> made() const { return panels.floating().panels(); }
    std::optional<FocusSpotlightContent> shown() const {
        return made().empty() ? std::nullopt : panels.focusDimContent(made().back().id);
    }
    void moveEditor(Rect frame) {
        desktop.window(editorWindow)->frame = frame;
        engine->refreshFocusSpotlight();
    }

    Pid editor = 0;
    std::uint32_t editorWindow = 0;
    int cutoutNotifications = 0;
};

TEST_F(FocusDimTest, SwitchingOnDimsTheUsableAreaAroundTheFrontWindow) {
    engine->toggleFocusSpotlight();

    EXPECT_TRUE(store->focusSpotlightEnabled());
    EXPECT_EQ(store->focusCutoutRects(), (std::vector<Rect>{{100, 75, 800, 500}}));
    ASSERT_EQ(made().size(), 1u);
    const auto panel = made().front();
    EXPECT_TRUE(panel.visible);
    // Below the bar: the usable area, in the panels' bottom-left space.
    EXPECT_EQ(panel.frame, Rect(0, 0, 1440, 875));
    EXPECT_EQ(panel.config.level, PanelLevel::floating);
    EXPECT_EQ(panel.config.collectionBehavior, 273u);
    EXPECT_TRUE(panel.config.ignoresMouseEvents);
    EXPECT_FALSE(panel.config.hasShadow);
    EXPECT_EQ(shown(), (FocusSpotlightContent{{{100, 75, 800, 500}}, 0.5}));
    EXPECT_EQ(panels.floating().focusedPanel(), std::nullopt);
    EXPECT_EQ(haptics(), 1u);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(texts(toasts[0]),
              (std::vector<std::string>{"Focus Dim Active", "Highlighting frontmost window",
                                        "light.max", "#FBBF24"}));
}

TEST_F(FocusDimTest, TheSubtitleFollowsOnlyTheStickyGroupSetting) {
    // The sticky group names no window of the front application: the subtitle still says group.
    for (bool sticky : {false, true}) {
        toasts.clear();
        store->setActiveStickyGroupID(sticky ? std::optional(Uuid::random()) : std::nullopt);
        engine->toggleFocusSpotlight();
        engine->toggleFocusSpotlight();
        ASSERT_EQ(toasts.size(), 2u);
        EXPECT_EQ(toasts[0].subtitle,
                  sticky ? "Highlighting sticky workspace group" : "Highlighting frontmost window");
    }
}

TEST_F(FocusDimTest, RefreshesReuseThePanelAndFollowTheFrontWindow) {
    engine->toggleFocusSpotlight();
    const int id = made().front().id;
    panels.floating().clearLog();

    // A drag on the same display: the holes move, the panel stays where it is.
    moveEditor({300, 200, 800, 500});
    EXPECT_EQ(shown(), (FocusSpotlightContent{{{300, 175, 800, 500}}, 0.5}));
    EXPECT_EQ(panels.floating().log(), (std::vector<std::string>{"orderFront panel1"}));
    // Nothing moved: the store is not written again.
    const int before = cutoutNotifications;
    engine->refreshFocusSpotlight();
    EXPECT_EQ(cutoutNotifications, before);

    // To the second display: the panel follows to its area.
    moveEditor({1600, 100, 600, 400});
    ASSERT_EQ(made().size(), 1u);
    EXPECT_EQ(made().front().id, id);
    EXPECT_EQ(made().front().frame, Rect(1440, 0, 1920, 1080));
    // The second display's top edge lies 180 points above the primary's.
    EXPECT_EQ(shown(), (FocusSpotlightContent{{{160, 280, 600, 400}}, 0.5}));
    EXPECT_EQ(haptics(), 1u);
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(FocusDimTest, NothingToCutOutHidesThePanelButKeepsIt) {
    engine->toggleFocusSpotlight();
    const Pid own = desktop.ownPid();
    desktop.setFrontmost(own);
    engine->refreshFocusSpotlight();
    EXPECT_TRUE(engine->hasFocusPanel());
    EXPECT_FALSE(made().front().visible);
    EXPECT_TRUE(store->focusCutoutRects().empty());

    desktop.setFrontmost(editor);
    engine->refreshFocusSpotlight();
    ASSERT_EQ(made().size(), 1u);
    EXPECT_TRUE(made().front().visible);

    // No display holds the front window.
    desktop.setScreens({});
    engine->refreshFocusSpotlight();
    EXPECT_FALSE(made().front().visible);
}

TEST_F(FocusDimTest, SwitchingOffDropsThePanelAndTheCutouts) {
    engine->toggleFocusSpotlight();
    engine->toggleFocusSpotlight();
    EXPECT_FALSE(store->focusSpotlightEnabled());
    EXPECT_FALSE(engine->hasFocusPanel());
    EXPECT_TRUE(made().front().destroyed);
    EXPECT_TRUE(store->focusCutoutRects().empty());
    EXPECT_EQ(haptics(), 2u);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(texts(toasts[1]),
              (std::vector<std::string>{"Focus Dim Off", "Full display brightness restored",
                                        "sun.max.fill", "#94A3B8"}));

    // On again: a new panel.
    engine->toggleFocusSpotlight();
    EXPECT_EQ(made().size(), 2u);
    EXPECT_TRUE(made().back().visible);
}

TEST_F(FocusDimTest, TheSilentSwitchOffTicksAndToastsNothing) {
    int flagNotifications = 0;
    QObject::connect(store.get(), &VantoryStore::changed, [&](int property) {
        if (property == static_cast<int>(VantoryStore::Property::focusSpotlightEnabled))
            ++flagNotifications;
    });
    // Already off, no panel: nothing at all.
    engine->disableFocusSpotlight();
    EXPECT_EQ(flagNotifications, 0);
    EXPECT_EQ(cutoutNotifications, 0);

    engine->toggleFocusSpotlight();
    engine->disableFocusSpotlight();
    EXPECT_FALSE(store->focusSpotlightEnabled());
    EXPECT_FALSE(engine->hasFocusPanel());
    EXPECT_TRUE(made().front().destroyed);
    EXPECT_TRUE(store->focusCutoutRects().empty());
    EXPECT_EQ(haptics(), 1u);
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(FocusDimTest, ARefreshWhileOffOnlyHidesThePanel) {
    engine->toggleFocusSpotlight();
    // Switched off behind the engine's back: the cut-outs stay as they were.
    store->setFocusSpotlightEnabled(false);
    engine->refreshFocusSpotlight();
    EXPECT_FALSE(made().front().visible);
    EXPECT_FALSE(made().front().destroyed);
    EXPECT_EQ(store->focusCutoutRects(), (std::vector<Rect>{{100, 75, 800, 500}}));
}

TEST_F(FocusDimTest, StopDropsThePanelAndLeavesTheSwitch) {
    engine->toggleFocusSpotlight();
    engine->stop();
    EXPECT_FALSE(engine->hasFocusPanel());
    EXPECT_TRUE(made().front().destroyed);
    EXPECT_TRUE(store->focusSpotlightEnabled());
}

TEST_F(FocusDimTest, WithoutACompositorTheDimWaitsHiddenAndTheToastSaysWhy) {
    compositing.available = false;
    engine->toggleFocusSpotlight();
    EXPECT_TRUE(store->focusSpotlightEnabled());
    EXPECT_TRUE(made().empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(texts(toasts[0]),
              (std::vector<std::string>{"Focus Dim Waiting",
                                        "Needs a compositing manager to dim the display",
                                        "light.max", "#FBBF24"}));

    compositing.available = true;
    engine->refreshFocusSpotlight();
    ASSERT_EQ(made().size(), 1u);
    EXPECT_TRUE(made().front().visible);

    // The compositor goes away: the dim hides rather than black out the display.
    compositing.available = false;
    engine->refreshFocusSpotlight();
    EXPECT_FALSE(made().front().visible);
}

TEST_F(FocusDimTest, ACompositorQuittingOrStartingHidesOrShowsTheDimWithoutAFocusChange) {
    engine->toggleFocusSpotlight();
    ASSERT_EQ(made().size(), 1u);
    ASSERT_TRUE(made().front().visible);

    compositing.setAvailable(false);
    EXPECT_FALSE(made().front().visible);
    EXPECT_TRUE(store->focusSpotlightEnabled());

    compositing.setAvailable(true);
    EXPECT_TRUE(made().front().visible);

    // Switched off, a returning compositor brings nothing back.
    engine->toggleFocusSpotlight();
    compositing.setAvailable(false);
    compositing.setAvailable(true);
    ASSERT_EQ(made().size(), 1u);
    EXPECT_FALSE(made().front().visible);
}

} // namespace
