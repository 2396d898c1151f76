/*
 * Drives the folder chooser's dialog without a user: each test sets a hook that gets the dialog
 * and accepts or rejects it, then turns the event loop until the callback has answered. The hook
 * has to be set before the chooser is asked.
 */
#include "ui/QtFolderChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace vantory;

namespace {

class QtFolderChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance()) return;
        // The final 0 keeps a platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication keeps references to argc and argv, so both must outlive this function.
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

// The dialog answers through its callback once the event loop has run it.
std::optional<std::optional<std::string>> answerOf(QtFolderChooser& chooser,
                                                   const FolderChooserOptions& options) {
    // Two layers: the outer is empty until the callback runs, the inner is empty when it ran
    // without a folder.
    std::optional<std::optional<std::string>> answer;
    chooser.chooseFolder(options, [&](std::optional<std::string> chosen) { answer = chosen; });
    // open() returned at once: nothing answered yet.
    EXPECT_FALSE(answer);
    // Bounded at 200 passes, so a dialog that never answers yields an empty outer optional instead
    // of a hang.
    for (int i = 0; i < 200 && !answer; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return answer;
}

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
        // QFileDialog makes accept() protected; through QDialog it is public.
        static_cast<QDialog&>(dialog).accept();
    };
    auto chosen = answerOf(chooser, {"Allow access", "Pick the folder", "Allow",
                                     folder.parent_path().string(), false});
    EXPECT_EQ(title, "Allow access");
    EXPECT_EQ(acceptLabel, "Allow");
    ASSERT_TRUE(chosen && *chosen);
    EXPECT_EQ(std::filesystem::path(**chosen), folder);
    std::filesystem::remove_all(folder);
}

TEST_F(QtFolderChooserTest, CancelGivesNothing) {
    QtFolderChooser chooser;
    chooser.onShown = [](QFileDialog& dialog) { dialog.reject(); };
    auto chosen = answerOf(chooser, {"t", "m", "Allow", std::nullopt, false});
    // Separates a cancel that was reported from no answer at all.
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(*chosen);
}
