#pragma once

// The tray panel's content: a dark glass card with the header (product mark, status line, wheel
// pills), the notices, the first five workspaces, the four action tiles and the footer. It paints
// the state of its MenuBarPanelModel and turns the pointer into hover and requests; every size is
// in points (one logical pixel). A screen reader finds the workspace rows and the action tiles as
// buttons; the panel takes no keyboard focus for them.

#include "app/MenuBarPanelModel.h"
#include "ui/KitViews.h"
#include "ui/PaintedAccessibility.h"

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

namespace vantory {

class MenuBarPanelView : public QWidget, public PaintedParts {
    Q_OBJECT
public:
    // The panel is 380 points wide; the card 340, with transparent margins around it.
    static constexpr double panelWidth = 380;
    static constexpr double cardWidth = 340;
    static constexpr double marginSide = 20;
    static constexpr double marginTop = 8;
    static constexpr double marginBottom = 26;

    // `icons` gives the application icons of the rows' miniatures (none: tiles only).
    MenuBarPanelView(VantoryStore& store, MenuBarPanelActions actions,
                     MenuBarPanelPlatform platform, AppIconSource icons = {},
                     QWidget* parent = nullptr);
    ~MenuBarPanelView() override;

    MenuBarPanelModel& model() { return *model_; }

    // The height the content wants at the panel's width.
    double fittingHeight() const;
    QSize sizeHint() const override;

    // Something the pointer can press, and where it is (widget coordinates).
    struct Target {
        enum class Kind {
            pill,
            noticeButton,
            stageManagerButton,
            row,
            tile,
            hotkeyStatus,
            studio,
            quit
        };
        Kind kind = Kind::pill;
        int index = 0;
        QRectF rect;
        QPainterPath hitArea;
        QString tooltip;
    };
    const std::vector<Target>& targets() const;
    QRectF cardRect() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::Pane; }
    int accessiblePartCount() const override;
    PaintedPart accessiblePart(int index) const override;
    void doAccessibleAction(int index, const QString& action) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout;
    const Layout& layout() const;
    const Target* targetAt(QPointF point) const;
    // The rows, then the tiles, as a screen reader lists them.
    std::vector<const Target*> accessibleTargets() const;
    void hover(const Target* target);
    void activate(const Target& target);

    std::unique_ptr<MenuBarPanelModel> model_;
    AppIconSource icons_;
    mutable std::unique_ptr<Layout> layout_;
    // The pill or tile under the pointer (rows keep their hover in the model).
    std::optional<std::pair<Target::Kind, int>> hovered_;
    std::optional<std::pair<Target::Kind, int>> pressed_;
};

} // namespace vantory
