#include "ui/QtRegionCapture.h"

#include "ui/GlassStyle.h"
#include "ui/QtX11.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace vantory {

namespace {

// The screen as it looks now: the root window's pixels on X11.
QImage grabRootWindow() {
    if (auto pixels = qtx11::rootWindowPixels()) return *pixels;
    // Other platforms: what Qt can grab of the primary screen.
    auto* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

// Waits until the X server has taken every window of ours that the program has hidden off the
// screen (the wheel or the tray panel that started the capture), so that none of them is in the
// picture. The unmap requests went out on Qt's connection before this; a round trip on it
// answers after them.
void waitForHiddenWindowsUnmapped() {
    if (!qGuiApp) return;
    const auto windows = QGuiApplication::topLevelWindows();
    if (std::any_of(windows.begin(), windows.end(),
                    [](QWindow* w) { return !w->isVisible() && w->handle(); }))
        qtx11::roundTrip();
}

std::shared_ptr<const std::vector<std::uint8_t>> encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

} // namespace

// Overlay ---------------------------------------------------------------------------------------

RegionSelectionOverlay::RegionSelectionOverlay(QImage screen, std::function<void(QRectF)> finished)
    : QWidget(nullptr,
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      screen_(std::move(screen)), finished_(std::move(finished)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
}

QRectF RegionSelectionOverlay::selection() const {
    if (!anchor_) return {};
    return QRectF(*anchor_, current_).normalized().intersected(QRectF(rect()));
}

void RegionSelectionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QRectF(rect()), screen_);
    // Everything but the selection is shaded, so the selection shows as it will be pinned.
    QPainterPath shade;
    shade.addRect(QRectF(rect()));
    const QRectF chosen = selection();
    QPainterPath hole;
    hole.addRect(chosen);
    painter.fillPath(shade.subtracted(hole), QColor(0, 0, 0, 90));
    if (chosen.isEmpty()) return;
    painter.setPen(QPen(qcolor(GlassTokens::accentBlue), 1));
    painter.drawRect(chosen.adjusted(0.5, 0.5, -0.5, -0.5));
}

void RegionSelectionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        finish({});
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    anchor_ = event->position();
    current_ = event->position();
    update();
}

void RegionSelectionOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!anchor_) return;
    current_ = event->position();
    update();
}

void RegionSelectionOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !anchor_) return;
    current_ = event->position();
    const QRectF chosen = selection();
    // A click without a drag selects nothing: the user may start again.
    if (chosen.width() < 1 || chosen.height() < 1) {
        anchor_.reset();
        update();
        return;
    }
    finish(chosen);
}

void RegionSelectionOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) finish({});
}

void RegionSelectionOverlay::finish(QRectF chosen) {
    auto finished = std::move(finished_);
    finished_ = nullptr;
    releaseKeyboard();
    releaseMouse();
    close();
    if (finished) finished(chosen);
}

// Capture ---------------------------------------------------------------------------------------

QtRegionCapture::QtRegionCapture(Scheduler& scheduler)
    : grabScreen([] {
          waitForHiddenWindowsUnmapped();
          return grabRootWindow();
      }),
      scheduler_(scheduler) {}

QtRegionCapture::~QtRegionCapture() {
    delete overlay.data();
}

std::optional<std::pair<QImage, Size>> QtRegionCapture::crop(const QImage& screen, QSizeF area,
                                                             QRectF selection) {
    if (screen.isNull() || area.isEmpty() || selection.isEmpty()) return std::nullopt;
    // Device pixels per point, as the grab came out.
    const double ratio = screen.width() / area.width();
    const QRect pixels = QRectF(selection.x() * ratio, selection.y() * ratio,
                                selection.width() * ratio, selection.height() * ratio)
                             .toAlignedRect()
                             .intersected(screen.rect());
    if (pixels.isEmpty()) return std::nullopt;
    QImage part = screen.copy(pixels);
    return std::pair{std::move(part), Size{pixels.width() / ratio, pixels.height() / ratio}};
}

void QtRegionCapture::captureRegion(std::function<void(std::optional<CapturedImage>)> done) {
    auto answer = [this](auto done, std::optional<CapturedImage> image) {
        scheduler_.post([done = std::move(done), image = std::move(image)] { done(image); });
    };
    // One selection at a time: the user is already drawing one.
    if (overlay) {
        answer(std::move(done), std::nullopt);
        return;
    }
    QImage screen = grabScreen ? grabScreen() : QImage();
    if (screen.isNull()) {
        answer(std::move(done), std::nullopt);
        return;
    }
    auto* primary = QGuiApplication::primaryScreen();
    const QRect area = primary ? primary->virtualGeometry() : QRect(QPoint(), screen.size());
    auto* view = new RegionSelectionOverlay(
        screen, [this, screen, area, done = std::move(done)](QRectF chosen) mutable {
            auto part = crop(screen, area.size(), chosen);
            if (!part) {
                scheduler_.post([done = std::move(done)] { done(std::nullopt); });
                return;
            }
            runInBackground(
                scheduler_,
                [image = std::move(part->first), size = part->second] {
                    return CapturedImage{encodePng(image), size};
                },
                [done = std::move(done)](CapturedImage image) {
                    done(image.png ? std::optional(std::move(image)) : std::nullopt);
                });
        });
    overlay = view;
    view->setGeometry(area);
    view->show();
    view->raise();
    view->activateWindow();
    view->grabKeyboard();
    view->grabMouse(Qt::CrossCursor);
}

} // namespace vantory
