/*
 * Runs a tray icon without a tray, with one, and after it stops. An icon shown early docks once a
 * tray starts, without a second show, and a click reaches its handler only when the scheduler
 * runs.
 */
#include "sim/SimulatedTrayIcon.h"

#include "port/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace vantory;

TEST(SimulatedTrayIcon, DocksWhenATrayStartsAndDeliversClicksOnTheMainQueue) {
    ManualScheduler scheduler;
    SimulatedTrayIcon icon(scheduler);
    int clicks = 0;
    icon.onActivated = [&] { ++clicks; };

    icon.show();
    icon.click();
    scheduler.runUntilIdle();
    EXPECT_FALSE(icon.isDocked());
    EXPECT_EQ(clicks, 0) << "no tray, nothing to click";

    icon.startTray(Rect{10, 20, 24, 24});
    EXPECT_TRUE(icon.isDocked());
    EXPECT_EQ(icon.geometry(), (Rect{10, 20, 24, 24}));
    icon.click();
    EXPECT_EQ(clicks, 0) << "not inside the call";
    scheduler.runUntilIdle();
    EXPECT_EQ(clicks, 1);

    icon.stopTray();
    EXPECT_EQ(icon.geometry(), std::nullopt);
}
