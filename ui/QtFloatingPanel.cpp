#include "ui/QtFloatingPanel.h"

#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace vantory {

namespace {

xcb_connection_t* x11Connection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Non-null under other platforms' plugins too, with no connection behind it.
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    auto* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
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
    setGeometry(deviceToLogical(frame).toAlignedRect());
}

QtFloatingPanel::~QtFloatingPanel() {
    if (owner_) std::erase(owner_->panels_, this);
}

void QtFloatingPanel::applyWindowFlags() {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (config_.ignoresMouseEvents) flags |= Qt::WindowTransparentForInput;
    if (config_.hasShadow) flags &= ~Qt::NoDropShadowWindowHint;
    bool wasVisible = QWidget::isVisible();
    setWindowFlags(flags);
    if (wasVisible) {
        applyDesktopHints();
        show();
    }
}

void QtFloatingPanel::applyDesktopHints() {
    auto* c = x11Connection();
    if (!c) return;
    auto window = static_cast<xcb_window_t>(winId());
    // Written before mapping: Qt merges its own states into this list when it maps the window.
    std::vector<xcb_atom_t> states{atom(c, "_NET_WM_STATE_ABOVE"),
                                   atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                   atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (config_.collectionBehavior & PanelCollection::canJoinAllSpaces) {
        states.push_back(atom(c, "_NET_WM_STATE_STICKY"));
        uint32_t all = 0xFFFFFFFF;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_DESKTOP"),
                            XCB_ATOM_CARDINAL, 32, 1, &all);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(c);
}

void QtFloatingPanel::setContentWidget(QWidget* content) {
    if (content_ == content) return;
    delete content_;
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void QtFloatingPanel::setFrame(const Rect& frame, bool display) {
    frame_ = frame;
    setGeometry(deviceToLogical(frame).toAlignedRect());
    if (display) {
        refreshShape();
        repaint();
    }
}

void QtFloatingPanel::orderFrontRegardless() {
    opaqueFallback_ = !QtFloatingPanels::compositorRunning() && x11Connection() != nullptr;
    if (!QWidget::isVisible()) {
        applyDesktopHints();
        show();
    }
    refreshShape();
    raise();
    owner_->restack(this);
}

void QtFloatingPanel::orderOut() {
    hide();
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

void QtFloatingPanel::refreshShape() {
    if (!opaqueFallback_ || !content_) {
        clearMask();
        return;
    }
    QImage image = kitImage(size(), 1);
    content_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Half-covered pixels belong to the shape; faint ones (soft shadows) do not.
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    QImage bits(alpha.size(), QImage::Format_Mono);
    // Index 1 must be black: a region made from a bitmap holds its black pixels.
    bits.setColorCount(2);
    bits.setColor(0, qRgb(255, 255, 255));
    bits.setColor(1, qRgb(0, 0, 0));
    bits.fill(0);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* line = alpha.constScanLine(y);
        for (int x = 0; x < alpha.width(); ++x)
            if (line[x] >= 128) bits.setPixel(x, y, 1);
    }
    QRegion shape(QBitmap::fromImage(bits));
    setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
}

void QtFloatingPanel::paintEvent(QPaintEvent*) {
    if (!opaqueFallback_) return;
    QPainter painter(this);
    painter.fillRect(rect(), qcolor(opaqueUnderlay));
}

void QtFloatingPanel::resizeEvent(QResizeEvent* event) {
    if (content_) content_->setGeometry(QRect(QPoint(), event->size()));
    QWidget::resizeEvent(event);
}

QtFloatingPanels::QtFloatingPanels() = default;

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
    auto* c = x11Connection();
    if (!c) return false;
    // Qt opens the display's default screen, the first one on the displays we run on.
    std::string name = "_NET_WM_CM_S0";
    auto cookie = xcb_get_selection_owner(c, atom(c, name.c_str()));
    auto* reply = xcb_get_selection_owner_reply(c, cookie, nullptr);
    bool running = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return running;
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
