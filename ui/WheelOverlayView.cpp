#include "ui/WheelOverlayView.h"

#include "core/AnimationCurves.h"
#include "core/WheelFace.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include <cmath>

namespace vantory {

namespace {
// Frames follow the display's refresh rate; 60 Hz where it is not known.
Seconds frameInterval(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return Seconds{1.0 / rate};
}
} // namespace

double WheelOverlayView::Spring::progress(MonotonicTime now) const {
    if (!running) return 1;
    const double t = std::chrono::duration<double>(now - start).count();
    return SpringCurve{response, damping}.value(t);
}

bool WheelOverlayView::Spring::settled(MonotonicTime now) const {
    if (!running) return true;
    // Found by walking the curve (thousands of steps): once per spring, not on every frame.
    if (settlingTime < 0) settlingTime = SpringCurve{response, damping}.settlingTime();
    const double t = std::chrono::duration<double>(now - start).count();
    return t >= settlingTime;
}

WheelOverlayView::WheelOverlayView(VantoryStore& store, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), store_(store), scheduler_(scheduler) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(560, 610);
    connect(&store_, &VantoryStore::changed, this, [this](int p) { storeChanged(p); });
    connect(&store_.pointerState(), &WheelPointerState::changed, this, [this] { requestFrame(); });
    // Start settled on what the store says now.
    storeChanged(-1);
    hoverSpring_.running = presentSpring_.running = ringSpring_.running = false;
    retarget(scheduler_.monotonicNow());
}

WheelOverlayView::~WheelOverlayView() {
    frameTimer_.cancel();
}

void WheelOverlayView::startSpring(Spring& spring, MonotonicTime now) {
    spring.start = now;
    spring.running = true;
}

void WheelOverlayView::storeChanged(int property) {
    using P = VantoryStore::Property;
    const auto p = static_cast<P>(property);
    const bool relevant = property < 0 || p == P::hoveredSliceIndex || p == P::wheelPresented ||
                          p == P::activeRing || p == P::groups || p == P::wheelVisualStyle ||
                          p == P::isWheelVisible || p == P::triggerMode ||
                          p == P::draggedFileURLs || p == P::activeStickyGroupID ||
                          p == P::meetingShieldEnabled || p == P::focusSpotlightEnabled ||
                          p == P::pins || p == P::agentSessions;
    if (!relevant) return;
    const MonotonicTime now = scheduler_.monotonicNow();
    auto slices = store_.currentSlices();
    const auto hovered =
        WheelFace::effectiveHoveredIndex(store_.hoveredSliceIndex(), slices.size());
    const bool ringChanged = store_.activeRing() != ring_ || slices.size() != sliceCount_;
    const bool hoverChanged = hovered != hovered_;

    // A spring that starts again starts from where its value stands now.
    if (hoverChanged) {
        const double hp = hoverSpring_.progress(now);
        for (auto& a : push_)
            a.from = a.at(hp);
        for (auto& a : opacity_)
            a.from = a.at(hp);
        startSpring(hoverSpring_, now);
    }
    const double presentedTarget = store_.wheelPresented() ? 1 : 0;
    if (presented_.to != presentedTarget) {
        presented_.from = presented_.at(presentSpring_.progress(now));
        startSpring(presentSpring_, now);
    }
    if (ringChanged && property >= 0) {
        ringFade_.from = 0;
        startSpring(ringSpring_, now);
    }
    hovered_ = hovered;
    ring_ = store_.activeRing();
    sliceCount_ = slices.size();
    if (slices != slices_) {
        slices_ = std::move(slices);
        ++slicesVersion_;
    }
    style_ = store_.wheelVisualStyle();
    retarget(now);
    // Without a compositor the window is cut to the wheel: a new ring or a pushed slice changes
    // its outline.
    if ((ringChanged || hoverChanged) && property >= 0)
        if (auto* panel = panelWindow();
            panel && panel->usesOpaqueFallback() && panel->widget().isVisible())
            panel->refreshShape();

    // Nothing animates while the wheel is hidden.
    if (!store_.isWheelVisible()) {
        hoverSpring_.running = presentSpring_.running = ringSpring_.running = false;
        retarget(now);
    }
    scheduleFrame();
    requestFrame();
}

void WheelOverlayView::retarget(MonotonicTime now) {
    const int n = int(sliceCount_);
    push_.resize(sliceCount_);
    opacity_.resize(sliceCount_);
    for (int i = 0; i < n; ++i) {
        const auto pose = WheelFace::sectorPose(i, n, style_, hovered_);
        push_[std::size_t(i)].to = pose.push;
        opacity_[std::size_t(i)].to = pose.opacity;
        if (!hoverSpring_.running) {
            push_[std::size_t(i)].from = pose.push;
            opacity_[std::size_t(i)].from = pose.opacity;
        }
    }
    presented_.to = store_.wheelPresented() ? 1 : 0;
    if (!presentSpring_.running) presented_.from = presented_.to;
    ringFade_.to = 1;
    if (!ringSpring_.running) ringFade_.from = 1;
    (void)now;
}

WheelOverlayView::Motion WheelOverlayView::motion(MonotonicTime now) const {
    Motion m;
    const double hp = hoverSpring_.progress(now);
    m.push.resize(push_.size());
    m.opacity.resize(opacity_.size());
    for (std::size_t i = 0; i < push_.size(); ++i) {
        m.push[i] = push_[i].at(hp);
        m.opacity[i] = std::clamp(opacity_[i].at(hp), 0.0, 1.0);
    }
    m.presented = presented_.at(presentSpring_.progress(now));
    m.ringFade = std::clamp(ringFade_.at(ringSpring_.progress(now)), 0.0, 1.0);
    // What would not show against the rest, in device pixels at the stage's edge or in steps of
    // opacity, is shown at rest.
    const double pixel = 0.5 / std::max(1.0, devicePixelRatioF());
    const double alpha = 0.5 / 255;
    const double presented = presented_.to;
    if (std::abs(m.presented - presented) * 0.09 * 250 < pixel &&
        std::abs(std::clamp(m.presented, 0.0, 1.0) - std::clamp(presented, 0.0, 1.0)) < alpha)
        m.presented = presented;
    for (std::size_t i = 0; i < push_.size(); ++i) {
        const double opacity = std::clamp(opacity_[i].to, 0.0, 1.0);
        if (std::abs(m.push[i] - push_[i].to) < pixel && std::abs(m.opacity[i] - opacity) < alpha) {
            m.push[i] = push_[i].to;
            m.opacity[i] = opacity;
        }
    }
    if (1 - m.ringFade < alpha) m.ringFade = 1;
    return m;
}

WheelScene WheelOverlayView::scene() const {
    WheelScene s;
    fillScene(s, true);
    return s;
}

void WheelOverlayView::fillScene(WheelScene& s, bool copySlices) const {
    s.canvas = {double(width()), double(height())};
    s.style = store_.wheelVisualStyle();
    s.ring = store_.activeRing();
    s.mode = store_.triggerMode();
    if (copySlices) s.slices = slices_;
    s.hovered = WheelFace::effectiveHoveredIndex(store_.hoveredSliceIndex(), s.slices.size());
    s.settle();
    Motion m = motion(scheduler_.monotonicNow());
    for (std::size_t i = 0; i < s.slices.size() && i < m.push.size(); ++i) {
        s.push[i] = m.push[i];
        s.opacity[i] = m.opacity[i];
    }
    s.presented = m.presented;
    s.ringFade = m.ringFade;
    // A translucent window fades by its opacity, and each of its frames starts clear.
    s.windowFades = s.clearBelow = fadesByWindow();
    s.aimAngle = store_.pointerState().angle();
    s.aimDistance = store_.pointerState().distance();
    s.dropCount = int(store_.draggedFileURLs().size());
}

void WheelOverlayView::paintSettled(QPainter& painter) {
    WheelScene s = scene();
    s.presented = 1;
    s.ringFade = 1;
    for (std::size_t i = 0; i < s.slices.size() && i < push_.size(); ++i) {
        s.push[i] = push_[i].to;
        s.opacity[i] = std::clamp(opacity_[i].to, 0.0, 1.0);
    }
    paintWheel(painter, s, icons_);
}

std::size_t WheelOverlayView::settledKey() const {
    return outlineKey(store_.activeRing(), slices_, hovered_, store_.wheelVisualStyle(),
                      store_.triggerMode(), store_.draggedFileURLs().size());
}

std::size_t WheelOverlayView::blurKey() const {
    return outlineKey(store_.activeRing(), slices_, std::nullopt, store_.wheelVisualStyle(),
                      store_.triggerMode(), store_.draggedFileURLs().size());
}

std::size_t WheelOverlayView::settledKey(const WheelScene& scene) {
    return outlineKey(scene.ring, scene.slices, scene.hovered, scene.style, scene.mode,
                      std::size_t(std::max(0, scene.dropCount)));
}

std::size_t WheelOverlayView::outlineKey(WheelRing ring, const std::vector<WheelSliceModel>& slices,
                                         std::optional<int> hovered, WheelVisualStyle style,
                                         TriggerMode mode, std::size_t drops) {
    // Whatever changes the settled outline: the slices, the hovered one, the style, the ring's
    // cue and the drop banner.
    std::size_t key = std::hash<int>{}(int(ring));
    auto mix = [&key](std::size_t v) {
        key ^= v + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2);
    };
    for (const auto& slice : slices)
        mix(std::hash<WheelSliceModel>{}(slice));
    mix(std::hash<int>{}(hovered ? *hovered : -1));
    mix(std::hash<int>{}(int(style)));
    mix(std::hash<int>{}(int(mode)));
    mix(std::hash<std::size_t>{}(drops));
    return key;
}

void WheelOverlayView::scheduleFrame() {
    if (frameTimer_.isActive()) return;
    const MonotonicTime now = scheduler_.monotonicNow();
    if (hoverSpring_.settled(now) && presentSpring_.settled(now) && ringSpring_.settled(now)) {
        hoverSpring_.running = presentSpring_.running = ringSpring_.running = false;
        return;
    }
    frameTimer_ = scheduler_.after(frameInterval(*this), [this] { frame(); });
}

void WheelOverlayView::frame() {
    frameTimer_ = {};
    const MonotonicTime now = scheduler_.monotonicNow();
    // A settled spring stops exactly on its target; so does one that shows at rest.
    for (Spring* s : {&hoverSpring_, &presentSpring_, &ringSpring_})
        if (s->running && s->settled(now)) s->running = false;
    // Only the animated values: the scene, with its slices, is built once, for the frame asked.
    const Motion shown = motion(now);
    if (shown.presented == presented_.to) presentSpring_.running = false;
    if (shown.ringFade == 1) ringSpring_.running = false;
    bool atRest = true;
    for (std::size_t i = 0; i < std::min(sliceCount_, push_.size()); ++i)
        atRest = atRest && shown.push[i] == push_[i].to &&
                 shown.opacity[i] == std::clamp(opacity_[i].to, 0.0, 1.0);
    if (atRest) hoverSpring_.running = false;
    if (!hoverSpring_.running)
        for (std::size_t i = 0; i < push_.size(); ++i) {
            push_[i].from = push_[i].to;
            opacity_[i].from = opacity_[i].to;
        }
    if (!presentSpring_.running) presented_.from = presented_.to;
    if (!ringSpring_.running) ringFade_.from = ringFade_.to;
    requestFrame();
    scheduleFrame();
}

void WheelOverlayView::requestFrame() {
    // Built in the scene asked for the frame before last: its slices, unless they changed
    // since, are kept rather than copied again.
    WheelScene next = spare_ ? std::move(*spare_) : WheelScene{};
    fillScene(next, !spare_ || spareVersion_ != slicesVersion_);
    spare_.reset();
    if (!requested_) {
        update();
        frameUnpainted_ = true;
    } else {
        // Clipped as Qt clips it: only a part it will paint waits for a paint.
        const QRegion changed = wheelChangedRegion(*requested_, next) & rect();
        if (!changed.isEmpty()) {
            update(changed);
            frameUnpainted_ = true;
        }
    }
    if (requested_) {
        spare_ = std::move(requested_);
        spareVersion_ = requestedVersion_;
    }
    requested_ = std::move(next);
    requestedVersion_ = slicesVersion_;
    ++framesAsked_;
}

void WheelOverlayView::setIconSource(AppIconSource icons) {
    icons_ = std::move(icons);
    requested_.reset();
    requestFrame();
}

void WheelOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    requested_.reset();
    requestFrame();
}

bool WheelOverlayView::fadesByWindow() const {
    const auto* panel = panelWindow();
    return panel && panel->translucent();
}

void WheelOverlayView::paintEvent(QPaintEvent* event) {
    // Painted on screen into the window's own pixels, unless drawn into another device (a
    // grab, a render) through Qt.
    PanelWindow* panel = panelWindow();
    const bool own = panel && panel->keepsOwnPixels() && !redirected(nullptr);
    const QRegion windowRegion = event->region().translated(pos());
    if (own && ownPainted_.whole && ownPainted_.frame == framesAsked_ &&
        ownPainted_.buffer == panel->ownPixelsBuffer() && ownPainted_.fades == fadesByWindow()) {
        panel->endOwnPaint(windowRegion);
        frameUnpainted_ = false;
        return;
    }
    // As the window is now: a compositor that quit since the frame was asked for leaves an
    // opaque window, painted whole.
    if (requested_) requested_->windowFades = requested_->clearBelow = fadesByWindow();
    std::optional<WheelScene> now;
    WheelScene& shown = requested_ ? *requested_ : now.emplace(scene());
    // At a window opacity that rounds every pixel to clear (the frame painted when the window
    // is mapped, as the entrance starts) nothing would show: the canvas is left as it is (its
    // own pixels are not even sent), and the next frame, the first that shows, is painted whole.
    const bool invisible = shown.windowFades && shown.presented * 255 < 0.5;
    // While the server still reads the frame before, this one waits for it.
    QImage* ownImage =
        own && !invisible ? panel->beginOwnPaint(windowRegion, shown.clearBelow) : nullptr;
    framePutOff_ = own && !invisible && !ownImage;
    if (framePutOff_) return;
    frameUnpainted_ = false;
    // The window's own pixels still hold the frame before: the wheel clears what its first
    // layer does not cover.
    shown.clearsRest = ownImage != nullptr;
    // The fade goes out with the frame it belongs to: one property write, where blending the
    // whole canvas at the fade's opacity would cost every frame of the entrance.
    if (auto* window = parentWidget(); window && window->isWindow()) {
        const double opacity = shown.windowFades ? std::clamp(shown.presented, 0.0, 1.0) : 1.0;
        if (window->windowOpacity() != opacity) window->setWindowOpacity(opacity);
    }
    if (invisible) {
        requested_.reset();
        ownPainted_.whole = false;
        if (onPainted) onPainted();
        return;
    }
    {
        QPainter painter;
        if (ownImage) {
            painter.begin(ownImage);
            painter.translate(pos());
        } else {
            painter.begin(this);
        }
        // A rectangle at a time, said to the painter too (Qt keeps the area to itself): layers
        // elsewhere are skipped, and the blits keep their fast path, which a clip of many
        // rectangles would lose.
        for (const QRect& rect : event->region()) {
            painter.setClipRect(rect);
            paintWheel(painter, shown, icons_);
        }
    }
    if (ownImage) {
        panel->endOwnPaint(windowRegion);
        const std::uint64_t buffer = panel->ownPixelsBuffer();
        const bool whole = (QRegion(rect().translated(pos())) - windowRegion).isEmpty() ||
                           (ownPainted_.whole && ownPainted_.buffer == buffer);
        ownPainted_ = {framesAsked_, buffer, fadesByWindow(), whole};
    }
    if (onPainted) onPainted();
}

} // namespace vantory
