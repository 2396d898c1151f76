#pragma once

// The Studio's miniature desktop of one workspace: a bezel, a wallpaper, a mock menu bar, one
// window tile per slot and, when the layout has a main split, a handle that drags it. It changes
// nothing itself: clicks and drags go to the callbacks, and the host hands it the stored group
// again. It remembers only which tile is under the pointer.

#include "core/StageGeometry.h"
#include "core/WorkspaceModel.h"
#include "ui/KitViews.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vantory {

// The wallpaper behind the stage's tiles.
void paintStageWallpaper(QPainter& painter, const QRectF& frame);

class DesktopStagePreview final : public QWidget {
public:
    explicit DesktopStagePreview(AppIconSource icons, QWidget* parent = nullptr);

    void setGroup(const WorkspaceGroup& group, int selectedSlotIndex);
    const WorkspaceGroup& group() const { return group_; }
    int selectedSlotIndex() const { return selected_; }
    std::optional<int> hoveredIndex() const { return hovered_; }

    std::function<void(int)> onSelectSlot;
    std::function<void(int)> onChangeApp;
    std::function<void(double)> onAdjustMainSplit;

    // Geometry as drawn now, for hit tests and for tests.
    StageGeometry::Layout stageLayout() const;
    QRectF tileRect(int index) const;
    // The tile's "Change app" button, only while it can be clicked.
    std::optional<QRectF> changeAppRect(int index) const;
    std::optional<QRectF> handleRect() const;
    QString toolTipAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    struct TileContent {
        double iconSide = 0;
        QRectF icon;
        QRectF name;
        std::optional<QRectF> detail;
        QRectF button;
        bool buttonShown = false;
    };
    TileContent tileContent(int index, const QRectF& tile) const;
    std::optional<int> tileAt(QPointF point) const;
    bool highlighted(int index) const;
    void setHovered(std::optional<int> index);
    void paintStage(QPainter& p) const;
    void paintMenuBar(QPainter& p, const QRectF& stage) const;
    void paintTile(QPainter& p, int index) const;
    void paintHandle(QPainter& p, double split) const;

    AppIconSource icons_;
    WorkspaceGroup group_;
    int selected_ = 0;
    std::optional<int> hovered_;
    // A press on the handle: where it began and whether it has moved 1 point yet.
    std::optional<double> dragStartX_;
    bool dragging_ = false;
    // A press on a tile: the tile and whether it hit the tile's button.
    std::optional<int> pressedTile_;
    bool pressedButton_ = false;
    // The stage as last drawn, and the icons it was drawn with.
    QImage picture_;
    std::vector<qint64> pictureIcons_;
    bool pictureStale_ = true;
};

} // namespace vantory
