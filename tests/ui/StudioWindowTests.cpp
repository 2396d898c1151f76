// The Studio window made once: it keeps its content across a close, which only hides it.

#include "ui/StudioWindow.h"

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

} // namespace
} // namespace vantory
