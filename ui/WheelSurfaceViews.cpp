#include "ui/WheelSurfaceViews.h"

#include "core/AnimationCurves.h"
#include "core/WheelFace.h"
#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantory {

namespace {
constexpr double kCrossFadeSeconds = 0.14;
constexpr Seconds kFrame{1.0 / 60};

QRegion panesOf(const WorkspaceGroup& group, Size size) {
    QRegion region;
    // Rims are antialiased across the pane's edge: a pixel more on each side.
    for (const auto& pane : WheelFace::ghostPanes(group, size))
        region += QRectF(pane.rect.x, pane.rect.y, pane.rect.width, pane.rect.height)
                      .toAlignedRect()
                      .adjusted(-1, -1, 1, 1);
    return region;
}

bool sameGroup(const std::optional<WorkspaceGroup>& a, const std::optional<WorkspaceGroup>& b) {
    return a.has_value() == b.has_value() && (!a || a->id == b->id);
}

// One group's ghost at full strength: the companion window's content.
class GhostLayerView final : public QWidget {
public:
    GhostLayerView(GhostPreviewState& state, AppIconSource icons)
        : state_(state), icons_(std::move(icons)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    std::optional<WorkspaceGroup> group;

protected:
    void paintEvent(QPaintEvent* event) override {
        const Size size = state_.screenSize();
        if (!group || !(size.width > 0)) return;
        QPainter p(this);
        paintGhost(p, *group, size, icons_, &event->region());
    }

private:
    GhostPreviewState& state_;
    AppIconSource icons_;
};

// Qt paints a window twice when it is shown: once for the server's expose (the whole window,
// made dirty by the show) and again for an update it posted at the same show. A full-screen
// ghost would be painted twice over for nothing: the posted update is dropped once the window
// has painted since it was shown.
class ShowRepaintFilter final : public QObject {
public:
    // Watches the top-level window and the view inside it.
    void watch(QWidget* window, QWidget* view) {
        window_ = window;
        window->installEventFilter(this);
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
            if (object == window_) painted_ = false;
            return false;
        case QEvent::Paint:
            painted_ = true;
            return false;
        case QEvent::UpdateLater:
            return painted_;
        default:
            return false;
        }
    }

private:
    QObject* window_ = nullptr;
    bool painted_ = false;
};

} // namespace

LiveDesktopGhostOverlayView::LiveDesktopGhostOverlayView(GhostPreviewState& state,
                                                         Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), state_(state), scheduler_(scheduler), shown_(state.group()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the panes are painted, so only they are repainted: a full-screen translucent surface
    // costs the whole screen's pixels on every frame.
    connect(&state_, &GhostPreviewState::willChange, this, [this](int p) {
        if (p == int(GhostPreviewState::Property::group) && !windows_) before_ = panesRegion();
    });
    connect(&state_, &GhostPreviewState::changed, this, [this](int p) {
        if (p != int(GhostPreviewState::Property::group)) {
            update();
            if (companionView_) companionView_->update();
            return;
        }
        groupChanged();
        before_ = {};
    });
}

QRegion LiveDesktopGhostOverlayView::panesRegion() const {
    QRegion region;
    const Size size = state_.screenSize();
    for (const auto* group : {&leaving_, &shown_})
        if (*group) region += panesOf(**group, size);
    return region;
}

LiveDesktopGhostOverlayView::~LiveDesktopGhostOverlayView() {
    frameTimer_.cancel();
}

double LiveDesktopGhostOverlayView::fadeIn() const {
    if (!fading_) return 1;
    const double t = std::chrono::duration<double>(scheduler_.monotonicNow() - fadeStart_).count();
    return t >= kCrossFadeSeconds ? 1 : easeOut(kCrossFadeSeconds).value(t);
}

bool LiveDesktopGhostOverlayView::canFadeWindows() const {
    const auto* p = panelWindow();
    return p && p->companionWindow() && p->translucent();
}

void LiveDesktopGhostOverlayView::useWindows(bool windows) {
    if (windows == windows_) return;
    windows_ = windows;
    if (windows) setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (windows && !showFiltered_) {
        auto* filter = new ShowRepaintFilter;
        filter->setParent(this);
        filter->watch(&panelWindow()->widget(), this);
        showFiltered_ = true;
    }
    // What the layers held was painted for the other way: they start over.
    held_[0].reset();
    held_[1].reset();
    shownLayer_ = leavingLayer_ = -1;
    if (auto* p = panelWindow()) {
        p->widget().setWindowOpacity(1);
        if (auto* companion = p->companionWindow()) companion->widget().hide();
    }
    if (companionView_) static_cast<GhostLayerView*>(companionView_.data())->group.reset();
    update();
}

QWidget* LiveDesktopGhostOverlayView::layerView(int layer) {
    if (layer == 0) return this;
    if (!companionView_) {
        auto* view = new GhostLayerView(state_, icons_);
        PanelWindow* companion = panelWindow()->companionWindow();
        companion->setContentWidget(view);
        companionView_ = view;
        auto* filter = new ShowRepaintFilter;
        filter->setParent(view);
        filter->watch(&companion->widget(), view);
    }
    return companionView_;
}

void LiveDesktopGhostOverlayView::holdInLayer(int layer,
                                              const std::optional<WorkspaceGroup>& group) {
    auto& held = held_[layer];
    if (held == group) return;
    const Size size = state_.screenSize();
    QRegion dirty;
    if (held) dirty += panesOf(*held, size);
    if (group) dirty += panesOf(*group, size);
    held = group;
    QWidget* view = layerView(layer);
    if (layer == 1) static_cast<GhostLayerView*>(view)->group = group;
    view->update(dirty);
}

void LiveDesktopGhostOverlayView::setLayerOpacities(double in) {
    auto* p = panelWindow();
    QWidget* windows[] = {&p->widget(), &p->companionWindow()->widget()};
    for (int layer = 0; layer < 2; ++layer) {
        const double opacity = layer == shownLayer_ ? in : layer == leavingLayer_ ? 1 - in : 0;
        windows[layer]->setWindowOpacity(opacity);
    }
}

void LiveDesktopGhostOverlayView::recut() {
    auto* p = panelWindow();
    if (!p || !p->usesOpaqueFallback() || !p->widget().isVisible()) return;
    p->refreshShape();
}

void LiveDesktopGhostOverlayView::groupChanged() {
    const auto& group = state_.group();
    useWindows(canFadeWindows());
    if (!windows_) {
        showAtOnce();
        return;
    }
    if (sameGroup(group, shown_)) {
        shown_ = group;
        if (shownLayer_ >= 0) holdInLayer(shownLayer_, group);
        return;
    }
    leaving_ = shown_;
    shown_ = group;
    fadeStart_ = scheduler_.monotonicNow();
    fading_ = true;
    {
        auto* p = panelWindow();
        const int leaving = shownLayer_;
        int entering = -1;
        if (group) {
            // A window that shows the group already fades in as it stands, unpainted.
            const bool companionUp = p->companionWindow()->widget().isVisible();
            if (leaving != 1 && companionUp && held_[1] == group)
                entering = 1;
            else
                entering = leaving == 0 ? 1 : 0;
            holdInLayer(entering, group);
        }
        shownLayer_ = entering;
        leavingLayer_ = leaving;
        setLayerOpacities(0);
        // The group coming in stands above the one going.
        if (entering == 1)
            p->showCompanion(true);
        else if (leaving == 1)
            p->showCompanion(false);
    }
    if (!frameTimer_.isActive()) frameTimer_ = scheduler_.after(kFrame, [this] { frame(); });
}

void LiveDesktopGhostOverlayView::showAtOnce() {
    // A window cut to a shape is opaque inside it: a fade would only dim the panes toward the
    // underlay, at the cost of repainting them whole on every frame. The group coming in is
    // painted first and the window cut to it after, so no frame shows the underlay bare.
    const QRegion before = before_.isEmpty() ? panesRegion() : before_;
    const std::optional<WorkspaceGroup> was = shown_;
    frameTimer_.cancel();
    fading_ = false;
    leaving_.reset();
    shown_ = state_.group();
    auto* p = panelWindow();
    // Over the opaque underlay it paints the underlay itself, its images holding it already.
    setAttribute(Qt::WA_OpaquePaintEvent, p && p->usesOpaqueFallback());
    if (!p || !p->usesOpaqueFallback() || !p->widget().isVisible()) {
        update(before + panesRegion());
        return;
    }
    // Cut away, the panes going need no paint. Of the panes coming, only what differs from the
    // group shown: workspaces of one layout differ in their labels alone.
    QRegion dirty;
    if (shown_) {
        const double ratio = devicePixelRatioF();
        const GhostImage* old = was ? findImage(*was, ratio, true) : nullptr;
        const int oldSerial = old ? old->serial : -1;
        const GhostImage& now = ghostImage(*shown_, ratio, true);
        old = nullptr;
        for (const auto& kept : images_)
            if (kept.serial == oldSerial) old = &kept;
        if (old == &now)
            dirty = {};
        else if (old && old->at == now.at && old->image.size() == now.image.size())
            dirty = changedBetween(*old, now);
        else
            dirty = QRect(now.at, now.image.deviceIndependentSize().toSize());
    }
    if (!dirty.isEmpty()) repaint(dirty);
    // With no group the panel is ordered out: no cut to make for it.
    if (shown_) recut();
}

void LiveDesktopGhostOverlayView::frame() {
    frameTimer_ = {};
    const double in = fadeIn();
    setLayerOpacities(in);
    if (in >= 1) {
        fading_ = false;
        leaving_.reset();
        leavingLayer_ = -1;
    } else {
        frameTimer_ = scheduler_.after(kFrame, [this] { frame(); });
    }
}

void LiveDesktopGhostOverlayView::paintEvent(QPaintEvent* event) {
    const Size size = state_.screenSize();
    if (!(size.width > 0)) return;
    QPainter p(this);
    const QRegion& only = event->region();
    if (windows_) {
        if (held_[0]) paintGhost(p, *held_[0], size, icons_, &only);
        return;
    }
    // Over the underlay the image holds it already: the panel paints none beneath this view.
    auto* fallback = panelWindow();
    const bool opaque = fallback && fallback->usesOpaqueFallback();
    const GhostImage* ghost = shown_ ? &ghostImage(*shown_, devicePixelRatioF(), opaque) : nullptr;
    if (opaque) {
        QRegion rest = only;
        if (ghost) rest -= QRect(ghost->at, ghost->image.deviceIndependentSize().toSize());
        for (const QRect& r : rest)
            p.fillRect(r, qcolor(kPanelUnderlay));
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
    if (!ghost) return;
    // A rectangle at a time: through a clip of one rectangle Qt copies the rows as they are,
    // through one of several it goes pixel by pixel over all the rows.
    const QRect area(ghost->at, ghost->image.deviceIndependentSize().toSize());
    for (const QRect& r : only)
        if (const QRect part = r & area; !part.isEmpty()) {
            p.setClipRect(part);
            blitImage(p, ghost->at, ghost->image);
        }
}

void LiveDesktopGhostOverlayView::hideEvent(QHideEvent* event) {
    // Tens of megabytes at ratio 2: a wheel closed holds none of them.
    images_.clear();
    images_.shrink_to_fit();
    compared_ = {};
    QWidget::hideEvent(event);
}

const LiveDesktopGhostOverlayView::GhostImage*
LiveDesktopGhostOverlayView::findImage(const WorkspaceGroup& group, double ratio,
                                       bool opaque) const {
    const Size size = state_.screenSize();
    for (const auto& kept : images_)
        if (kept.image.devicePixelRatio() == ratio && kept.opaque == opaque &&
            kept.screen.width == size.width && kept.screen.height == size.height &&
            kept.group == group)
            return &kept;
    return nullptr;
}

const LiveDesktopGhostOverlayView::GhostImage&
LiveDesktopGhostOverlayView::ghostImage(const WorkspaceGroup& group, double ratio, bool opaque) {
    if (const GhostImage* kept = findImage(group, ratio, opaque)) {
        // The one used last is kept longest.
        const auto it = images_.begin() + (kept - images_.data());
        std::rotate(it, it + 1, images_.end());
        return images_.back();
    }
    const Size size = state_.screenSize();
    const QRect area = panesOf(group, size).boundingRect();
    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    // The image given up takes the new one's pixels: a fresh buffer of tens of megabytes costs
    // more to write first than to paint.
    constexpr std::size_t kKept = 2;
    QImage image;
    if (images_.size() >= kKept) {
        if (images_.front().image.size() == pixels) image = std::move(images_.front().image);
        images_.erase(images_.begin());
    }
    if (image.isNull()) image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    if (!image.isNull()) {
        image.fill(opaque ? qcolor(kPanelUnderlay) : QColor(Qt::transparent));
        QPainter p(&image);
        p.translate(-area.topLeft());
        paintGhost(p, group, size, icons_);
    }
    images_.push_back({group, size, area.topLeft(), opaque, ++serials_, std::move(image)});
    return images_.back();
}

QRegion LiveDesktopGhostOverlayView::changedBetween(const GhostImage& a, const GhostImage& b) {
    const auto pair = std::minmax(a.serial, b.serial);
    if (compared_.first == pair.first && compared_.second == pair.second) return compared_.region;
    // Tiles of device pixels, compared row by row; runs of differing tiles along a band of
    // rows make one rectangle.
    constexpr int kTile = 32;
    const int w = a.image.width(), h = a.image.height();
    const double ratio = a.image.devicePixelRatio();
    QRegion region;
    auto add = [&](int x0, int x1, int y0, int y1) {
        region += QRectF(x0 / ratio, y0 / ratio, (x1 - x0) / ratio, (y1 - y0) / ratio)
                      .toAlignedRect()
                      .translated(a.at);
    };
    for (int y0 = 0; y0 < h; y0 += kTile) {
        const int y1 = std::min(h, y0 + kTile);
        int run = -1;
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const int x1 = std::min(w, x0 + kTile);
            bool differs = false;
            for (int y = y0; y < y1 && !differs; ++y)
                differs =
                    std::memcmp(a.image.constScanLine(y) + x0 * 4,
                                b.image.constScanLine(y) + x0 * 4, std::size_t(x1 - x0) * 4) != 0;
            if (differs && run < 0) run = x0;
            if (!differs && run >= 0) {
                add(run, x0, y0, y1);
                run = -1;
            }
        }
        if (run >= 0) add(run, w, y0, y1);
    }
    compared_ = {pair.first, pair.second, region};
    return region;
}

void LiveDesktopGhostOverlayView::paintSettled(QPainter& painter) {
    const Size size = state_.screenSize();
    if (!shown_ || !(size.width > 0)) return;
    // The shape is what the panes cover: not found in an image over the underlay, which covers
    // all of its area.
    if (const GhostImage* kept = findImage(*shown_, painter.device()->devicePixelRatioF(), false)) {
        blitImage(painter, kept->at, kept->image);
        return;
    }
    paintGhost(painter, *shown_, size, icons_);
}

std::size_t LiveDesktopGhostOverlayView::settledKey() const {
    // The outline is the panes': their places on a screen of this size.
    const Size size = state_.screenSize();
    std::size_t key = std::hash<double>{}(size.width) * 31 + std::hash<double>{}(size.height);
    if (shown_)
        for (const auto& pane : WheelFace::ghostPanes(*shown_, size))
            for (double v : {pane.rect.x, pane.rect.y, pane.rect.width, pane.rect.height})
                key = key * 1000003 + std::hash<double>{}(v);
    return key;
}

ActionToastView::ActionToastView(VantoryStore& store, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), store_(store), scheduler_(scheduler) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(560, 96);
    connect(&store_, &VantoryStore::changed, this, [this](int p) {
        if (p == int(VantoryStore::Property::activeToast)) toastChanged();
    });
}

ActionToastView::~ActionToastView() {
    *alive_ = false;
}

bool ActionToastView::panelOpaque() const {
    const auto* p = panelWindow();
    return p && p->usesOpaqueFallback();
}

ActionToastView::Picture ActionToastView::paintPicture(const ActionToastPayload& toast,
                                                       double ratio, bool opaque, QSize size) {
    Picture picture{toast, ratio, opaque, {}, {}, std::nullopt};
    // The shadow is this toast's alone: the pool's thread keeps none of it.
    {
        PassingShadows passing;
        auto paint = [&](double r, bool over) {
            QImage image = kitImage(QSizeF(size), r);
            if (over) image.fill(qcolor(kPanelUnderlay));
            QPainter p(&image);
            paintToast(p, toast);
            return image;
        };
        picture.image = paint(ratio, opaque);
        // As the panel finds them from a paint: the cut at one pixel a point, half-covered
        // pixels in; the blur at the screen's ratio scaled down, the glass's faint fill in.
        const QImage plain = opaque || ratio != 1 ? paint(1, false) : picture.image;
        picture.cut = opaqueRegion(plain, 128);
        if (!opaque)
            picture.blur = opaqueRegion(
                picture.image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation), 48);
    }
    releasePassingShadows();
    return picture;
}

bool ActionToastView::isPrepared(double ratio, bool opaque, std::function<void()> ready) {
    const auto& toast = store_.activeToast();
    if (!toast) return true;
    if (shown_ && shown_->toast == *toast && shown_->ratio == ratio && shown_->opaque == opaque &&
        shown_->image.deviceIndependentSize().toSize() == size())
        return true;
    if (ready) ready_ = std::move(ready);
    if (making_ && making_->toast == *toast && making_->ratio == ratio &&
        making_->opaque == opaque && making_->size == size())
        return false;
    making_ = Making{*toast, ratio, opaque, size()};
    const int serial = ++serial_;
    // On the worker kept for it: behind a pack, a scan or a save on the pool it would wait.
    scheduler_.urgentBackground([this, alive = alive_, serial, making = *making_] {
        auto picture = std::make_shared<Picture>(
            paintPicture(making.toast, making.ratio, making.opaque, making.size));
        return std::function<void()>([this, alive, serial, picture] {
            if (*alive) adopt(std::move(*picture), serial);
        });
    });
    return false;
}

void ActionToastView::adopt(Picture picture, int serial) {
    // A later toast's, or a later ratio's, is on its way; or the toast left meanwhile.
    if (serial != serial_) return;
    making_.reset();
    shown_ = std::move(picture);
    if (auto* p = panelWindow(); p && p->widget().isVisible()) {
        // Painted first and cut after: no frame shows the underlay beyond the toast.
        repaint();
        p->refreshShape();
    }
    if (auto ready = std::exchange(ready_, {})) ready();
}

QRegion ActionToastView::preparedCut() const {
    return store_.activeToast() && shown_ ? shown_->cut : QRegion();
}

std::optional<QRegion> ActionToastView::preparedBlur() const {
    if (!store_.activeToast() || !shown_) return QRegion();
    return shown_->blur;
}

void ActionToastView::toastChanged() {
    if (!store_.activeToast()) {
        // Gone: so is its picture, and any on its way.
        shown_.reset();
        making_.reset();
        ++serial_;
        ready_ = {};
        update();
        return;
    }
    // A panel about to show asks for its picture at the ratio it shows at; one shown already
    // keeps its picture until the new one is made.
    auto* p = panelWindow();
    if (p && !p->widget().isVisible()) return;
    isPrepared(devicePixelRatioF(), panelOpaque(), {});
}

void ActionToastView::paintEvent(QPaintEvent*) {
    const auto& toast = store_.activeToast();
    if (!toast) return;
    QPainter p(this);
    // Device pixels a point where this paint lands: a window's buffer, or an image rendered to.
    const double ratio = p.deviceTransform().m11();
    const bool opaque = panelOpaque();
    if (shown_ && qFuzzyCompare(shown_->ratio, ratio) && shown_->opaque == opaque &&
        shown_->image.deviceIndependentSize().toSize() == size()) {
        // Over the underlay the picture holds it already.
        if (opaque) p.setCompositionMode(QPainter::CompositionMode_Source);
        blitImage(p, {0, 0}, shown_->image);
        return;
    }
    // Painted where it is asked for (a screen of another ratio, a compositor come or gone), and
    // made for the next paint.
    paintToast(p, *toast);
    if (auto* panel = panelWindow(); panel && panel->widget().isVisible())
        isPrepared(ratio, opaque, {});
}

} // namespace vantory
