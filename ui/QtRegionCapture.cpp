#include "ui/QtRegionCapture.h"

#include "ui/GlassStyle.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace vantory {

namespace {

// The root window's pixels, when the display keeps them as 32-bit true colour (24 or 32 deep).
QImage grabRootWindow() {
    if (!qGuiApp) return {};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) {
        // Other platforms: what Qt can grab of the primary screen.
        auto* screen = QGuiApplication::primaryScreen();
        return screen ? screen->grabWindow(0).toImage() : QImage();
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32)) return {};
    const auto width = screen->width_in_pixels, height = screen->height_in_pixels;
    auto cookie =
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c, cookie, nullptr), &std::free);
    if (!reply) return {};
    const auto length = xcb_get_image_data_length(reply.get());
    if (length < int(width) * int(height) * 4 ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return {};
    QImage view(xcb_get_image_data(reply.get()), width, height, int(width) * 4,
                QImage::Format_RGB32);
    return view.copy();
}

// Waits until the X server has taken every window of ours that the program has hidden off the
// screen (the wheel or the tray panel that started the capture), so that none of them is in the
// picture. The unmap requests went out on Qt's connection before this; one round trip on it
// answers after them, so the attribute replies already tell whether they were done.
void waitForHiddenWindowsUnmapped() {
    if (!qGuiApp) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (!window->isVisible() && window->handle())
            cookies.push_back(xcb_get_window_attributes(c, xcb_window_t(window->winId())));
    xcb_flush(c);
    for (auto cookie : cookies)
        std::free(xcb_get_window_attributes_reply(c, cookie, nullptr));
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
