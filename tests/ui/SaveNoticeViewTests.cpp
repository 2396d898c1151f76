// The Studio's notice about the workspaces file, rendered offscreen at ratio 1 and 2: hidden
// while the file holds what the Studio shows, a red band naming the file and the reason once a
// save fails, gone again once a save works. Renders are saved under renders/ for a reviewer.

#include "ui/GroupEditorView.h"

#include "tests/app/StudioEditorTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/SaveNoticeBanner.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vantory {
namespace {

class SaveNoticeViewTest : public ::testing::Test, public testing::StudioStoreFixture {
protected:
    void SetUp() override { testing::ensureApplication(); }

    std::unique_ptr<GroupEditorView> makeView() {
        auto view = std::make_unique<GroupEditorView>(*store, EditorTab::workspaces, std::nullopt,
                                                      services, GroupEditorViewOptions{});
        view->resize(932, 660);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    static QImage render(QWidget& view, const std::string& name, double ratio) {
        QCoreApplication::processEvents();
        QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        view.render(&image);
        testing::saveRender(image, name + (ratio == 1 ? "" : "@2x"));
        return image;
    }
    // Makes every later write fail: a folder stands where the file goes.
    void blockTheFile() {
        const auto file = root / "Vantory" / "workspaces.json";
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "in the way");
    }

    GroupEditorServices services;
};

TEST_F(SaveNoticeViewTest, AFailedSaveIsShownWithTheFileAndTheReasonUntilASaveWorks) {
    scheduler.runUntilIdle();
    auto view = makeView();
    auto* banner = view->saveNotice();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible());

    blockTheFile();
    store->addGroup(group("Unsaved"));
    scheduler.runUntilIdle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(banner->isVisible());
    const QString detail = banner->detailLabel()->text();
    EXPECT_TRUE(
        detail.contains(QString::fromStdString((root / "Vantory" / "workspaces.json").string())))
        << detail.toStdString();
    EXPECT_TRUE(detail.contains(
        QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message())))
        << detail.toStdString();
    EXPECT_EQ(banner->titleLabel()->text(), "Changes not saved");

    for (double ratio : {1.0, 2.0}) {
        const QImage image = render(*view, "studio-save-failed", ratio);
        ASSERT_EQ(image.size(), QSize(932, 660) * ratio);
        // The band is tinted red inside its rounded edge, left of the text.
        const QRect band(banner->mapTo(view.get(), QPoint(0, 0)), banner->size());
        const QColor tint =
            image.pixelColor(((band.topLeft() + QPoint(8, band.height() / 2)) * ratio));
        EXPECT_GT(tint.redF(), tint.blueF() + 0.05) << ratio;
        EXPECT_GT(tint.redF(), tint.greenF() + 0.05) << ratio;
        // The pages start below the band.
        EXPECT_GE(view->currentPage()->mapTo(view.get(), QPoint(0, 0)).y(), band.bottom()) << ratio;
    }

    // The next change that can be written clears it.
    std::filesystem::remove_all(root / "Vantory" / "workspaces.json");
    store->addGroup(group("Saved"));
    scheduler.runUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
}

} // namespace
} // namespace vantory
