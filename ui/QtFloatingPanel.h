#pragma once

// Floating panels as Qt top-level widgets on X11: frameless, translucent, never activated
// (no keyboard focus, shown without activation), kept above ordinary windows, on every desktop
// and out of task bars and pagers. A panel that ignores the mouse has an empty input shape, so
// clicks reach the window below.
//
// Translucency needs a compositing manager. Without one the panel draws its content over an
// opaque dark underlay and cuts the window to the content's shape, so the empty parts of the
// panel show the desktop instead of black. The shape is set before the window is mapped, so the
// first frame is already whole, and every shown panel changes form the moment a compositing
// manager quits or starts.

#include "core/Color.h"
#include "port/FloatingPanel.h"

#include "port/Subscription.h"
#include "ui/PanelContent.h"
#include "ui/QtCompositorWatch.h"
#include "ui/QtX11.h"

#include <QRegion>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vantory {

class QtFloatingPanels;

class QtFloatingPanel final : public QWidget, public FloatingPanel, public PanelWindow {
public:
    ~QtFloatingPanel() override;

    // The view shown in the panel; the panel owns it, keeps it at its own size and hands it
    // this window.
    void setContentWidget(QWidget* content) override;
    QWidget* contentWidget() const { return content_; }

    const FloatingPanelConfig& config() const override { return config_; }
    void setFrame(const Rect& frame, bool display) override;
    Rect frame() const override { return frame_; }
    void orderFrontRegardless() override;
    void orderOut() override;
    // A view whose picture is made off the main thread shows it once made: shown then.
    void onceShown(std::function<void()> shown) override;
    bool isVisible() const override { return QWidget::isVisible(); }
    void setIgnoresMouseEvents(bool ignores) override;
    void setLevel(PanelLevel level) override;

    // True while the panel stands in opaque for missing translucency.
    bool usesOpaqueFallback() const override { return opaqueFallback_; }
    // Cuts the window again to the content's shape (only without a compositor) and marks the
    // area to blur behind (only with one); views call it when their outline changes.
    void refreshShape() override;

    // The shape a settled content painted at ratio 1 cuts the window to, and the area one
    // painted at the screen's ratio blurs behind (at size, in points): plain functions of the
    // image, safe on any thread.
    static QRegion cutShape(const QImage& painted, int threshold);
    static QRegion blurShape(const QImage& painted, QSize size);
    // Keeps outlines found ahead for the settled content with key at size: a show of that
    // content is cut (or blurred behind) without painting it.
    void keepSettledShapes(std::size_t key, QSize size, const std::optional<QRegion>& cut,
                           const std::optional<QRegion>& blur);

    // Ahead of a first show, while idle and hidden, a step a call: the native window made with
    // its desktop hints; then cut to the content as it paints now; then its pixel buffer made
    // and its pages touched, a band a call. The show then only maps the window and paints.
    // True while steps are left.
    bool prepareStep();

    // Gives back the native window and its backing store while the panel is hidden (a
    // full-screen one holds tens of megabytes at ratio 2); the next show makes them again.
    void releaseWindow();

    // True while the panel's translucent pixels reach the screen through a compositor (or, while
    // hidden, would as the compositor stands now).
    bool translucent() const override;
    // A second window of the same kind and frame, hidden and given back with this one: a view
    // fades between two windows' opacity, which a compositor applies without a repaint.
    void setCompanion(std::unique_ptr<QtFloatingPanel> companion);
    QtFloatingPanel* companion() const { return companion_.get(); }
    PanelWindow* companionWindow() const override { return companion_.get(); }
    // Stacks the companion right above or below this panel, shown if it was hidden, while
    // this one is shown.
    void showCompanion(bool above) override;
    QWidget& widget() override { return *this; }
    bool keepsOwnPixels() const override { return ownPixels_ != nullptr; }
    QImage* beginOwnPaint(const QRegion& region, bool setsEveryPixel) override;
    void endOwnPaint(const QRegion& region) override;
    std::uint64_t ownPixelsBuffer() const override { return ownPixels_ ? ownPixels_->buffer() : 0; }

    // The opaque underlay drawn without a compositor.
    static constexpr Rgba opaqueUnderlay = kPanelUnderlay;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // None while the window keeps its own pixels: Qt then has nothing to paint the window with.
    QPaintEngine* paintEngine() const override;

private:
    friend class QtFloatingPanels;
    QtFloatingPanel(QtFloatingPanels& owner, const Rect& frame, const FloatingPanelConfig& config);
    void applyWindowFlags();
    void applyDesktopHints();
    void detachFromGroup();
    void keepOnScreenOfGeometry();
    // Cuts, maps and raises the panel, once a prepared view's picture is made.
    void showWhenPrepared();
    void cutTo(const QRegion& shape);
    void uncut();
    // As refreshShape; raised again while shown, a settled view whose blur key is unchanged
    // keeps the blur it has unless the new one is known without painting the view.
    void reshape(bool raised);
    // What the content paints now and, for a view that animates in, once settled, at a ratio.
    QImage contentImage(double ratio);
    // With the blur key of the settled view it was found for, if any.
    void setBlurRegion(const QRegion& region, std::optional<std::size_t> blurKey = std::nullopt);
    void compositorChanged(bool running);
    // Repaints the panel and its view.
    void updateAll();
    // Keeps the view's pixels here rather than in Qt's store, where the display allows it.
    void keepOwnPixels(bool wanted);
    // prepareStep's buffer steps for pixels kept here.
    bool prepareOwnPixels();
    QSize deviceSize() const;
    // The window the view's own pixels are sent to.
    WId ownWindow();

    QtFloatingPanels* owner_;
    FloatingPanelConfig config_;
    Rect frame_;
    QWidget* content_ = nullptr;
    bool opaqueFallback_ = false;
    // Ordered front, and waiting for the view's picture.
    bool showPending_ = false;
    // Runs once what the panel was last given shows.
    std::function<void()> onceShown_;
    void runOnceShown();
    // Shapes found in settled paintings, by their key and the panel's size, the last used first:
    // a wheel opened again, or hovered as before, is not painted again for them.
    struct SettledShape {
        std::size_t key = 0;
        QSize size;
        QRegion region;
    };
    struct SettledShapes {
        std::vector<SettledShape> shapes;
        const QRegion* find(std::size_t key, QSize size);
        void keep(std::size_t key, QSize size, const QRegion& region);
    };
    SettledShapes settledShapes_;
    // The same for the area blurred behind.
    SettledShapes blurShapes_;
    // The area last written to the window's blur property, at the ratio it was written for.
    struct BlurSet {
        unsigned window = 0;
        double ratio = 0;
        QRegion region;
        std::optional<std::size_t> blurKey;
    } blurSet_;
    // The native window whose property changes Qt no longer hears of.
    WId propertiesIgnored_ = 0;
    // The view's pixels where the window keeps them, and what was to be painted while the
    // server still read the frame before.
    std::unique_ptr<qtx11::SharedPixels> ownPixels_;
    QRegion ownPending_;
    std::unique_ptr<QtFloatingPanel> companion_;
    // How far prepareStep went: steps done, then device rows of the buffer touched, at the size
    // it was made for.
    int preparedSteps_ = 0;
    int preparedRows_ = 0;
    QSize preparedSize_;
};

class QtFloatingPanels final : public FloatingPanels {
public:
    QtFloatingPanels();
    ~QtFloatingPanels() override;

    std::unique_ptr<FloatingPanel> makePanel(const Rect& frame,
                                             const FloatingPanelConfig& config) override;
    // The same, typed, for the views that put their content in.
    std::unique_ptr<QtFloatingPanel> makeQtPanel(const Rect& frame,
                                                 const FloatingPanelConfig& config);

    // Whether a compositing manager runs on the display (false off X11), asked of the server.
    static bool compositorRunning();
    // The same as last reported by the server's selection events.
    QtCompositorWatch& compositor() { return compositor_; }

private:
    friend class QtFloatingPanel;
    QtCompositorWatch compositor_;
    Subscription compositorChanges_;
    // Keeps the visible panels stacked by level after `fronted` was raised.
    void restack(QtFloatingPanel* fronted);
    std::vector<QtFloatingPanel*> panels_;
};

} // namespace vantory
