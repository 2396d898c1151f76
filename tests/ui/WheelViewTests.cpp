// Offscreen renders of the wheel, its ghost preview and the toast, saved under
// <build>/ui/renders and probed: where the layers stand, what shows in each state, and how the
// presentation and hover springs move on virtual time.

#include "app/VantoryStore.h"
#include "core/DefaultWorkspaces.h"
#include "core/WheelFace.h"
#include "core/WheelRingBuilder.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"
#include "ui/QtFloatingPanel.h"
#include "ui/QtScheduler.h"
#include "ui/QtWheelSurfaces.h"
#include "ui/WheelOverlayView.h"
#include "ui/WheelPainter.h"
#include "ui/WheelSurfaceViews.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <thread>

namespace vantory {
namespace {

using testing::ensureApplication;
using testing::saveRender;
constexpr double kPi = std::numbers::pi;
// The wheel centre on the standard canvas.
constexpr double cx = 280, cy = 279;

std::vector<WorkspaceGroup> threeGroups() {
    auto groups = DefaultWorkspaces::groups();
    groups.resize(3);
    return groups;
}

WheelScene sceneOf(WheelRing ring, WheelVisualStyle style, std::optional<int> hovered = {},
                   int dropCount = 0, TriggerMode mode = TriggerMode::optionTab) {
    const auto groups = threeGroups();
    WheelScene s;
    s.style = style;
    s.ring = ring;
    s.mode = mode;
    s.slices =
        WheelRingBuilder::slices(ring, groups, groups[1].id, true, false, 2, dropCount > 0, {});
    s.hovered = hovered;
    s.dropCount = dropCount;
    if (hovered) {
        // The pointer aims along the hovered slice.
        const auto pose = WheelFace::sectorPose(*hovered, int(s.slices.size()), style, hovered);
        s.aimAngle = pose.angles.mid;
        s.aimDistance = 140;
    }
    s.settle();
    return s;
}

QImage render(const WheelScene& scene, const std::string& name) {
    QImage image = kitImage(QSizeF(560, 610));
    {
        QPainter p(&image);
        paintWheel(p, scene);
    }
    saveRender(image, name);
    return image;
}

QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(int(x), int(y));
}
// The point at radius r along the angle from the wheel centre.
QColor atPolar(const QImage& image, double angle, double r) {
    return at(image, cx + r * std::cos(angle), cy + r * std::sin(angle));
}
double luminance(const QColor& c) {
    return (c.redF() + c.greenF() + c.blueF()) / 3 * c.alphaF();
}

class WheelViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

TEST_F(WheelViewTest, WorkspaceAndTacticalRingsInBothStyles) {
    struct Case {
        const char* name;
        WheelRing ring;
        WheelVisualStyle style;
        std::optional<int> hovered;
    };
    const auto L = WheelVisualStyle::liquidOptic;
    const auto H = WheelVisualStyle::tacticalHUD;
    const auto W = WheelRing::workspaces;
    const auto T = WheelRing::tactical;
    // Workspace ring: three groups and save layout (index 3).
    const Case cases[] = {
        {"wheel-workspaces-liquid-idle", W, L, {}},  {"wheel-workspaces-liquid-workspace", W, L, 1},
        {"wheel-workspaces-liquid-save", W, L, 3},   {"wheel-tactical-liquid-idle", T, L, {}},
        {"wheel-tactical-liquid-action", T, L, 0},   {"wheel-workspaces-hud-idle", W, H, {}},
        {"wheel-workspaces-hud-workspace", W, H, 1}, {"wheel-workspaces-hud-save", W, H, 3},
        {"wheel-tactical-hud-idle", T, H, {}},       {"wheel-tactical-hud-action", T, H, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene = sceneOf(c.ring, c.style, c.hovered);
        const QImage image = render(scene, c.name);
        ASSERT_EQ(image.size(), QSize(560, 610));
        // The hub is an opaque dark disc; outside the backdrop the canvas stays clear.
        EXPECT_GT(at(image, cx - 60, cy).alpha(), 200);
        EXPECT_LT(luminance(at(image, cx - 60, cy)), 0.3);
        EXPECT_EQ(at(image, 2, 2).alpha(), 0);
        EXPECT_EQ(at(image, 557, 300).alpha(), 0);
        // Every wedge body lies between radius 90 and 216 along its middle.
        const int n = int(scene.slices.size());
        for (int i = 0; i < n; ++i) {
            const double mid = WheelFace::sectorPose(i, n, c.style, c.hovered).angles.mid;
            EXPECT_GT(atPolar(image, mid, 100).alpha(), 200) << i;
        }
        // The compass ring at radius 225 only in the tactical style, between slices.
        const double between = kPi / 180 * 2;
        const double ringLight = luminance(atPolar(image, -kPi / 2 + between + kPi / n, 225));
        if (c.style == H)
            EXPECT_GT(ringLight, 0.05);
        else
            EXPECT_LT(ringLight, 0.05);
        if (c.hovered) {
            // The hovered wedge's bright edge arc just inside its pushed outer edge.
            const auto pose = WheelFace::sectorPose(*c.hovered, n, c.style, c.hovered);
            const double r = (c.style == L ? 213.5 : 212.5) + pose.push;
            EXPECT_GT(luminance(atPolar(image, pose.angles.mid, r)), 0.5);
        }
    }
}

TEST_F(WheelViewTest, DropBannersAndCuePills) {
    for (int files : {1, 2}) {
        const auto image =
            render(sceneOf(WheelRing::tactical, WheelVisualStyle::tacticalHUD, {}, files),
                   "wheel-drop-" + std::to_string(files));
        // The banner capsule is centred at y 33, wider than the backdrop's reach there.
        EXPECT_GT(at(image, cx + 90, 33).alpha(), 100);
    }
    const auto noBanner =
        render(sceneOf(WheelRing::tactical, WheelVisualStyle::tacticalHUD), "wheel-no-drop");
    EXPECT_EQ(at(noBanner, cx + 90, 33).alpha(), 0);

    const std::pair<TriggerMode, const char*> modes[] = {
        {TriggerMode::optionTab, "option-tab"},
        {TriggerMode::capsLock, "caps-lock"},
        {TriggerMode::middleMouse, "middle-mouse"},
        {TriggerMode::commandTabReplace, "command-tab"},
    };
    for (const auto& [mode, name] : modes) {
        const auto image =
            render(sceneOf(WheelRing::workspaces, WheelVisualStyle::liquidOptic, {}, 0, mode),
                   std::string("wheel-cue-") + name);
        const QImage pill = image.copy(140, 515, 280, 40);
        saveRender(pill, std::string("cue-pill-") + name);
        EXPECT_GT(at(image, cx, 535).alpha(), 100);
    }
}

struct StoreFixture {
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    std::filesystem::path root;
    std::unique_ptr<VantoryStore> store;
    StoreFixture() {
        char pattern[] = "/tmp/vantory-wheelview-XXXXXX";
        root = mkdtemp(pattern);
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}});
        store->setGroups(threeGroups());
    }
    ~StoreFixture() {
        store.reset();
        std::filesystem::remove_all(root);
    }
};

QImage grab(QWidget& view, const std::string& name) {
    QImage image = kitImage(QSizeF(view.size()));
    view.render(&image, {}, {}, QWidget::DrawChildren);
    saveRender(image, name);
    return image;
}

TEST_F(WheelViewTest, PresentationSpringsInOnTheSchedulerClockAndStops) {
    StoreFixture fx;
    WheelOverlayView view(*fx.store, fx.scheduler);
    // As the controller opens the wheel: hidden pose first, presented one turn later.
    fx.store->setWheelPresented(false);
    fx.store->setIsWheelVisible(true);
    fx.store->setWheelPresented(true);

    const QImage start = grab(view, "wheel-present-0.00s");
    EXPECT_EQ(at(start, cx - 60, cy).alpha(), 0);
    EXPECT_TRUE(view.isAnimating());

    fx.scheduler.advance(Seconds{0.05});
    const QImage early = grab(view, "wheel-present-0.05s");
    const double earlyScale = 0.91 + 0.09 * view.scene().presented;
    EXPECT_GT(view.scene().presented, 0.2);
    EXPECT_LT(view.scene().presented, 1.05);
    EXPECT_GT(at(early, cx - 60, cy).alpha(), 0);
    EXPECT_LT(earlyScale, 1.01);

    fx.scheduler.advance(Seconds{0.25});
    const QImage settled = grab(view, "wheel-present-0.30s");
    EXPECT_NEAR(view.scene().presented, 1, 2e-3);
    EXPECT_GT(at(settled, cx - 60, cy).alpha(), 200);
    // Settled: no frame timer is left running.
    fx.scheduler.advance(Seconds{1});
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(fx.scheduler.pendingTimers(), 0u);
}

TEST_F(WheelViewTest, HoverSpringPushesTheSliceAndSettles) {
    StoreFixture fx;
    WheelOverlayView view(*fx.store, fx.scheduler);
    fx.store->setWheelVisualStyle(WheelVisualStyle::liquidOptic);
    fx.store->setIsWheelVisible(true);
    fx.store->setWheelPresented(true);
    fx.scheduler.advance(Seconds{1});
    fx.store->setHoveredSliceIndex(1);
    EXPECT_EQ(view.scene().push[1], 0);
    fx.scheduler.advance(Seconds{0.03});
    const double mid = view.scene().push[1];
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 7);
    fx.scheduler.advance(Seconds{1});
    EXPECT_NEAR(view.scene().push[1], 7, 1e-9);
    EXPECT_NEAR(view.scene().opacity[0], 0.94, 1e-9);
    EXPECT_FALSE(view.isAnimating());
    // An index beyond the ring draws as nothing hovered.
    fx.store->setHoveredSliceIndex(9);
    fx.scheduler.advance(Seconds{1});
    EXPECT_EQ(view.scene().hovered, std::nullopt);
    EXPECT_NEAR(view.scene().push[1], 0, 1e-9);
    grab(view, "wheel-hover-out-of-range");
}

TEST_F(WheelViewTest, GhostOfAThreeSlotGroup) {
    StoreFixture fx;
    LiveDesktopGhostOverlayView view(fx.store->ghostState(), fx.scheduler);
    view.resize(1280, 800);
    const auto group = threeGroups()[0];
    fx.store->ghostState().setScreenSize({1280, 800});
    fx.store->ghostState().setGroup(group);
    fx.scheduler.advance(Seconds{0.2});
    EXPECT_FALSE(view.isAnimating());
    const QImage image = grab(view, "ghost-three-slots-1280x800");
    const auto panes = WheelFace::ghostPanes(group, {1280, 800});
    ASSERT_EQ(panes.size(), 3u);
    for (const auto& pane : panes) {
        // The rim in the slot's tint just inside each pane's left edge, halfway down.
        const QColor rim = at(image, pane.rect.x + 1, pane.rect.y + pane.rect.height / 2);
        const Rgba tint = GlassTokens::slotColor(std::size_t(pane.paletteIndex));
        EXPECT_GT(rim.alpha(), 60);
        EXPECT_NEAR(rim.hsvHueF(), qcolor(tint).hsvHueF(), 0.03);
    }
    // No width: nothing drawn.
    fx.store->ghostState().setScreenSize({0, 800});
    const QImage none = grab(view, "ghost-zero-width");
    EXPECT_EQ(at(none, 640, 400).alpha(), 0);
}

// The areas a view is asked to paint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST_F(WheelViewTest, GhostRepaintsOnlyThePanesItShowsAndShowed) {
    StoreFixture fx;
    LiveDesktopGhostOverlayView view(fx.store->ghostState(), fx.scheduler);
    view.resize(1280, 800);
    fx.store->ghostState().setScreenSize({1280, 800});
    view.show();
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    view.installEventFilter(&recorder);
    // Two one-slot groups in the left half: the right half is never a pane.
    auto group = [](const char* name, NormalizedRect r) {
        WorkspaceGroup g = threeGroups()[0];
        g.id = Uuid::random();
        g.name = name;
        g.slots.resize(1);
        g.slots[0].rect = r;
        return g;
    };
    const WorkspaceGroup tall = group("tall", {0, 0, 0.5, 1});
    const WorkspaceGroup top = group("top", {0, 0, 0.5, 0.5});
    auto panes = [](const WorkspaceGroup& g) {
        QRegion r;
        for (const auto& pane : WheelFace::ghostPanes(g, {1280, 800}))
            r += QRectF(pane.rect.x, pane.rect.y, pane.rect.width, pane.rect.height)
                     .toAlignedRect()
                     .adjusted(-1, -1, 1, 1);
        return r;
    };
    // Frames of the cross-fade, each painted as the event loop would.
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            fx.scheduler.advance(Seconds{1.0 / 60});
            QCoreApplication::processEvents();
        }
    };
    struct Step {
        const WorkspaceGroup* to;
        QRegion allowed;
        QPoint mustRepaint;
    };
    const Step steps[] = {
        {&tall, panes(tall), {100, 700}},
        // The tall pane's lower half goes: it is cleared, though the new group has no pane there.
        {&top, panes(tall) + panes(top), {100, 700}},
        {nullptr, panes(top), {100, 100}},
    };
    for (const auto& step : steps) {
        recorder.painted = {};
        fx.store->ghostState().setGroup(step.to ? std::optional(*step.to) : std::nullopt);
        settle();
        EXPECT_FALSE(recorder.painted.isEmpty());
        EXPECT_TRUE((recorder.painted - step.allowed).isEmpty())
            << (step.to ? step.to->name : "none");
        EXPECT_TRUE(recorder.painted.contains(step.mustRepaint))
            << (step.to ? step.to->name : "none");
        EXPECT_FALSE(recorder.painted.contains(QPoint(1000, 400)));
    }
    EXPECT_FALSE(view.isAnimating());
}

// A hover change and a turn of the aim repaint only around what moves, and the springs stop on
// their rest.
TEST_F(WheelViewTest, HoverAndAimRepaintOnlyAroundWhatMoves) {
    StoreFixture fx;
    WheelOverlayView view(*fx.store, fx.scheduler);
    fx.store->setWheelVisualStyle(WheelVisualStyle::liquidOptic);
    fx.store->setIsWheelVisible(true);
    fx.store->setWheelPresented(true);
    view.show();
    auto settle = [&] {
        for (int i = 0; i < 60; ++i) {
            fx.scheduler.advance(Seconds{1.0 / 60});
            QCoreApplication::processEvents();
        }
    };
    const int n = int(fx.store->currentSlices().size());
    ASSERT_EQ(n, 4);
    auto mid = [&](int i) {
        return WheelFace::sectorPose(i, n, WheelVisualStyle::liquidOptic, std::nullopt).angles.mid;
    };
    auto polar = [](double angle, double r) {
        return QPointF(cx + r * std::cos(angle), cy + r * std::sin(angle)).toPoint();
    };
    fx.store->setHoveredSliceIndex(1);
    settle();
    PaintRecorder recorder;
    view.installEventFilter(&recorder);

    // Slices 1 and 2 swap their poses and the hub shows slice 2: the other two keep their rims.
    fx.store->setHoveredSliceIndex(2);
    settle();
    EXPECT_TRUE(recorder.painted.contains(polar(mid(1), 150)));
    EXPECT_TRUE(recorder.painted.contains(polar(mid(2), 150)));
    EXPECT_TRUE(recorder.painted.contains(QPoint(int(cx), int(cy))));
    for (int i : {0, 3})
        EXPECT_FALSE(recorder.painted.contains(polar(mid(i), 214))) << i;
    const auto rest = WheelFace::sectorPose(2, n, WheelVisualStyle::liquidOptic, 2);
    EXPECT_EQ(view.scene().push[2], rest.push);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(fx.scheduler.pendingTimers(), 0u);

    // The aim turns from slice 2 toward slice 1: the outer rims stay as they are.
    fx.store->pointerState().setDistance(140);
    fx.store->pointerState().setAngle(mid(2));
    QCoreApplication::processEvents();
    recorder.painted = {};
    fx.store->pointerState().setAngle(mid(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.painted.contains(polar(mid(1), 90)));
    EXPECT_TRUE(recorder.painted.contains(polar(mid(2), 90)));
    for (int i = 0; i < n; ++i)
        EXPECT_FALSE(recorder.painted.contains(polar(mid(i), 205))) << i;
}

// Each surface drawn as its panel shows it on a screen at that ratio: the image is the panel's
// point size in device pixels, and what the view paints stays inside it on every side.
// A frame repaints only the areas that changed, a rectangle at a time, clipped, on a window that
// fades by its own opacity and either clears them first (Qt's store) or leaves the frame before
// in them (a window keeping its own pixels, where the wheel clears what its first layer does not
// cover): what it leaves on the canvas is the whole next frame, pixel for pixel, at ratio 1 and
// 2, however the changed areas cut the layers. A hover that jumps over a slice leaves that slice
// out.
TEST_F(WheelViewTest, AFrameRepaintedInItsChangedAreaEqualsTheWholeFrame) {
    auto fading = [](WheelScene s) {
        s.windowFades = s.clearBelow = true;
        return s;
    };
    auto pushedHalfway = [](WheelScene s, const WheelScene& from) {
        for (std::size_t i = 0; i < s.push.size(); ++i) {
            s.push[i] = (s.push[i] + from.push[i]) / 2;
            s.opacity[i] = (s.opacity[i] + from.opacity[i]) / 2;
        }
        return s;
    };
    auto grown = [](WheelScene s, double presented) {
        s.presented = presented;
        s.aimAngle.reset();
        s.hovered.reset();
        s.settle();
        return s;
    };
    const WheelScene one = fading(sceneOf(WheelRing::workspaces, WheelVisualStyle::tacticalHUD, 1));
    WheelScene two = one;
    two.hovered = 2;
    two.aimAngle =
        WheelFace::sectorPose(2, int(two.slices.size()), two.style, two.hovered).angles.mid;
    two.settle();
    WheelScene aimed = two;
    aimed.aimAngle = *two.aimAngle + 0.6;
    // Six slices: from the top one to the third, past the one between them.
    auto hoveredOn = [](WheelScene s, int i) {
        s.hovered = i;
        s.aimAngle = WheelFace::sectorPose(i, int(s.slices.size()), s.style, i).angles.mid;
        s.settle();
        return s;
    };
    const WheelScene top =
        hoveredOn(fading(sceneOf(WheelRing::tactical, WheelVisualStyle::liquidOptic)), 0);
    ASSERT_EQ(top.slices.size(), 6u);
    const WheelScene third = hoveredOn(top, 2);
    struct Case {
        const char* name;
        WheelScene before, after;
        // A slice whose rim the frame leaves as it is.
        std::optional<int> untouched = {};
    };
    const std::vector<Case> cases{
        {"hover moves on", one, pushedHalfway(two, one)},
        {"hover settles", pushedHalfway(two, one), two},
        {"hover jumps over a slice", top, pushedHalfway(third, top), 1},
        {"aim turns", two, aimed},
        {"stage grows", grown(one, 0.55), grown(one, 0.8)},
        {"stage overshoots", grown(one, 0.98), grown(one, 1.01)},
        {"stage settles back", grown(one, 1.02), grown(one, 0.999)},
    };
    for (const double ratio : {1.0, 2.0})
        for (const bool cleared : {true, false})
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at ratio " + std::to_string(int(ratio)) +
                             (cleared ? ", cleared first" : ", over the frame before"));
                auto whole = [&](const WheelScene& s) {
                    QImage image = kitImage(QSizeF(560, 610), ratio);
                    QPainter p(&image);
                    paintWheel(p, s);
                    return image;
                };
                QImage canvas = whole(c.before);
                const QRegion changed = wheelChangedRegion(c.before, c.after);
                ASSERT_FALSE(changed.isEmpty());
                ASSERT_NE(changed, QRegion(0, 0, 560, 610));
                if (c.untouched) {
                    const auto pose = WheelFace::sectorPose(*c.untouched, 6, c.after.style, {});
                    EXPECT_FALSE(changed.contains(QPointF(cx + 214 * std::cos(pose.angles.mid),
                                                          cy + 214 * std::sin(pose.angles.mid))
                                                      .toPoint()));
                }
                {
                    QPainter p(&canvas);
                    WheelScene after = c.after;
                    after.clearsRest = !cleared;
                    for (const QRect& area : changed) {
                        if (cleared) {
                            p.setCompositionMode(QPainter::CompositionMode_Source);
                            p.setClipping(false);
                            p.fillRect(area, Qt::transparent);
                            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                        }
                        p.setClipRect(area);
                        paintWheel(p, after);
                    }
                }
                const QImage expected = whole(c.after);
                int differing = 0;
                for (int y = 0; y < expected.height(); ++y)
                    for (int x = 0; x < expected.width(); ++x)
                        differing += canvas.pixel(x, y) != expected.pixel(x, y);
                EXPECT_EQ(differing, 0);
            }
}

// Where the window fades, a stage grown to within half a device pixel of its rest at its edge
// is placed as at rest, pixel for pixel the settled wheel; one a pixel or more short is scaled.
TEST_F(WheelViewTest, AStageWithinHalfADevicePixelOfItsRestPaintsAsSettled) {
    WheelScene settled = sceneOf(WheelRing::workspaces, WheelVisualStyle::tacticalHUD);
    settled.windowFades = settled.clearBelow = true;
    struct Case {
        double presented;
        bool asSettled;
    };
    // The stage's edge lies 254 points out and grows by 0.09 of it: 0.995 is 0.11 of a device
    // pixel short at ratio 1 and 0.23 at ratio 2, 1.004 as far beyond; 0.97 is 0.69 and 1.37.
    for (const Case c : {Case{0.995, true}, Case{1.004, true}, Case{0.97, false}})
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(c.presented) + " at ratio " + std::to_string(int(ratio)));
            auto paint = [ratio](const WheelScene& s) {
                QImage image = kitImage(QSizeF(560, 610), ratio);
                QPainter p(&image);
                paintWheel(p, s);
                return image;
            };
            WheelScene growing = settled;
            growing.presented = c.presented;
            const QImage shown = paint(growing);
            saveRender(shown, "wheel-grown-" + std::to_string(int(c.presented * 1000)) + "-x" +
                                  std::to_string(int(ratio)));
            EXPECT_EQ(shown == paint(settled), c.asSettled);
        }
}

// On a window's clear canvas the layers under the sectors may be copied in as one image: the
// hovered, aimed wheel paints pixel for pixel as its layers blended one by one.
TEST_F(WheelViewTest, AHoveredWheelOnAClearCanvasPaintsAsItsLayersOneByOne) {
    for (const double ratio : {1.0, 2.0})
        for (const int hovered : {0, 2}) {
            SCOPED_TRACE("slice " + std::to_string(hovered) + " at ratio " +
                         std::to_string(int(ratio)));
            auto paint = [ratio](WheelScene s, bool clearBelow) {
                s.windowFades = true;
                s.clearBelow = clearBelow;
                QImage image = kitImage(QSizeF(560, 610), ratio);
                QPainter p(&image);
                paintWheel(p, s);
                return image;
            };
            const WheelScene s =
                sceneOf(WheelRing::workspaces, WheelVisualStyle::tacticalHUD, hovered);
            const QImage copied = paint(s, true);
            saveRender(copied, "wheel-hovered-clear-" + std::to_string(hovered) + "-x" +
                                   std::to_string(int(ratio)));
            EXPECT_TRUE(copied == paint(s, false));
        }
}

TEST_F(WheelViewTest, TheWheelGhostAndToastShowWholeAtEveryRatio) {
    StoreFixture fx;
    WheelOverlayView wheel(*fx.store, fx.scheduler);
    LiveDesktopGhostOverlayView ghost(fx.store->ghostState(), fx.scheduler);
    ActionToastView toast(*fx.store, fx.scheduler);
    ghost.resize(960, 540);
    fx.store->ghostState().setScreenSize({960, 540});
    fx.store->ghostState().setGroup(threeGroups()[0]);
    fx.store->setActiveToast(ActionToastPayload{Uuid::random(), "Applied Deep Work",
                                                "3 windows \u00B7 Display 1",
                                                "checkmark.circle.fill", "#34D399"});
    fx.store->setIsWheelVisible(true);
    fx.store->setWheelPresented(true);
    fx.scheduler.advance(Seconds{1});

    struct Case {
        const char* name;
        QWidget* view;
        // Whether the view paints up to its edges by design (the ghost's panes fill the screen).
        bool fillsToEdges;
    };
    const Case cases[] = {
        {"wheel", &wheel, false}, {"ghost", &ghost, true}, {"toast", &toast, false}};
    for (const auto& c : cases)
        for (double ratio : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ratio));
            QImage image = kitImage(QSizeF(c.view->size()), ratio);
            c.view->render(&image, {}, {}, QWidget::DrawChildren);
            saveRender(image, std::string("surface-") + c.name + "@" +
                                  QString::number(ratio).toStdString() + "x");
            EXPECT_EQ(image.width(), int(std::ceil(c.view->width() * ratio)));
            EXPECT_EQ(image.height(), int(std::ceil(c.view->height() * ratio)));
            // The painted box, in device pixels, against the image's edges.
            QRect box;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 24) box |= QRect(x, y, 1, 1);
            ASSERT_FALSE(box.isEmpty());
            if (c.fillsToEdges) {
                EXPECT_LE(box.left(), int(40 * ratio));
                EXPECT_GE(box.right(), image.width() - int(40 * ratio));
            } else {
                EXPECT_GT(box.left(), 0);
                EXPECT_GT(box.top(), 0);
                EXPECT_LT(box.right(), image.width() - 1);
                EXPECT_LT(box.bottom(), image.height() - 1);
            }
            // Painted at the ratio, not scaled up afterwards: the box grows with it.
            EXPECT_GT(box.width(), int(c.view->width() * ratio / 3));
        }
}

// Background work held until the test lets it finish, in any order.
class HeldBackground final : public ManualScheduler {
public:
    void background(std::function<std::function<void()>()> work) override {
        held_.push_back(std::move(work));
        ++started_;
    }
    void urgentBackground(std::function<std::function<void()>()> work) override {
        background(std::move(work));
    }
    std::size_t held() const { return held_.size(); }
    std::size_t started() const { return started_; }
    // Finishes one, then runs its result and anything else posted.
    void finish(std::size_t index) {
        auto work = std::move(held_.at(index));
        held_.erase(held_.begin() + std::ptrdiff_t(index));
        post(work());
        runUntilIdle();
    }
    void finishAll() {
        while (!held_.empty())
            finish(0);
    }

private:
    std::vector<std::function<std::function<void()>()>> held_;
    std::size_t started_ = 0;
};

// The wheel's layers are painted ahead off the main thread, once the start is over. Surfaces
// gone before that work ends (the program quitting, the display lost) are not waited for: the
// work ends on its own and hands nothing to them.
TEST_F(WheelViewTest, LayersPaintedAheadOutliveTheSurfacesThatAskedForThem) {
    StoreFixture fx;
    HeldBackground scheduler;
    auto surfaces = std::make_unique<QtWheelSurfaces>(*fx.store, scheduler);
    const FloatingPanelConfig config{.level = PanelLevel::screenSaver};
    auto panel = surfaces->makePanel(WheelSurface::wheel, config, Rect(0, 0, 560, 610));
    scheduler.advance(Seconds{1});
    ASSERT_EQ(scheduler.held(), 1u);
    panel.reset();
    surfaces.reset();
    scheduler.finishAll();
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    releaseWheelLayers();
}

// Calls back when the watched widget is shown.
class ShowWatch final : public QObject {
public:
    explicit ShowWatch(std::function<void()> shown) : shown_(std::move(shown)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) shown_();
        return false;
    }

private:
    std::function<void()> shown_;
};

// The toast as it was painted on the spot, in the window's buffer: over the underlay without a
// compositor, on a clear buffer with one.
QImage toastPaintedOnTheSpot(const ActionToastPayload& toast, double ratio, bool opaque) {
    QImage image = kitImage(QSizeF(560, 96), ratio);
    if (opaque) image.fill(qcolor(QtFloatingPanel::opaqueUnderlay));
    QPainter p(&image);
    paintToast(p, toast);
    return image;
}

// Made off the main thread, the toast's picture, cut and blurred area are what a paint on the
// spot gave, pixel for pixel, and the view shows that picture.
TEST_F(WheelViewTest, AToastMadeAheadShowsAsItWasPaintedOnTheSpot) {
    const ActionToastPayload toasts[] = {
        {Uuid::random(), "Archive Packed", "Quarterly report 2026 (final).zip", "archivebox.fill",
         "#F472B6"},
        {Uuid::random(), "Layout saved", "", "plus.viewfinder", "#38BDF8"},
    };
    for (const auto& toast : toasts)
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(toast.title + " at ratio " + std::to_string(int(ratio)));
            for (const bool opaque : {false, true}) {
                const auto picture =
                    ActionToastView::paintPicture(toast, ratio, opaque, QSize(560, 96));
                const QImage before = toastPaintedOnTheSpot(toast, ratio, opaque);
                EXPECT_EQ(picture.image.devicePixelRatio(), ratio);
                EXPECT_TRUE(picture.image == before) << "over the underlay: " << opaque;
                // As the panel cut the window from a paint at one pixel a point.
                EXPECT_EQ(picture.cut, opaqueRegion(toastPaintedOnTheSpot(toast, 1, false), 128));
                EXPECT_EQ(picture.blur.has_value(), !opaque);
                if (!opaque) {
                    EXPECT_EQ(*picture.blur,
                              opaqueRegion(before.scaled(QSize(560, 96), Qt::IgnoreAspectRatio,
                                                         Qt::FastTransformation),
                                           48));
                }
            }

            // The view, its picture made at this ratio, paints it.
            StoreFixture fx;
            ActionToastView view(*fx.store, fx.scheduler);
            fx.store->setActiveToast(toast);
            bool ready = false;
            EXPECT_FALSE(view.isPrepared(ratio, false, [&] { ready = true; }));
            fx.scheduler.runUntilIdle();
            EXPECT_TRUE(ready);
            EXPECT_TRUE(view.isPrepared(ratio, false, {}));
            QImage shown = kitImage(QSizeF(560, 96), ratio);
            view.render(&shown, {}, {}, QWidget::DrawChildren);
            saveRender(shown, "toast-made-ahead-" +
                                  std::string(toast.subtitle.empty() ? "title" : "subtitle") +
                                  "-x" + std::to_string(int(ratio)));
            EXPECT_TRUE(shown == toastPaintedOnTheSpot(toast, ratio, false));
            // Probed: the capsule's middle is glass over its dark fill, its corners clear.
            const QRectF capsule = toastCapsule(toast, &shown);
            EXPECT_GT(qAlpha(shown.pixel(int(capsule.center().x() * ratio),
                                         int(capsule.center().y() * ratio))),
                      150);
            EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
            EXPECT_EQ(view.preparedCut(),
                      opaqueRegion(toastPaintedOnTheSpot(toast, 1, false), 128));
            // Copied, not painted again: a toast set since paints as the picture until its own
            // is made.
            fx.store->setActiveToast(toasts[toast.title == toasts[0].title ? 1 : 0]);
            QImage kept = kitImage(QSizeF(560, 96), ratio);
            view.render(&kept, {}, {}, QWidget::DrawChildren);
            EXPECT_TRUE(kept == shown);
        }
}

// A panel shows a toast once its picture is made; a toast replacing one shown keeps that one up
// until its own picture is made; pictures made for toasts gone by are dropped, and a toast
// dismissed before its picture is made never shows.
TEST_F(WheelViewTest, ToastsShowInOrderOnceTheirPicturesAreMade) {
    StoreFixture fx;
    QtFloatingPanels panels;
    const FloatingPanelConfig config{.level = PanelLevel::status, .ignoresMouseEvents = true};
    // Made at another size, as the controller makes it off screen ahead of its first show.
    auto panel = panels.makeQtPanel(Rect(0, 0, 300, 50), config);
    HeldBackground pictures;
    auto* view = new ActionToastView(*fx.store, pictures);
    panel->setContentWidget(view);
    const ActionToastPayload narrow{Uuid::random(), "Saved", "", "plus.viewfinder", "#38BDF8"};
    const ActionToastPayload wide{Uuid::random(), "Archive Packed",
                                  "A rather long archive name for a wide toast.zip",
                                  "archivebox.fill", "#F472B6"};
    const ActionToastPayload other{Uuid::random(), "Focus Dim on", "", "sun.max.fill", "#FACC15"};
    // What the controller does to show one.
    auto show = [&](const ActionToastPayload& toast) {
        fx.store->setActiveToast(toast);
        panel->setFrame(Rect(0, 0, 560, 96), true);
        panel->orderFrontRegardless();
    };
    auto dismiss = [&] {
        panel->orderOut();
        fx.store->setActiveToast(std::nullopt);
    };
    auto shows = [&](const ActionToastPayload& toast) {
        QImage image = kitImage(QSizeF(560, 96));
        view->render(&image, {}, {}, QWidget::DrawChildren);
        return image == toastPaintedOnTheSpot(toast, 1, false);
    };
    // The toast each show of the panel put up, as it was mapped.
    std::vector<std::string> mapped;
    ShowWatch watch([&] {
        for (const auto* toast : {&narrow, &wide, &other})
            if (shows(*toast)) return mapped.push_back(toast->title);
        mapped.push_back("?");
    });
    panel->installEventFilter(&watch);

    // Shown once made, made at the size it shows at.
    show(narrow);
    EXPECT_FALSE(panel->isVisible());
    pictures.finishAll();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(pictures.started(), 1u);
    EXPECT_TRUE(shows(narrow));

    // Replaced while shown: the one shown stays until the new one is made.
    show(wide);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(shows(narrow));
    pictures.finishAll();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(shows(wide));

    // Replaced twice while shown, the later one's picture made first: the later one stays.
    show(narrow);
    show(other);
    ASSERT_EQ(pictures.held(), 2u);
    pictures.finish(1);
    EXPECT_TRUE(shows(other));
    pictures.finish(0);
    EXPECT_TRUE(shows(other));

    // Two toasts before either is made: only the later one shows.
    dismiss();
    show(narrow);
    show(other);
    EXPECT_FALSE(panel->isVisible());
    pictures.finishAll();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(shows(other));
    EXPECT_TRUE(view->isPrepared(1, false, {}));

    // Dismissed before it was made: it never shows, nor does a later show bring it back.
    dismiss();
    show(wide);
    dismiss();
    pictures.finishAll();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(view->preparedCut().isEmpty());
    show(narrow);
    pictures.finishAll();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(shows(narrow));
    // Mapped three times, each time with the toast it was to show.
    EXPECT_EQ(mapped, (std::vector<std::string>{narrow.title, other.title, narrow.title}));
}

// Runs the event loop until `done` holds; false if it never did within a generous deadline (a
// hang, not a measure of speed).
bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Work on a scheduler's pool that waits until let go (at the latest when this goes).
class PoolFiller {
public:
    PoolFiller(QtScheduler& scheduler, int pieces) : scheduler_(scheduler) {
        for (int i = 0; i < pieces; ++i)
            scheduler.background([this] {
                ++running;
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return release_; });
                ++finished;
                return std::function<void()>();
            });
    }
    ~PoolFiller() { letGo(); }
    void letGo() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        scheduler_.joinBackground(std::chrono::minutes(1));
    }
    std::atomic<int> running{0}, finished{0};

private:
    QtScheduler& scheduler_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

// With every thread of the program's pool kept busy (a pack, scans, saves) and more work queued
// behind, a toast still shows: its picture is made on a worker of its own, and the panel tells
// when it shows.
TEST_F(WheelViewTest, AToastShowsWhileThePoolIsFull) {
    StoreFixture fx;
    QtScheduler scheduler;
    const int threads = std::max(1, QThread::idealThreadCount());
    PoolFiller pool(scheduler, 2 * threads);
    ASSERT_TRUE(runUntil([&] { return pool.running >= threads; }));

    QtFloatingPanels panels;
    const FloatingPanelConfig config{.level = PanelLevel::status, .ignoresMouseEvents = true};
    auto panel = panels.makeQtPanel(Rect(0, 0, 560, 96), config);
    panel->setContentWidget(new ActionToastView(*fx.store, scheduler));
    const ActionToastPayload toast{Uuid::random(), "Archive Packed", "report.zip",
                                   "archivebox.fill", "#F472B6"};
    fx.store->setActiveToast(toast);
    panel->setFrame(Rect(0, 0, 560, 96), true);
    panel->orderFrontRegardless();
    bool shown = false;
    panel->onceShown([&] { shown = true; });
    EXPECT_TRUE(runUntil([&] { return shown; }));
    EXPECT_TRUE(panel->isVisible());
    // None of the pool's work ran meanwhile.
    EXPECT_EQ(pool.finished, 0);
    EXPECT_EQ(pool.running, threads);
    QImage image = kitImage(QSizeF(560, 96));
    panel->contentWidget()->render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_TRUE(image == toastPaintedOnTheSpot(toast, 1, false));
    pool.letGo();
    EXPECT_EQ(pool.finished, 2 * threads);
}

TEST_F(WheelViewTest, ToastsWithAndWithoutSubtitleAndABadColour) {
    struct Case {
        const char* name;
        ActionToastPayload toast;
        QColor accent;
    };
    const Case cases[] = {
        {"toast-subtitle",
         {Uuid::random(), "Applied Deep Work", "3 windows \u00B7 Display 1",
          "checkmark.circle.fill", "#34D399"},
         QColor(0x34, 0xD3, 0x99)},
        {"toast-title-only",
         {Uuid::random(), "Layout saved", "", "plus.viewfinder", "#38BDF8"},
         QColor(0x38, 0xBD, 0xF8)},
        {"toast-bad-colour",
         {Uuid::random(), "Focus Dim on", "", "sun.max.fill", "#12G4"},
         QColor::fromRgbF(0.22f, 0.74f, 0.97f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = kitImage(QSizeF(560, 96));
        {
            QPainter p(&image);
            paintToast(p, c.toast);
        }
        saveRender(image, c.name);
        const QRectF capsule = toastCapsule(c.toast, &image);
        EXPECT_EQ(capsule.top(), 18);
        EXPECT_EQ(capsule.height(), 48);
        EXPECT_NEAR(capsule.center().x(), 280, 0.5);
        // The symbol's disc is tinted with the accent (or the fallback for a bad colour).
        const QColor disc = at(image, capsule.left() + 13, capsule.center().y());
        EXPECT_GT(disc.alpha(), 150);
        const double hueDistance = std::abs(disc.hsvHueF() - c.accent.hsvHueF());
        EXPECT_LT(std::min(hueDistance, 1 - hueDistance), 0.08);
    }
}

// The largest difference in any channel between two images of one size.
int largestChannelDifference(const QImage& one, const QImage& other) {
    int worst = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y), b = other.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    return worst;
}

// Each render of `other` is its counterpart in `own` within a unit of rounding.
void expectPaintedAlike(const std::vector<QImage>& own, const std::vector<QImage>& other) {
    ASSERT_EQ(own.size(), other.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(own[i].size(), other[i].size());
        EXPECT_LE(largestChannelDifference(own[i], other[i]), 1);
    }
}

} // namespace
} // namespace vantory

namespace vantory {
namespace {

TEST_F(WheelViewTest, ALongWorkspaceNameEndsInAnEllipsisOnItsSlice) {
    auto groups = threeGroups();
    groups[0].name = "Quarterly planning with the design, research and platform teams";
    WheelScene s;
    s.ring = WheelRing::workspaces;
    s.slices = WheelRingBuilder::slices(WheelRing::workspaces, groups, std::nullopt, true, false, 0,
                                        false, {});
    s.settle();
    for (double ratio : {1.0, 2.0}) {
        QImage image = kitImage(QSizeF(560, 610), ratio);
        {
            QPainter p(&image);
            paintWheel(p, s);
        }
        saveRender(image, ratio == 1 ? "wheel-long-name" : "wheel-long-name@2x");
        // Nothing of the title spills under its two lines into the hub's side of the wedge.
        EXPECT_GT(image.pixelColor(QPointF(cx, cy - 100).toPoint() * ratio).alpha(), 200);
    }
}

// The layers painted ahead on another thread, taken by the wheel's caches, show the wheel as
// it paints itself: open, growing in and with a slice hovered, at ratio 1 and 2; so do the
// caches trimmed to what the entrance shows, and the outline painted on that thread from them.
TEST_F(WheelViewTest, LayersPreparedOnAnotherThreadPaintAsTheWheelPaintsItself) {
    WheelScene open = sceneOf(WheelRing::workspaces, WheelVisualStyle::tacticalHUD);
    WheelScene growing = open;
    growing.presented = 0.5;
    const WheelScene hovered = sceneOf(WheelRing::workspaces, WheelVisualStyle::tacticalHUD, 1);
    // As a translucent window's outline is found: the open wheel on a clear frame.
    WheelScene outline = open;
    outline.windowFades = outline.clearBelow = true;
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        auto paint = [ratio](const WheelScene& scene) {
            QImage image = kitImage(QSizeF(560, 610), ratio);
            QPainter p(&image);
            paintWheel(p, scene);
            return image;
        };
        releaseWheelLayers();
        const std::vector<QImage> own{paint(open), paint(growing), paint(hovered)};
        const QImage ownOutline = paint(outline);
        releaseWheelLayers();
        std::shared_ptr<PreparedWheelLayers> prepared;
        QImage preparedOutline = kitImage(QSizeF(560, 610), ratio);
        std::thread([&] {
            prepared = prepareWheelLayers({hovered, open}, ratio);
            QPainter p(&preparedOutline);
            paintWheelPrepared(p, outline, *prepared);
        }).join();
        EXPECT_TRUE(preparedOutline == ownOutline);
        adoptWheelLayers(prepared);
        const std::vector<QImage> adopted{paint(open), paint(growing), paint(hovered)};
        saveRender(adopted[1], ratio == 1 ? "wheel-growing-prepared" : "wheel-growing-prepared@2x");
        // Trimmed to the entrance's layers after a hover, as after the wheel stayed closed.
        trimWheelLayers();
        const std::vector<QImage> trimmed{paint(hovered), paint(open), paint(growing)};
        const std::vector<QImage> trimmedInOrder{trimmed[1], trimmed[2], trimmed[0]};
        for (const auto* other : {&adopted, &trimmedInOrder})
            expectPaintedAlike(own, *other);
    }
    releaseWheelLayers();
}

// Both rings painted ahead on another thread, as the wheel prepares them while idle, show each
// ring as the wheel paints it, opened on one ring and then the other and back, at ratio 1 and 2;
// painted apart from the wheel's caches, a ring shows the same too.
TEST_F(WheelViewTest, BothRingsPreparedAheadPaintAsTheWheelPaintsThemInTurn) {
    std::vector<WheelScene> scenes;
    for (const WheelRing ring : {WheelRing::tactical, WheelRing::workspaces}) {
        WheelScene open = sceneOf(ring, WheelVisualStyle::tacticalHUD);
        WheelScene growing = open;
        growing.presented = 0.5;
        scenes.insert(scenes.end(), {growing, open});
    }
    // The tactical ring again after the workspaces ring.
    scenes.push_back(scenes[0]);
    scenes.push_back(scenes[1]);
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        auto paint = [ratio](const WheelScene& scene, bool apart = false) {
            QImage image = kitImage(QSizeF(560, 610), ratio);
            QPainter p(&image);
            if (apart)
                paintWheelApart(p, scene);
            else
                paintWheel(p, scene);
            return image;
        };
        std::vector<QImage> own;
        for (const auto& scene : scenes) {
            releaseWheelLayers();
            own.push_back(paint(scene));
        }
        releaseWheelLayers();
        std::shared_ptr<PreparedWheelLayers> prepared;
        std::thread([&] { prepared = prepareWheelLayers({scenes[1], scenes[3]}, ratio); }).join();
        adoptWheelLayers(prepared);
        std::vector<QImage> inTurn;
        for (const auto& scene : scenes)
            inTurn.push_back(paint(scene));
        saveRender(inTurn[0], ratio == 1 ? "wheel-tactical-growing-prepared"
                                         : "wheel-tactical-growing-prepared@2x");
        std::vector<QImage> apart;
        std::thread([&] {
            for (const auto& scene : scenes)
                apart.push_back(paint(scene, true));
        }).join();
        for (const auto* other : {&inTurn, &apart})
            expectPaintedAlike(own, *other);
    }
    releaseWheelLayers();
}

// The key of the outline the wheel's preparation finds for a ring is the one the view gives
// while it shows that ring settled; the two rings' keys differ.
TEST_F(WheelViewTest, AnOutlineFoundAheadIsKeyedAsTheViewShowingItsRing) {
    StoreFixture fx;
    WheelOverlayView view(*fx.store, fx.scheduler);
    std::vector<std::size_t> keys;
    for (const WheelRing ring : {WheelRing::tactical, WheelRing::workspaces}) {
        SCOPED_TRACE(int(ring));
        fx.store->setActiveRing(ring);
        fx.store->setIsWheelVisible(true);
        fx.store->setWheelPresented(true);
        fx.scheduler.advance(Seconds{1});
        WheelScene ahead;
        ahead.style = fx.store->wheelVisualStyle();
        ahead.ring = ring;
        ahead.mode = fx.store->triggerMode();
        ahead.slices = WheelRingBuilder::slices(
            ring, fx.store->groups(), fx.store->activeStickyGroupID(),
            fx.store->meetingShieldEnabled(), fx.store->focusSpotlightEnabled(),
            int(fx.store->pins().size()), false, fx.store->agentSessions());
        ahead.settle();
        EXPECT_EQ(WheelOverlayView::settledKey(ahead), view.settledKey());
        EXPECT_EQ(WheelOverlayView::settledKey(view.scene()), view.settledKey());
        keys.push_back(view.settledKey());
        fx.store->setIsWheelVisible(false);
    }
    EXPECT_NE(keys[0], keys[1]);
}

} // namespace
} // namespace vantory
