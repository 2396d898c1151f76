/*
 * Checks the image codec, the open panel and the mapping of shown names back to paths. Images
 * saved in several formats are re-encoded and read back, to see that they became upright, opaque
 * JPEGs. The dialog tests act as the user from inside onShown, then turn the event loop until the
 * answer arrives through the callback. The fixture shares one application among its tests and
 * gives each a temporary folder; the last test stands outside it and watches when the dialog's
 * state reaches the disk.
 */
#include "ui/LocalPaths.h"
#include "ui/QtImageCodec.h"
#include "ui/QtOpenPanel.h"
#include "ui/StudioLook.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

class PackingUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object at a time, so an existing one is used. app_ then stays
        // null and the delete at the end does nothing.
        if (QCoreApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication keeps referring to argc and argv for as long as it lives, so they must
        // outlast this function.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    void SetUp() override {
        char pattern[] = "/tmp/vantory-images-XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root); }

    // 40 × 20: red on the left half, blue on the right, optionally transparent on the right.
    static QImage halves(bool transparentRight = false) {
        // The transparent half keeps blue in its colour channels, so a conversion that merely
        // dropped the alpha would show blue instead of white.
        QImage image(40, 20, QImage::Format_ARGB32);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                image.setPixelColor(x, y,
                                    x < 20             ? QColor(255, 0, 0)
                                    : transparentRight ? QColor(0, 0, 255, 0)
                                                       : QColor(0, 0, 255));
        return image;
    }
    fs::path save(const QImage& image, const char* name, const char* format) {
        fs::path path = root / name;
        QImageWriter writer(QString::fromStdString(path.string()), format);
        EXPECT_TRUE(writer.write(image)) << format << " " << writer.errorString().toStdString();
        return path;
    }
    static bool near(QColor a, QColor b) {
        // JPEG is lossy, so a channel may be off by up to 39. Red, blue and white still lie much
        // further apart than that.
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    }
    static QImage readJpeg(const fs::path& path, QByteArray* format = nullptr) {
        QImageReader reader(QString::fromStdString(path.string()));
        // The format is read from the content, so a file that merely has a .jpg name is not
        // reported as a JPEG.
        reader.setDecideFormatFromContent(true);
        if (format) *format = reader.format();
        return reader.read();
    }

    static QApplication* app_;
    fs::path root;
    QtImageCodec codec;
};
QApplication* PackingUiTest::app_ = nullptr;

// A JPEG of the image with an orientation tag of 6: the stored rows are to be shown turned a
// quarter clockwise.
QByteArray jpegWithOrientation(const QImage& image, quint16 orientation) {
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 95);
    // The lengths are passed explicitly because the bytes contain zeros, at which a QByteArray
    // made from a bare literal would end.
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                   // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, 1
    // The high byte goes first, as in the rest of this block: 6 becomes 0, 6, and two zero bytes
    // fill the value up to four.
    tiff += char(orientation >> 8), tiff += char(orientation & 0xFF), tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker before it: 26 bytes of tiff and 6 of
    // prefix make 32, so 34 is written.
    const int length = exif.size() + 2;
    app1 += char(length >> 8), app1 += char(length & 0xFF);
    app1 += exif;
    // The segment goes straight after the JPEG's two-byte start marker, ahead of all other
    // segments.
    return plain.left(2) + app1 + plain.mid(2);
}

} // namespace

TEST_F(PackingUiTest, ReencodesEachFormatUprightAsJpeg) {
    struct Case {
        const char* name;
        const char* format;
    };
    for (const Case c : {Case{"a.png", "png"}, Case{"b.webp", "webp"}, Case{"c.tiff", "tiff"}}) {
        SCOPED_TRACE(c.name);
        // A missing format plugin counts as a failure, not a skip, and the loop goes on to check
        // the remaining formats.
        if (!QImageWriter::supportedImageFormats().contains(c.format)) {
            ADD_FAILURE() << c.format << " needs qt6-image-formats-plugins";
            continue;
        }
        auto source = save(halves(), c.name, c.format);
        auto out = root / (std::string(c.name) + ".jpg");
        ASSERT_TRUE(codec.writeJpeg(source, out, 78));
        QByteArray format;
        QImage result = readJpeg(out, &format);
        EXPECT_EQ(format, "jpeg");
        ASSERT_EQ(result.size(), QSize(40, 20));
        // Both probes lie 15 pixels from the colour boundary at x = 20, away from where
        // compression blurs it.
        EXPECT_TRUE(near(result.pixelColor(5, 10), Qt::red));
        EXPECT_TRUE(near(result.pixelColor(35, 10), Qt::blue));
    }
}

TEST_F(PackingUiTest, AppliesTheOrientationTagToThePixels) {
    auto source = root / "phone.jpg";
    std::ofstream(source, std::ios::binary) << jpegWithOrientation(halves(), 6).toStdString();
    auto out = root / "phone-packed.jpg";
    ASSERT_TRUE(codec.writeJpeg(source, out, 78));
    QImageReader reader(QString::fromStdString(out.string()));
    reader.setAutoTransform(false); // what is stored, not what a tag would make of it
    QImage result = reader.read();
    // A quarter turn clockwise makes 40 × 20 into 20 × 40, and the pixel at (5, 10) moves to (9,
    // 5). Had the tag only been copied, the stored size would still be 40 × 20.
    ASSERT_EQ(result.size(), QSize(20, 40));
    EXPECT_TRUE(near(result.pixelColor(10, 5), Qt::red)) << "the left half is now on top";
    EXPECT_TRUE(near(result.pixelColor(10, 35), Qt::blue));
}

TEST_F(PackingUiTest, TransparencyBecomesWhiteAndUnreadableInputWritesNothing) {
    auto source = save(halves(true), "clear.png", "png");
    auto out = root / "clear.jpg";
    ASSERT_TRUE(codec.writeJpeg(source, out, 78));
    EXPECT_TRUE(near(readJpeg(out).pixelColor(35, 10), Qt::white));

    auto broken = root / "broken.png";
    std::ofstream(broken) << "not an image";
    // A failed read must return false and leave no output file behind, not even an empty one.
    EXPECT_FALSE(codec.writeJpeg(broken, root / "broken.jpg", 78));
    EXPECT_FALSE(fs::exists(root / "broken.jpg"));
    // The source is readable here, so the failure comes from the target's folder, which writeJpeg
    // does not create.
    EXPECT_FALSE(codec.writeJpeg(source, root / "no-folder/x.jpg", 78));
}

TEST_F(PackingUiTest, OpenPanelTakesFilesAndFoldersWithoutBlocking) {
    fs::create_directories(root / "Docs");
    std::ofstream(root / "a.txt") << "a";
    QtOpenPanel panel;
    QString acceptLabel;
    panel.onShown = [&](QFileDialog& dialog) {
        acceptLabel = dialog.labelText(QFileDialog::Accept);
        dialog.setDirectory(QString::fromStdString(root.string()));
        // Quoted names separated by a space are how the dialog's name field takes several entries
        // at once.
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText("\"a.txt\" \"Docs\"");
        // QFileDialog makes accept protected, while QDialog has it public. The call is virtual, so
        // the file dialog's own version still runs.
        static_cast<QDialog&>(dialog).accept();
    };
    std::optional<std::vector<fs::path>> answer;
    panel.open({"Pack", true, true, true}, [&](std::vector<fs::path> chosen) { answer = chosen; });
    EXPECT_FALSE(answer) << "open returns before the user answers";
    // The turns are limited, so an answer that never comes fails the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 100 && !answer; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_EQ(acceptLabel, "Pack");
    EXPECT_EQ(*answer, (std::vector<fs::path>{root / "a.txt", root / "Docs"}));

    // Cleared, so that the first answer can't pass for the second.
    answer.reset();
    panel.onShown = [](QFileDialog& dialog) { static_cast<QDialog&>(dialog).reject(); };
    panel.open({"Pack", true, true, true}, [&](std::vector<fs::path> chosen) { answer = chosen; });
    for (int i = 0; i < 100 && !answer; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(answer);
    // Cancelling still calls back, with an empty list, so the caller learns that the dialog has
    // ended.
    EXPECT_TRUE(answer->empty());
}

TEST_F(PackingUiTest, OpenPanelIsTitledOpensAtHomeAndFollowsTypedFolders) {
    fs::create_directories(root / "Docs/inner");
    const QByteArray savedHome = qgetenv("HOME");
    // The home folder is pointed at the test's own folder, which gives the dialog a known place to
    // start. The old value is put back at the end, as later tests share the process.
    qputenv("HOME", QByteArray::fromStdString(root.string()));

    QtOpenPanel panel;
    std::vector<std::string> steps;
    panel.onShown = [&](QFileDialog& dialog) {
        steps.push_back(dialog.windowTitle().toStdString());
        steps.push_back(dialog.directory().absolutePath().toStdString());
        EXPECT_EQ(dialog.palette().color(QPalette::Window), studioWindowBackground);
        // A folder path and Enter: the dialog goes there and stays open.
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText("Docs/");
        static_cast<QDialog&>(dialog).accept();
        // Accepting a typed folder only moves the dialog, so the steps hold the title, the
        // starting folder and then Docs. The reject below is what ends it.
        steps.push_back(dialog.directory().absolutePath().toStdString());
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    };
    std::optional<std::vector<fs::path>> answer;
    auto open = [&](std::string title) {
        answer.reset();
        panel.open({"Pack", true, true, true, std::move(title)},
                   [&](std::vector<fs::path> chosen) { answer = chosen; });
        for (int i = 0; i < 100 && !answer; ++i)
            QCoreApplication::processEvents();
    };
    open("Choose Files or Folders to Pack");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->empty());
    EXPECT_EQ(steps, (std::vector<std::string>{"Choose Files or Folders to Pack", root.string(),
                                               (root / "Docs").string()}));

    // The next time it opens in the folder it was left in.
    std::string opened;
    // The same panel is used again, now without typing a folder, so Docs can only come from what
    // was kept of the first opening.
    panel.onShown = [&](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath().toStdString();
        dialog.reject();
    };
    open("");
    EXPECT_EQ(opened, (root / "Docs").string());
    qputenv("HOME", savedHome);
}

TEST_F(PackingUiTest, NamesThatAreNotUtf8ComeBackFromTheDialogsIntact) {
    // Qt shows such a name with a replacement character; the path handed on names the file.
    fs::create_directories(root / "caf\xE9/d\xFC");
    std::ofstream(root / "caf\xE9/d\xFC/r\xE9sum\xE9.txt") << "x";
    std::ofstream(root / "plain.txt") << "x";
    const fs::path cases[] = {
        root / "caf\xE9/d\xFC/r\xE9sum\xE9.txt", root / "caf\xE9", root / "plain.txt",
        root / "caf\xE9/d\xFC/new file.png", // a name to save under: its folders are found
    };
    for (const auto& raw : cases) {
        SCOPED_TRACE(raw.string());
        // decodeName gives the text a dialog would show, in which the odd bytes are already lost.
        // localPath has to find the real name on the disk, so the files are created first.
        const QString shown = QFile::decodeName(QByteArray::fromStdString(raw.string()));
        EXPECT_EQ(localPath(shown), raw);
    }
}

namespace {

// Qt's file dialog writes its state, synced to the disk, where user settings live: not as the
// choice is made (the work it starts runs then), but once the next dialog opens (which reads it)
// and as the panel ends, kept for the next run.
TEST(OpenPanelState, IsWrittenAtTheNextOpenAndAtTheEndNotAsTheChoiceIsMade) {
    // Run on its own, no other test has made the application.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // Filled only if no application exists. Being declared before the panel, it is destroyed after
    // it.
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app = std::make_unique<QApplication>(argc, argv);
    }
    char pattern[] = "/tmp/vantory-dialog-state-XXXXXX";
    const QString folder = QString::fromLocal8Bit(mkdtemp(pattern));
    // Set before a dialog is made, so the state goes to the temporary folder and the user's own
    // settings stay untouched.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    const QString state = folder + "/QtProject.conf";
    std::vector<bool> written;
    {
        // The inner block ends the panel before the last look at the file.
        QtOpenPanel panel;
        panel.onShown = [](QFileDialog& dialog) { dialog.reject(); };
        for (int i = 0; i < 2; ++i) {
            bool answered = false;
            panel.open({"Pack", true, true, true}, [&](std::vector<fs::path>) { answered = true; });
            for (int turn = 0; turn < 100 && !answered; ++turn)
                QCoreApplication::processEvents();
            written.push_back(QFile::exists(state));
            // Removed after each look, so that a file found later must have been written anew.
            QFile::remove(state);
        }
    }
    written.push_back(QFile::exists(state));
    // Nothing after the first choice, the first dialog's state once the second opens, and the
    // second's when the panel ends.
    EXPECT_EQ(written, (std::vector<bool>{false, true, true}));
    // Back to the usual folder for the tests that follow in this process.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir::homePath() + "/.config");
    QDir(folder).removeRecursively();
}

} // namespace
