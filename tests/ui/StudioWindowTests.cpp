// The Studio window made once: it keeps its content across a close, which only hides it.

#include "ui/StudioWindow.h"

#include "port/ManualScheduler.h"
#include "tests/ui/UiTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace vantory {
namespace {

TEST(StudioWindow, ClosingOnlyHidesAndTheSameContentShowsAgain) {
    testing::ensureApplication();
    int made = 0;
    StudioWindow window([&](QWidget* parent) {
        ++made;
        return new QLabel(QStringLiteral("root"), parent);
    });
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pivora Studio"));
    EXPECT_EQ(window.size(), QSize(932, 660));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());

    window.center();
    window.bringForward();
    EXPECT_TRUE(window.isVisible());
    QWidget* content = window.content();
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.bringForward();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.content(), content);
    EXPECT_EQ(made, 1);
}

// Made with a scheduler, the first show waits for the window's pixel buffer to be ready (made
// on the show's turn, its pages touched in the background); the window counts as shown meanwhile,
// and hiding it then keeps it hidden.
TEST(StudioWindow, TheFirstShowWaitsForItsBufferAndAHideMeanwhileHolds) {
    testing::ensureApplication();
    for (const bool hiddenMeanwhile : {false, true}) {
        SCOPED_TRACE(hiddenMeanwhile);
        ManualScheduler scheduler;
        StudioWindow window({}, &scheduler);
        const QWidget& widget = window;
        window.bringForward();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(widget.isVisible());
        if (hiddenMeanwhile) window.orderOut();
        scheduler.runUntilIdle();
        EXPECT_EQ(widget.isVisible(), !hiddenMeanwhile);
        EXPECT_EQ(window.isVisible(), !hiddenMeanwhile);
        // Later shows are immediate.
        window.orderOut();
        window.bringForward();
        EXPECT_TRUE(widget.isVisible());
    }
}

} // namespace
} // namespace vantory
