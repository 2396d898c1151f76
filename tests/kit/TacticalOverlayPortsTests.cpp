// The Qt side of the overlay actions' ports, offscreen: cropping a grab to a selection, the
// selection overlay driven with the pointer and the keyboard, the save dialog and the clipboard.

#include "KitTestSupport.h"

#include "ui/QtPasteboard.h"
#include "ui/QtRegionCapture.h"
#include "ui/QtSavePanel.h"
#include "ui/QtScheduler.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

namespace vantory {
namespace {

// A grab whose pixel at (x, y) encodes its own place: red x / 4, green y / 4.
QImage patternGrab(QSize size) {
    // Blocks of 4 x 4 pixels share a colour: (300, 200) gives red 75, green 50. Red repeats from x
    // = 1024 and green from y = 1024.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x / 4 % 256, y / 4 % 256, 90));
    return image;
}

// A null pointer or undecodable bytes give a null image, so a comparison with a real one fails
// instead of crashing.
QImage decode(const std::shared_ptr<const std::vector<std::uint8_t>>& png) {
    QImage image;
    if (png) image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
    return image;
}

// Runs the event loop until the condition holds or ms have passed. The condition is asked once
// more at the end, so one met during the last pass still counts.
template <typename Pred> bool spinUntil(Pred done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(QtRegionCapture, CropsTheSelectionInPixelsAndSizesItInPoints) {
    const QImage screen = patternGrab({800, 600});
    // The scale is the grab's pixels over the area's points: 800 / 400 = 2 turns x 50 into pixel
    // 100. In the half-point case 10.5 to 30.5 touches pixels 10 to 30, which makes 21, and the
    // size in points grows to match.
    struct Case {
        const char* name;
        QSizeF area;
        QRectF selection;
        QRect pixels;
        Size points;
    } cases[] = {
        {"one pixel a point", {800, 600}, {100, 50, 200, 120}, {100, 50, 200, 120}, {200, 120}},
        {"two pixels a point", {400, 300}, {50, 25, 100, 60}, {100, 50, 200, 120}, {100, 60}},
        {"half points take the pixels they touch",
         {800, 600},
         {10.5, 10.5, 20, 20},
         {10, 10, 21, 21},
         {21, 21}},
        {"cut to the screen", {800, 600}, {700, 500, 300, 300}, {700, 500, 100, 100}, {100, 100}},
    };
    for (const auto& c : cases) {
        auto part = QtRegionCapture::crop(screen, c.area, c.selection);
        ASSERT_TRUE(part) << c.name;
        EXPECT_EQ(part->first, screen.copy(c.pixels)) << c.name;
        EXPECT_EQ(part->second, c.points) << c.name;
    }
    // No selection, a selection wholly off the screen and a null grab each give no result.
    EXPECT_FALSE(QtRegionCapture::crop(screen, {800, 600}, {}));
    EXPECT_FALSE(QtRegionCapture::crop(screen, {800, 600}, {900, 700, 10, 10}));
    EXPECT_FALSE(QtRegionCapture::crop(QImage(), {800, 600}, {0, 0, 10, 10}));
}

// Drives a whole capture without reading the real screen: grabScreen hands out the grab member,
// read at call time, so a test can swap it between captures. The grab has one pixel per point of
// the virtual desktop, so overlay positions equal grab pixels.
class RegionCaptureFlow : public ::testing::Test {
protected:
    void SetUp() override {
        capture.grabScreen = [this] { return grab; };
        area = QGuiApplication::primaryScreen()->virtualGeometry();
        grab = patternGrab(area.size());
    }
    // Starts a capture and waits for the overlay.
    RegionSelectionOverlay* start() {
        capture.captureRegion([this](std::optional<CapturedImage> image) {
            result = std::move(image);
            answered = true;
        });
        // The overlay exists as soon as captureRegion returns. ASSERT_TRUE can't be used in a
        // function that returns a value, so callers assert on the pointer themselves.
        EXPECT_TRUE(capture.overlay);
        return capture.overlay.data();
    }

    // Declared before capture, which is built with a reference to it and must be destroyed first.
    QtScheduler scheduler;
    QtRegionCapture capture{scheduler};
    QRect area;
    QImage grab;
    std::optional<CapturedImage> result;
    bool answered = false;
};

TEST_F(RegionCaptureFlow, ADraggedRectangleBecomesThePinsImage) {
    auto* overlay = start();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), area);
    // The overlay shows the frozen screen with the rest shaded around the selection.
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(overlay, QPoint(500, 260));
    EXPECT_EQ(overlay->selection(), QRectF(300, 200, 200, 60));
    // Taken between press and release, while the selection is still on show.
    overlay->grab().save(kittest::renderPath("region-selection"));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(500, 260));

    ASSERT_TRUE(spinUntil([&] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size, (Size{200, 60}));
    // QImage equality also compares formats, and a decoded PNG may come back in another one, so it
    // is converted to the grab's format first.
    EXPECT_EQ(decode(result->png).convertToFormat(QImage::Format_RGB32),
              grab.copy(300, 200, 200, 60));
    // The overlay may outlive the answer by some turns of the event loop, so its end is waited for
    // separately.
    EXPECT_TRUE(spinUntil([&] { return !capture.overlay; }));
}

TEST_F(RegionCaptureFlow, EscapeOrAClickWithoutADragCancelsOrWaits) {
    auto* overlay = start();
    ASSERT_TRUE(overlay);
    // A click selects nothing: the overlay stays for another try.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(40, 40));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(capture.overlay);
    // A second capture meanwhile is turned down.
    bool second = false, secondEmpty = false;
    // This answer goes to its own locals: writing to answered would hide whether the first
    // capture, still open, was disturbed.
    capture.captureRegion([&](std::optional<CapturedImage> image) {
        second = true;
        secondEmpty = !image;
    });
    ASSERT_TRUE(spinUntil([&] { return second; }));
    EXPECT_TRUE(secondEmpty);

    QTest::keyClick(overlay, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(result);

    // Nothing to grab: answered at once, without an overlay.
    answered = false;
    // The next capture's grabScreen call returns this null image.
    grab = QImage();
    capture.captureRegion([&](std::optional<CapturedImage> image) {
        answered = true;
        result = std::move(image);
    });
    // Checked before the event loop runs again, so an overlay opened even briefly would be caught.
    EXPECT_FALSE(capture.overlay);
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(result);
}

TEST(QtSavePanel, OffersThePngNameAndAddsTheExtension) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vantory-save-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder);
    QtSavePanel panel;
    QString offered;
    QStringList filters;
    bool confirms = false;
    // Plays the user once the dialog is up. The offered name must be read before selectFile
    // replaces it.
    panel.onShown = [&](QFileDialog& dialog) {
        offered = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
        filters = dialog.nameFilters();
        // The option is a negative one: unset means the dialog asks before overwriting.
        confirms = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDirectory(QString::fromStdString(folder.string()));
        dialog.selectFile("shot");
        // accept is protected in QFileDialog but public in QDialog; being virtual, the call still
        // runs the file dialog's own version.
        static_cast<QDialog&>(dialog).accept();
    };
    // The outer optional tells whether the callback ran, the inner one whether a path was chosen.
    // A cancelled dialog thus gives a set outer value holding nullopt.
    std::optional<std::optional<std::filesystem::path>> answer;
    panel.save({"Pivora-Pin.png", {"png"}}, [&](auto chosen) { answer = chosen; });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(offered, "Pivora-Pin.png");
    EXPECT_EQ(filters, QStringList{"PNG (*.png)"});
    EXPECT_TRUE(confirms);
    EXPECT_EQ(*answer, folder / "shot.png");

    // Without the reset the wait below would succeed at once on the first dialog's answer.
    answer.reset();
    panel.onShown = [](QFileDialog& dialog) { dialog.reject(); };
    panel.save({"Pivora-Pin.png", {"png"}}, [&](auto chosen) { answer = chosen; });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    std::filesystem::remove_all(folder);
}

TEST(QtPasteboard, PutsTheImageOnTheClipboard) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QtPasteboard pasteboard;
    pasteboard.setImage(
        std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
    // PNG is lossless, so after converting to the same format the clipboard's image must match
    // pixel for pixel.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), image);
}

} // namespace
} // namespace vantory
