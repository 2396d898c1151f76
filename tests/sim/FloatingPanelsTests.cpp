/*
 * Takes three simulated panels through creation, ordering, reframing, hiding and destruction,
 * checking the stack and the log along the way. Panels are numbered from 1 in the order they are
 * made, and that number links a handle to its entry in the stack, its record and its log lines.
 */
#include "sim/SimulatedFloatingPanels.h"

#include <gtest/gtest.h>

using namespace vantory;

TEST(SimulatedFloatingPanels, RecordsConfigurationFramesAndStackingByLevel) {
    SimulatedFloatingPanels panels;
    FloatingPanelConfig wheelConfig{PanelLevel::screenSaver, 265, false, true};
    FloatingPanelConfig ghostConfig{PanelLevel::floating, 265, false, false, true};
    FloatingPanelConfig toastConfig{PanelLevel::status, 265, false, false, true};
    auto wheel = panels.makePanel({0, 0, 560, 610}, wheelConfig);
    auto ghost = panels.makePanel({0, 0, 100, 100}, ghostConfig);
    auto toast = panels.makePanel({0, 0, 300, 60}, toastConfig);

    EXPECT_TRUE(panels.stack().empty());
    wheel->orderFrontRegardless();
    toast->orderFrontRegardless();
    // The stack reads back to front: ghost (2) at level 3, then toast (3), then wheel (1) at level
    // 1000.
    ghost->orderFrontRegardless(); // brought forward last, still below the others
    EXPECT_EQ(panels.stack(), (std::vector<int>{2, 3, 1}));
    EXPECT_FALSE(panels.focusedPanel());

    wheel->setFrame({10, 20, 560, 610}, false);
    EXPECT_EQ(wheel->frame(), Rect(10, 20, 560, 610));
    EXPECT_EQ(panels.panel(1)->framesWithoutDisplay, 1);

    toast->orderOut();
    EXPECT_FALSE(toast->isVisible());
    EXPECT_EQ(panels.stack(), (std::vector<int>{2, 1}));
    // Destroying the handle drops the panel from the stack, yet its record stays readable by
    // number.
    ghost.reset();
    EXPECT_TRUE(panels.panel(2)->destroyed);
    EXPECT_EQ(panels.stack(), (std::vector<int>{1}));

    EXPECT_EQ(panels.log().front(), "make panel1 level=1000 collection=265 (0,0,560,610)");
    EXPECT_EQ(panels.log()[1], "make panel2 level=3 collection=265 (0,0,100,100) mouse=ignored");
    EXPECT_NE(std::find(panels.log().begin(), panels.log().end(),
                        "setFrame panel1 (10,20,560,610) display=0"),
              panels.log().end());
}
