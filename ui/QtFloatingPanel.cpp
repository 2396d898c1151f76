#include "ui/QtFloatingPanel.h"

#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"
#include "ui/QtX11.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace vantory {

namespace {

// Whole logical pixels with the size kept: at ratio 2 an odd device origin is half a logical
// pixel, and an aligned rectangle would grow the window by a row or a column.
QRect logicalGeometry(const Rect& frame) {
    const QRectF logical = deviceToLogical(frame);
    return {logical.topLeft().toPoint(), logical.size().toSize()};
}

} // namespace

QtFloatingPanel::QtFloatingPanel(QtFloatingPanels& owner, const Rect& frame,
                                 const FloatingPanelConfig& config)
    : QWidget(nullptr), owner_(&owner), config_(config), frame_(frame) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    applyWindowFlags();
    setGeometry(logicalGeometry(frame));
}

QtFloatingPanel::~QtFloatingPanel() {
    if (owner_) std::erase(owner_->panels_, this);
}

void QtFloatingPanel::applyWindowFlags() {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    // A window manager frames managed windows, and a frame takes the clicks its client lets
    // through: a panel that ignores the mouse is left unmanaged, with an empty input shape.
    if (config_.ignoresMouseEvents)
        flags |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
    // The top level is stacked by us alone: mapping a managed window waits for the window
    // manager (tens of milliseconds before the first frame shows), and some managers keep a
    // full-screen window above every managed one.
    if (config_.level == PanelLevel::screenSaver) flags |= Qt::X11BypassWindowManagerHint;
    if (config_.hasShadow) flags &= ~Qt::NoDropShadowWindowHint;
    bool wasVisible = QWidget::isVisible();
    setWindowFlags(flags);
    if (wasVisible) {
        applyDesktopHints();
        show();
    }
}

void QtFloatingPanel::applyDesktopHints() {
    if (!qtx11::available()) return;
    // Windows that are not glass ask for no blur; a reused window keeps nothing from before.
    if (!config_.blursBehind) setBlurRegion(QRegion());
    // A window made again after it was given back starts at the opacity it was left at, not
    // seen whole for a frame before it fades in.
    qtx11::writePanelHints(winId(), {.allDesktops = bool(config_.collectionBehavior &
                                                         PanelCollection::canJoinAllSpaces),
                                     .opacity = windowOpacity()});
    // Left alone by the window manager, it has no state for Qt to follow, and each opacity
    // written as it fades would come back as an event.
    if (windowFlags().testFlag(Qt::X11BypassWindowManagerHint) && propertiesIgnored_ != winId()) {
        qtx11::ignorePropertyChanges(winId());
        propertiesIgnored_ = winId();
    }
}

void QtFloatingPanel::detachFromGroup() {
    // Qt marks a parentless tool window transient for the whole application, and window managers
    // then stack it with the application's other windows, under an ordinary window of ours that
    // was raised later. A floating panel keeps its own layer instead.
    qtx11::dropTransientFor(winId());
}

void QtFloatingPanel::setContentWidget(QWidget* content) {
    if (content_ == content) return;
    delete content_;
    content_ = content;
    auto* placed = dynamic_cast<PanelContent*>(content_);
    keepOwnPixels(placed && placed->wantsOwnPixels());
    if (content_) {
        if (placed) placed->placeIn(this);
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void QtFloatingPanel::keepOwnPixels(bool wanted) {
    const bool keep = wanted && qtx11::SharedPixels::supported();
    if (keep == (ownPixels_ != nullptr)) return;
    ownPending_ = QRegion();
    if (keep) {
        ownPixels_ = std::make_unique<qtx11::SharedPixels>();
        // The view, in a native window of its own (see ownWindow), is painted apart from the
        // panel.
        ownPixels_->read = [this] {
            if (ownPending_.isEmpty()) return;
            const QRegion pending = std::exchange(ownPending_, QRegion());
            if (content_) content_->update(pending.translated(-content_->pos()));
        };
    } else {
        ownPixels_.reset();
    }
    // Qt sends such a window and its children their paint events with no store behind them.
    setAttribute(Qt::WA_PaintOnScreen, keep);
}

WId QtFloatingPanel::ownWindow() {
    // Qt gives each child of such a window a native window of its own, which covers the panel
    // (the view is kept at the panel's size): the pixels go there.
    return content_ ? content_->winId() : winId();
}

QSize QtFloatingPanel::deviceSize() const {
    // As Qt sizes its store for the window.
    return size() * devicePixelRatioF();
}

QImage* QtFloatingPanel::beginOwnPaint(const QRegion& region, bool setsEveryPixel) {
    if (!ownPixels_) return nullptr;
    if (ownPixels_->busy()) {
        ownPending_ |= region;
        return nullptr;
    }
    const double ratio = devicePixelRatioF();
    QImage* image = ownPixels_->image(ownWindow(), deviceSize(), ratio);
    if (!image) {
        // The server would not share the memory: Qt's store paints the window from here on.
        keepOwnPixels(false);
        updateAll();
        return nullptr;
    }
    if (setsEveryPixel) return image;
    // Cleared on this thread, a rectangle at a time, in the device pixels the painter's clip
    // takes for the same rectangle.
    const auto fill = opaqueFallback_ ? qcolor(opaqueUnderlay).rgba() : 0u;
    const QRect bounds = image->rect();
    for (const QRect& r : region) {
        const QRect device = QRect(QPoint(qRound(r.left() * ratio), qRound(r.top() * ratio)),
                                   QPoint(qRound((r.right() + 1) * ratio) - 1,
                                          qRound((r.bottom() + 1) * ratio) - 1)) &
                             bounds;
        for (int y = device.top(); y <= device.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image->scanLine(y)) + device.left();
            std::fill_n(row, device.width(), fill);
        }
    }
    return image;
}

void QtFloatingPanel::endOwnPaint(const QRegion& region) {
    if (!ownPixels_) return;
    const double ratio = devicePixelRatioF();
    std::vector<QRect> device;
    for (const QRect& r : region)
        device.push_back(QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio)
                             .toAlignedRect());
    ownPixels_->send(device);
}

QPaintEngine* QtFloatingPanel::paintEngine() const {
    return ownPixels_ ? nullptr : QWidget::paintEngine();
}

void QtFloatingPanel::setFrame(const Rect& frame, bool display) {
    frame_ = frame;
    setGeometry(logicalGeometry(frame));
    if (companion_) companion_->setFrame(frame, display && companion_->QWidget::isVisible());
    // A hidden panel is cut and painted when it is shown.
    if (display && QWidget::isVisible()) {
        refreshShape();
        repaint();
        if (ownPixels_ && content_) content_->repaint();
    }
}

void QtFloatingPanel::orderFrontRegardless() {
    const bool wasFallback = opaqueFallback_;
    // Asked of the server: the watch's report of a change may still be on its way.
    opaqueFallback_ = !QtFloatingPanels::compositorRunning() && qtx11::available();
    if (!QWidget::isVisible()) {
        // The native window exists from here on; its shape is set before it is mapped, so the
        // first frame the server shows is already cut to the content.
        applyDesktopHints();
        keepOnScreenOfGeometry();
        showWhenPrepared();
        return;
    }
    reshape(!wasFallback);
    raise();
    if (owner_) owner_->restack(this);
}

void QtFloatingPanel::showWhenPrepared() {
    if (auto* prepared = dynamic_cast<PreparedPainting*>(content_)) {
        // Resized while hidden, the panel hands its size on only when shown: the picture is
        // made at the size it shows at.
        if (content_->size() != size()) content_->setGeometry(rect());
        showPending_ = true;
        // At the ratio of the screen the window was just put on.
        const bool ready = prepared->isPrepared(devicePixelRatioF(), opaqueFallback_, [this] {
            if (showPending_ && !QWidget::isVisible()) showWhenPrepared();
        });
        if (!ready) return;
        showPending_ = false;
    }
    refreshShape();
    show();
    detachFromGroup();
    raise();
    if (owner_) owner_->restack(this);
    runOnceShown();
}

void QtFloatingPanel::onceShown(std::function<void()> shown) {
    onceShown_ = std::move(shown);
    // Hidden: it runs when the show comes.
    if (!QWidget::isVisible()) return;
    // Shown, with a picture on its way for what it was last given: it runs when that is painted.
    if (auto* prepared = dynamic_cast<PreparedPainting*>(content_))
        if (!prepared->isPrepared(devicePixelRatioF(), opaqueFallback_, [this] {
                if (QWidget::isVisible()) runOnceShown();
            }))
            return;
    runOnceShown();
}

void QtFloatingPanel::runOnceShown() {
    if (auto shown = std::exchange(onceShown_, {})) shown();
}

void QtFloatingPanel::keepOnScreenOfGeometry() {
    // Qt scales the shape by the ratio of the screen it holds the window on, and learns that a
    // hidden window moved to another screen only once it is shown: on monitors of different
    // ratios the first frame would be cut to a shape of the wrong scale.
    auto* window = windowHandle();
    auto* screen = QGuiApplication::screenAt(geometry().center());
    if (window && screen && window->screen() != screen) window->setScreen(screen);
}

void QtFloatingPanel::compositorChanged(bool running) {
    const bool fallback = !running && qtx11::available();
    if (fallback == opaqueFallback_) return;
    if (showPending_) {
        // The picture awaited is for the underlay no longer wanted.
        opaqueFallback_ = fallback;
        showWhenPrepared();
        return;
    }
    if (!QWidget::isVisible()) return;
    opaqueFallback_ = fallback;
    refreshShape();
    updateAll();
}

void QtFloatingPanel::updateAll() {
    update();
    // A view in a native window of its own is not painted with the panel.
    if (ownPixels_ && content_) content_->update();
}

void QtFloatingPanel::orderOut() {
    showPending_ = false;
    onceShown_ = {};
    // The next show paints whole.
    ownPending_ = QRegion();
    if (companion_) companion_->hide();
    hide();
}

bool QtFloatingPanel::prepareStep() {
    if (QWidget::isVisible() || !qtx11::available()) return false;
    switch (preparedSteps_) {
    case 0:
        // The window is made here; its hints are written before it is ever mapped.
        applyDesktopHints();
        keepOnScreenOfGeometry();
        ++preparedSteps_;
        return true;
    case 1:
        // As the watch last saw the compositor: a show asks the server again and cuts anew,
        // from the shapes kept here when the content is as it was.
        opaqueFallback_ = !(owner_ && owner_->compositor().running());
        refreshShape();
        ++preparedSteps_;
        return true;
    default:
        break;
    }
    if (ownPixels_) return prepareOwnPixels();
    QBackingStore* store = backingStore();
    if (!store) return false;
    if (preparedSize_ != size()) {
        // Sized as Qt's repaint sizes it, so the first paint keeps this buffer.
        store->resize(size());
        preparedSize_ = size();
        preparedRows_ = 0;
        return true;
    }
    // About half a megabyte a call: each fresh page costs a fault on first touch.
    const double ratio = devicePixelRatioF();
    const int deviceRows = int(std::ceil(height() * ratio));
    const int band = std::max(1, (512 << 10) / std::max(1, int(std::ceil(width() * ratio)) * 4));
    if (preparedRows_ >= deviceRows) return false;
    const int top = int(std::floor(preparedRows_ / ratio));
    const int bottom = std::min(height(), int(std::ceil((preparedRows_ + band) / ratio)));
    // A translucent window's buffer is cleared where a paint begins, which touches its pages.
    store->beginPaint(QRegion(0, top, width(), std::max(1, bottom - top)));
    store->endPaint();
    preparedRows_ += band;
    return preparedRows_ < deviceRows;
}

bool QtFloatingPanel::prepareOwnPixels() {
    // The server may still read the last frame of a wheel just closed: its word comes soon.
    if (ownPixels_->busy()) return true;
    QImage* image = ownPixels_->image(ownWindow(), deviceSize(), devicePixelRatioF());
    if (!image) return false;
    if (preparedSize_ != size()) {
        preparedSize_ = size();
        preparedRows_ = 0;
        return true;
    }
    // About half a megabyte a call, as for Qt's store.
    const int band = std::max(1, (512 << 10) / int(image->bytesPerLine()));
    const int end = std::min(image->height(), preparedRows_ + band);
    for (int y = preparedRows_; y < end; ++y)
        std::memset(image->scanLine(y), 0, std::size_t(image->bytesPerLine()));
    preparedRows_ = end;
    return preparedRows_ < image->height();
}

void QtFloatingPanel::releaseWindow() {
    if (companion_) companion_->releaseWindow();
    if (QWidget::isVisible() || !testAttribute(Qt::WA_WState_Created)) return;
    if (ownPixels_) ownPixels_->release();
    destroy();
    blurSet_ = {};
    preparedSteps_ = 0;
    preparedSize_ = {};
}

bool QtFloatingPanel::translucent() const {
    if (!qtx11::available()) return false;
    if (QWidget::isVisible()) return !opaqueFallback_;
    return owner_ && owner_->compositor().running();
}

void QtFloatingPanel::setCompanion(std::unique_ptr<QtFloatingPanel> companion) {
    companion_ = std::move(companion);
    if (companion_) companion_->setGeometry(geometry());
}

void QtFloatingPanel::showCompanion(bool above) {
    if (!companion_ || !qtx11::available() || !QWidget::isVisible()) return;
    QtFloatingPanel& other = *companion_;
    const bool mapped = other.QWidget::isVisible();
    if (!mapped) {
        other.opaqueFallback_ = opaqueFallback_;
        other.applyDesktopHints();
        other.keepOnScreenOfGeometry();
        other.refreshShape();
    }
    // Stacked before it is mapped: it never shows above the panels stacked over this one.
    qtx11::stackBeside(other.winId(), winId(), above);
    if (!mapped) {
        other.show();
        other.detachFromGroup();
    }
}

void QtFloatingPanel::setIgnoresMouseEvents(bool ignores) {
    if (config_.ignoresMouseEvents == ignores) return;
    config_.ignoresMouseEvents = ignores;
    applyWindowFlags();
}

void QtFloatingPanel::setLevel(PanelLevel level) {
    config_.level = level;
    if (QWidget::isVisible()) owner_->restack(this);
}

QRegion opaqueRegion(const QImage& image, int threshold) {
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // Rows of runs, top to bottom and left to right: the banded order QRegion takes at once.
    std::vector<QRect> runs;
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* line = alpha.constScanLine(y);
        for (int x = 0; x < alpha.width();) {
            if (line[x] < threshold) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < alpha.width() && line[x] >= threshold)
                ++x;
            runs.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

QImage QtFloatingPanel::contentImage(double ratio) {
    // A panel resized while hidden sends its resize event only when shown, after its shape is
    // cut: the content takes the panel's size now, or the shape is cut to the old one.
    if (content_->size() != size()) content_->setGeometry(rect());
    QImage image = kitImage(size(), ratio);
    if (auto* settled = dynamic_cast<SettledPainting*>(content_)) {
        // What it shows once settled holds what its entrance shows on the way.
        QPainter painter(&image);
        settled->paintSettled(painter);
    } else {
        content_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

void QtFloatingPanel::refreshShape() {
    reshape(false);
}

void QtFloatingPanel::reshape(bool raised) {
    const bool blur = config_.blursBehind && !opaqueFallback_ && qtx11::available();
    if (!content_ || (!opaqueFallback_ && !blur)) {
        uncut();
        return;
    }
    if (blur) {
        uncut();
        // After the first frame: the blur is a finish and must not delay it.
        QMetaObject::invokeMethod(
            this,
            [this, raised] {
                if (!QWidget::isVisible() || opaqueFallback_ || !content_) return;
                if (auto* prepared = dynamic_cast<PreparedPainting*>(content_))
                    if (const auto known = prepared->preparedBlur()) {
                        setBlurRegion(*known);
                        return;
                    }
                // A wheel opened again as before blurs the same area, found without painting.
                auto* settled = dynamic_cast<SettledPainting*>(content_);
                const auto blurKey =
                    settled ? std::optional(settled->blurKey()) : std::optional<std::size_t>();
                if (settled)
                    if (const QRegion* known = blurShapes_.find(settled->settledKey(), size())) {
                        setBlurRegion(*known, blurKey);
                        return;
                    }
                // Raised again while shown (the wheel, above the ghost as the ghost shows at a
                // hover), blurring behind the same view as far as its blur key tells: painting
                // it whole to find the outline anew would hold the main thread for tens of
                // milliseconds at ratio 2 while the wheel holds the keyboard and pointer.
                if (raised && blurKey && blurSet_.blurKey == blurKey &&
                    blurSet_.window == static_cast<unsigned>(winId()) &&
                    blurSet_.ratio == devicePixelRatioF())
                    return;
                // Painted at the screen's ratio: the layers the frames use serve here too.
                const QRegion region = blurShape(contentImage(devicePixelRatioF()), size());
                if (settled) blurShapes_.keep(settled->settledKey(), size(), region);
                setBlurRegion(region, blurKey);
            },
            Qt::QueuedConnection);
        return;
    }
    // Cut to the picture it shows, found where it was made.
    if (auto* prepared = dynamic_cast<PreparedPainting*>(content_)) {
        QRegion shape = prepared->preparedCut();
        cutTo(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
        return;
    }
    // A wheel opened again on the same ring is cut as before, without painting it again.
    auto* settled = dynamic_cast<SettledPainting*>(content_);
    if (settled)
        if (const QRegion* known = settledShapes_.find(settled->settledKey(), size())) {
            cutTo(*known);
            return;
        }
    const QRegion shape = cutShape(contentImage(1), settled ? settled->shapeThreshold() : 128);
    if (settled) settledShapes_.keep(settled->settledKey(), size(), shape);
    cutTo(shape);
}

QRegion QtFloatingPanel::cutShape(const QImage& painted, int threshold) {
    // Half-covered pixels belong to the shape; faint ones (soft shadows) do not.
    QRegion shape = opaqueRegion(painted, threshold);
    // An empty shape would leave the window uncut.
    if (shape.isEmpty()) shape = QRegion(0, 0, 1, 1);
    return shape;
}

QRegion QtFloatingPanel::blurShape(const QImage& painted, QSize size) {
    // The glass's own faint fill counts; soft shadows around it do not.
    return opaqueRegion(painted.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation), 48);
}

void QtFloatingPanel::keepSettledShapes(std::size_t key, QSize size,
                                        const std::optional<QRegion>& cut,
                                        const std::optional<QRegion>& blur) {
    if (cut && !settledShapes_.find(key, size)) settledShapes_.keep(key, size, *cut);
    if (blur && !blurShapes_.find(key, size)) blurShapes_.keep(key, size, *blur);
}

void QtFloatingPanel::cutTo(const QRegion& shape) {
    // The window is cut, not the widget: a widget's mask is the clip of its every paint, and
    // Qt's raster engine keeps spans for each row times the clip's rectangles (a wheel's shape
    // has hundreds: megabytes, held with the window) and blends through such a clip on its
    // slow path. The server shows nothing outside the window's shape anyway. Cut again at the
    // ratio of the screen the window is on now.
    if (auto* window = windowHandle()) {
        if (!mask().isEmpty()) clearMask();
        window->setMask(shape);
    } else {
        setMask(shape); // given to the window when it is made
    }
}

void QtFloatingPanel::uncut() {
    clearMask();
    if (auto* window = windowHandle()) window->setMask(QRegion());
}

const QRegion* QtFloatingPanel::SettledShapes::find(std::size_t key, QSize size) {
    const auto it = std::find_if(shapes.begin(), shapes.end(), [&](const SettledShape& s) {
        return s.key == key && s.size == size;
    });
    if (it == shapes.end()) return nullptr;
    std::rotate(shapes.begin(), it, it + 1);
    return &shapes.front().region;
}

void QtFloatingPanel::SettledShapes::keep(std::size_t key, QSize size, const QRegion& region) {
    // A ring's slices hovered one by one, and the ring with none.
    constexpr std::size_t kKept = 16;
    shapes.insert(shapes.begin(), SettledShape{key, size, region});
    if (shapes.size() > kKept) shapes.pop_back();
}

void QtFloatingPanel::setBlurRegion(const QRegion& region, std::optional<std::size_t> blurKey) {
    if (!qtx11::available()) return;
    const auto window = static_cast<unsigned>(winId());
    const double ratio = devicePixelRatioF();
    // The window keeps the property while hidden: a wheel opened again as before, its outline
    // thousands of rectangles, is not written again.
    if (window == blurSet_.window && ratio == blurSet_.ratio && region == blurSet_.region) {
        blurSet_.blurKey = blurKey;
        return;
    }
    blurSet_ = {window, ratio, region, blurKey};
    // The property counts in the window's device pixels.
    std::vector<QRect> device;
    for (const QRect& r : region)
        device.push_back(QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio)
                             .toAlignedRect());
    qtx11::setBlurBehind(winId(), device);
}

void QtFloatingPanel::paintEvent(QPaintEvent*) {
    // Where the window keeps its own pixels, the underlay is laid where the view's paint begins.
    if (!opaqueFallback_ || ownPixels_) return;
    QPainter painter(this);
    painter.fillRect(rect(), qcolor(opaqueUnderlay));
}

void QtFloatingPanel::resizeEvent(QResizeEvent* event) {
    if (content_) content_->setGeometry(QRect(QPoint(), event->size()));
    QWidget::resizeEvent(event);
}

QtFloatingPanels::QtFloatingPanels()
    : compositorChanges_(compositor_.observe([this] {
          const bool running = compositor_.running();
          for (auto* p : std::vector(panels_))
              p->compositorChanged(running);
      })) {}

QtFloatingPanels::~QtFloatingPanels() {
    for (auto* p : panels_)
        p->owner_ = nullptr;
}

std::unique_ptr<FloatingPanel> QtFloatingPanels::makePanel(const Rect& frame,
                                                           const FloatingPanelConfig& config) {
    return makeQtPanel(frame, config);
}

std::unique_ptr<QtFloatingPanel> QtFloatingPanels::makeQtPanel(const Rect& frame,
                                                               const FloatingPanelConfig& config) {
    std::unique_ptr<QtFloatingPanel> panel(new QtFloatingPanel(*this, frame, config));
    panels_.push_back(panel.get());
    return panel;
}

bool QtFloatingPanels::compositorRunning() {
    return qtx11::compositorRunning();
}

void QtFloatingPanels::restack(QtFloatingPanel* fronted) {
    // Panels of a higher level than the one just raised go back above it, lowest first.
    std::vector<QtFloatingPanel*> above;
    for (auto* p : panels_)
        if (p != fronted && p->QWidget::isVisible() &&
            static_cast<int>(p->config_.level) > static_cast<int>(fronted->config_.level))
            above.push_back(p);
    std::stable_sort(above.begin(), above.end(), [](auto* a, auto* b) {
        return static_cast<int>(a->config_.level) < static_cast<int>(b->config_.level);
    });
    for (auto* p : above)
        p->raise();
}

} // namespace vantory
