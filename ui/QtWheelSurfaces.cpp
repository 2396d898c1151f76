#include "ui/QtWheelSurfaces.h"

#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"
#include "ui/WheelOverlayView.h"
#include "ui/WheelPainter.h"
#include "ui/WheelSurfaceViews.h"

#include "core/WheelRingBuilder.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <map>
#include <utility>

// Under AddressSanitizer the heap is the sanitizer's: glibc's is never set up, and two trims at
// once race to set it up (one walks its bins half made and crashes).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define VANTORY_TRIM_HEAP 1
#include <malloc.h>
#endif

namespace vantory {

namespace {

// Giving pages back takes a system call and a TLB flush per free stretch, tens of milliseconds
// after a paint of the whole wheel: off the main thread.
void trimHeapInBackground(Scheduler& scheduler) {
#ifdef VANTORY_TRIM_HEAP
    scheduler.background([] {
        malloc_trim(0);
        return std::function<void()>();
    });
#else
    (void)scheduler;
#endif
}

// Device pixels per point on the screen the pointer is on, where the surfaces show next.
double pointerScreenRatio() {
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

QtWheelSurfaces::QtWheelSurfaces(VantoryStore& store, Scheduler& scheduler,
                                 StudioWindow::ContentFactory studioContent)
    : store_(store), scheduler_(scheduler), studioContent_(std::move(studioContent)) {
    QObject::connect(&store_, &VantoryStore::changed, &context_, [this](int p) {
        if (p != int(VantoryStore::Property::isWheelVisible)) return;
        if (store_.isWheelVisible()) {
            readyToastWindow();
            return;
        }
        // The ghost covers the screen: its window's pixels are given back when the wheel
        // closes, once the close has hidden it, unless the wheel opened again meanwhile.
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                if (store_.isWheelVisible()) return;
                if (auto* ghost = made_[static_cast<int>(WheelSurface::ghost)].data())
                    ghost->releaseWindow();
                // The hovered slices' shadows are blurred by now; at ratio 2 their buffers are
                // megabytes.
                releaseShadowScratch();
                // The shadows of the layers painted during the open: the layers hold them.
                releasePassingShadows();
                // The frames' and the apply's passing buffers are freed by now; glibc keeps
                // the pages unless asked to give them back.
                trimHeapInBackground(scheduler_);
                // Opens come in bursts: what keeps the next one cheap stays a while.
                idleTimer_.cancel();
                idleTimer_ = scheduler_.after(kWheelIdle, [this] { releaseWhileIdle(); });
                // What was to be made ahead while the wheel showed, now that it is away.
                if (std::exchange(layersAtClose_, false))
                    prepareTimer_ = scheduler_.idle([this] { prepareLayers(); });
                for (int kind = 0; kind < 3; ++kind)
                    if (const auto step = std::exchange(windowStepAtClose_[kind], std::nullopt))
                        windowTimers_[kind] = scheduler_.idle([this, kind, step = *step] {
                            prepareWindow(WheelSurface(kind), step);
                        });
            },
            Qt::QueuedConnection);
    });
}

void QtWheelSurfaces::readyToastWindow() {
    // Readied once the wheel is first used, as it closes: a toast most often reports an apply,
    // after the close and the windows' placing, and finds it made. A start the wheel never
    // follows makes none (the toast is painted off the main thread: only its window is made).
    const QtFloatingPanel* toast = made_[int(WheelSurface::toast)].data();
    auto& step = windowStepAtClose_[int(WheelSurface::toast)];
    if (!toast || toast->testAttribute(Qt::WA_WState_Created) || step ||
        windowTimers_[int(WheelSurface::toast)].isActive())
        return;
    step = 0;
}

void QtWheelSurfaces::releaseWhileIdle() {
    idleTimer_ = {};
    if (store_.isWheelVisible()) return;
    // The next open's first hover of each slice paints its layers again, as after the start.
    // The window's pixels stay: the buffer made again at an open cost that frame more than the
    // whole entrance.
    trimWheelLayers();
    trimHeapInBackground(scheduler_);
}

QtWheelSurfaces::~QtWheelSurfaces() {
    for (auto& timer : windowTimers_)
        timer.cancel();
    idleTimer_.cancel();
    prepareTimer_.cancel();
}

void QtWheelSurfaces::prepareLayers() {
    prepareTimer_ = {};
    // Not while the wheel is open: its frames come first. Its close takes it up again.
    if (store_.isWheelVisible()) {
        layersAtClose_ = true;
        return;
    }
    // The wheel as it opens on each ring: the workspaces' last, the ring it mostly opens on,
    // whose stage image is the one kept and whose layers are the last to leave the cache.
    std::vector<WheelScene> scenes;
    for (const WheelRing ring : {WheelRing::tactical, WheelRing::workspaces}) {
        WheelScene open;
        open.style = store_.wheelVisualStyle();
        open.ring = ring;
        open.mode = store_.triggerMode();
        open.slices =
            WheelRingBuilder::slices(ring, store_.groups(), store_.activeStickyGroupID(),
                                     store_.meetingShieldEnabled(), store_.focusSpotlightEnabled(),
                                     int(store_.pins().size()), false, store_.agentSessions());
        // The open itself only: every hovered slice's layers would hold megabytes more from the
        // start; a slice's are painted at its first hover instead.
        open.settle();
        scenes.push_back(std::move(open));
    }
    // The icons are looked up here: the lookup is the main thread's.
    std::map<std::string, QImage> icons;
    if (icons_)
        for (const auto& scene : scenes)
            for (const auto& slice : scene.slices)
                if (const auto* group = slice.payload.group())
                    for (const auto& slot : group->slots)
                        if (!icons.contains(slot.bundleID))
                            icons[slot.bundleID] = icons_(slot.bundleID);
    // At the ratio of the screen the pointer is on, where the wheel opens.
    const double ratio = pointerScreenRatio();
    // Each ring's outline too, as the panel finds it at a show: the window's cut without a
    // compositor, the area blurred behind with one. Found at an open, it would paint the ring
    // whole on the main thread once more.
    struct Outlines {
        QSize size;
        bool composited = false;
        int threshold = 128;
        std::vector<std::size_t> keys;
        std::vector<QRegion> regions;
    } outlines;
    if (const QtFloatingPanel* panel = made_[int(WheelSurface::wheel)].data()) {
        // The size it shows at, in points: the canvas's (the hidden panel's may differ until
        // its window is readied).
        outlines.size = QSizeF(scenes.front().canvas.width, scenes.front().canvas.height).toSize();
        outlines.composited = panels_.compositor().running();
        if (const auto* settled = dynamic_cast<const SettledPainting*>(panel->contentWidget()))
            outlines.threshold = settled->shapeThreshold();
        for (const auto& scene : scenes)
            outlines.keys.push_back(WheelOverlayView::settledKey(scene));
    }
    // On a thread that ends with the work: what painting leaves per thread (font engines, glyph
    // and shadow caches) goes with it, where a pool's thread would keep it.
    // Gone with this object; checked on the main thread, where this object ends too.
    QPointer<QObject> alive(&context_);
    scheduler_.isolatedBackground([this, alive, &scheduler = scheduler_, scenes = std::move(scenes),
                                   icons = std::move(icons), ratio,
                                   outlines = std::move(outlines)]() mutable {
        const AppIconSource lookup = [&icons](const std::string& bundleID) {
            const auto it = icons.find(bundleID);
            return it == icons.end() ? QImage() : it->second;
        };
        auto prepared = prepareWheelLayers(scenes, ratio, lookup);
        // Painted as the panel paints its content for them: at ratio 1 for the cut; at the
        // screen's, into a translucent window's clear frame, for the blur. At the layers' ratio
        // from the layers just painted: painting them all again took as long as preparing them,
        // and a first open that came before the end painted everything on the main thread.
        for (std::size_t i = 0; i < outlines.keys.size(); ++i) {
            WheelScene scene = scenes[i];
            scene.windowFades = scene.clearBelow = outlines.composited;
            const double outlineRatio = outlines.composited ? ratio : 1.0;
            QImage image = kitImage(outlines.size, outlineRatio);
            {
                QPainter p(&image);
                if (outlineRatio == ratio)
                    paintWheelPrepared(p, scene, *prepared, lookup);
                else
                    paintWheelApart(p, scene, lookup);
            }
            outlines.regions.push_back(outlines.composited
                                           ? QtFloatingPanel::blurShape(image, outlines.size)
                                           : QtFloatingPanel::cutShape(image, outlines.threshold));
        }
        return std::function<void()>([this, alive, &scheduler, prepared,
                                      outlines = std::move(outlines)] {
            adoptWheelLayers(prepared);
            // The painting thread's heap is freed by now; glibc keeps its pages unless asked.
            trimHeapInBackground(scheduler);
            if (!alive) return;
            if (auto* panel = made_[int(WheelSurface::wheel)].data())
                for (std::size_t i = 0; i < outlines.regions.size(); ++i)
                    panel->keepSettledShapes(
                        outlines.keys[i], outlines.size,
                        outlines.composited ? std::nullopt : std::optional(outlines.regions[i]),
                        outlines.composited ? std::optional(outlines.regions[i]) : std::nullopt);
            // With the layers in, cutting the window to the wheel paints only from them.
            windowTimers_[int(WheelSurface::wheel)] =
                scheduler.idle([this] { prepareWindow(WheelSurface::wheel, 0); });
        });
    });
}

void QtWheelSurfaces::prepareWindow(WheelSurface kind, int step) {
    auto& timer = windowTimers_[static_cast<int>(kind)];
    timer = {};
    // Not while the wheel is open: its frames come first.
    if (store_.isWheelVisible()) {
        windowStepAtClose_[static_cast<int>(kind)] = step;
        return;
    }
    QtFloatingPanel* panel = made_[static_cast<int>(kind)].data();
    // Shown meanwhile: the show made all of it.
    if (!panel || panel->isVisible()) return;
    if (step == 0) {
        if (panel->testAttribute(Qt::WA_WState_Created)) return;
        // Made off screen at its size in points: readied at the size it shows at.
        const Rect made = panel->frame();
        const double ratio = pointerScreenRatio();
        panel->setFrame(Rect(made.x, made.y, made.width * ratio, made.height * ratio), false);
    }
    if (!panel->prepareStep()) return;
    timer = scheduler_.idle([this, kind, step] { prepareWindow(kind, step + 1); });
}

std::unique_ptr<FloatingPanel> QtWheelSurfaces::makePanel(WheelSurface kind,
                                                          const FloatingPanelConfig& config,
                                                          const Rect& frame) {
    auto panel = panels_.makeQtPanel(frame, config);
    switch (kind) {
    case WheelSurface::wheel: {
        auto* view = new WheelOverlayView(store_, scheduler_);
        view->setIconSource(icons_);
        panel->setContentWidget(view);
        wheelView_ = view;
        // Once the start is over.
        prepareTimer_.cancel();
        prepareTimer_ = scheduler_.after(Seconds(1), [this] { prepareLayers(); });
        break;
    }
    case WheelSurface::ghost: {
        auto* view = new LiveDesktopGhostOverlayView(store_.ghostState(), scheduler_);
        view->setIconSource(icons_);
        panel->setContentWidget(view);
        // The second window the ghost cross-fades into; made natively only when first shown.
        panel->setCompanion(panels_.makeQtPanel(frame, config));
        break;
    }
    case WheelSurface::toast:
        panel->setContentWidget(new ActionToastView(store_, scheduler_));
        break;
    }
    made_[static_cast<int>(kind)] = panel.get();
    return panel;
}

std::unique_ptr<StudioSurface> QtWheelSurfaces::makeStudioWindow() {
    return std::make_unique<StudioWindow>(studioContent_, &scheduler_);
}

QtFloatingPanel* QtWheelSurfaces::panel(WheelSurface kind) const {
    return made_[static_cast<int>(kind)].data();
}

} // namespace vantory
