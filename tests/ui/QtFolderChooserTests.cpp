#include "ui/QtFolderChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vantory;

namespace {

class QtFolderChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    static QApplication* app_;
};
QApplication* QtFolderChooserTest::app_ = nullptr;

} // namespace

TEST_F(QtFolderChooserTest, ShowsTheCallersTextsAndReturnsTheChosenFolder) {
    auto folder = std::filesystem::temp_directory_path() / "vantory-chooser-test";
    std::filesystem::create_directories(folder);
    QtFolderChooser chooser;
    QString title, acceptLabel;
    chooser.onShown = [&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        acceptLabel = dialog.labelText(QFileDialog::Accept);
        dialog.setDirectory(QString::fromStdString(folder.string()));
        dialog.selectFile(QString::fromStdString(folder.string()));
        static_cast<QDialog&>(dialog).accept();
    };
    auto chosen = chooser.chooseFolder(
        {"Allow access", "Pick the folder", "Allow", folder.parent_path().string(), false});
    EXPECT_EQ(title, "Allow access");
    EXPECT_EQ(acceptLabel, "Allow");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::filesystem::path(*chosen), folder);
    std::filesystem::remove_all(folder);
}

TEST_F(QtFolderChooserTest, CancelGivesNothing) {
    QtFolderChooser chooser;
    chooser.onShown = [](QFileDialog& dialog) { dialog.reject(); };
    EXPECT_FALSE(chooser.chooseFolder({"t", "m", "Allow", std::nullopt, false}));
}
