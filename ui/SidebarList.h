#pragma once

// The Studio sidebar's workspaces: one painted, scrolled list over the store's groups. Only the
// rows in view are worked out (summary, text lines) and painted; the others keep the height they
// had when last seen, or the height of a one-line row, so a file of 20,000 groups shows and
// scrolls as quickly as one of 20. Rows are found by index: hit tests, hover, tooltips, clicks.
// Up, Down, Home and End move the selection; a screen reader finds each row as an item of a
// list.

#include "app/GroupEditorActions.h"
#include "app/GroupEditorState.h"
#include "ui/KitViews.h"
#include "ui/PaintedAccessibility.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <QStringList>

#include <functional>
#include <memory>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;

namespace vantory {

// Where a row's parts are, in the row's coordinates (its top-left corner at 0, 0).
struct SidebarRowGeometry {
    QRectF miniature;
    QRectF badge;
    QRectF apply;
    // The row's main button: everything but the apply button's column.
    QRectF label;
    QRectF name;
    // The name wrapped to the row's width, every line of it.
    QStringList nameLines;
    QRectF summary;
    std::optional<QRectF> dot;
    double height = 0;
};

// The row laid out `width` wide, its text measured on `device`.
SidebarRowGeometry sidebarRowGeometry(const SidebarRowState& row, double width,
                                      const QPaintDevice* device);

// What a point of a row is over, most specific first.
enum class SidebarRowPart { none, miniature, badge, liveDot, apply, label };
SidebarRowPart sidebarRowPart(const SidebarRowState& row, const SidebarRowGeometry& geometry,
                              QPointF inRow);
// The help text a row shows at a point; empty where none.
QString sidebarRowToolTip(const SidebarRowState& row, const SidebarRowGeometry& geometry,
                          QPointF inRow);

// The shapes the rows paint most (the selected and the hovered row's background, the apply
// button), each painted once for its look, size and place within a device pixel into an image
// that the rows copy. Painted as antialiased paths at every paint, their edges made enough spans
// that Qt split each fill across its painting threads, and the main thread waited for them at
// every keystroke in a name.
class SidebarShapeImages {
public:
    enum class Look { selectedRow, hoveredRow, apply, hoveredApply };
    // What `paint` draws in `box` (it paints the look given), copied from the image made for it.
    void draw(QPainter& p, Look look, const QRectF& box,
              const std::function<void(QPainter&, const QRectF&)>& paint);

private:
    struct Key {
        Look look;
        // In 64ths of a device pixel.
        int width, height, x, y;
        double ratio;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Made {
        Key key;
        QImage image;
    };
    std::vector<Made> made_;
};

class SidebarList final : public QAbstractScrollArea, public PaintedParts {
public:
    // Around and between the rows, as the sidebar always had them.
    static constexpr int sideMargin = 8;
    static constexpr int endMargin = 4;
    static constexpr int spacing = 2;

    SidebarList(GroupEditorState& state, const AppIconSource& icons, QWidget* parent = nullptr);

    // The store's groups or the state changed: the rows follow.
    void sync();

    int count() const { return int(entries_.size()); }
    std::optional<int> indexOf(const Uuid& id) const;
    // The row at an index as it shows now.
    SidebarRowState rowAt(int index) const;
    // In the viewport's coordinates, at the current scroll position.
    QRectF rowRect(int index) const;
    SidebarRowGeometry rowGeometry(int index) const;
    // The rows at least partly in view: [first, last).
    std::pair<int, int> visibleRange() const;

    struct Hit {
        // -1 off every row (the margins and the gaps between rows).
        int index = -1;
        QPointF inRow;
    };
    Hit hitTest(QPointF viewportPoint) const;
    QString toolTipAt(QPointF viewportPoint) const;

    // Scrolls as little as it takes to show the whole row (its top, when taller than the view).
    void scrollToRow(int index);

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    int accessiblePartCount() const override { return count(); }
    PaintedPart accessiblePart(int index) const override;
    void doAccessibleAction(int index, const QString& action) override;
    int focusedAccessiblePart() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool viewportEvent(QEvent*) override;

private:
    // What a row's look was worked out from; it stays right while these are unchanged.
    struct Measured {
        WorkspaceGroup group;
        std::string summary;
        bool selected = false;
        bool live = false;
        int width = 0;
        int dpi = 0;
        SidebarRowGeometry geometry;
    };
    struct Entry {
        Uuid id;
        int height = 0;
        // None until the row is first in view.
        std::unique_ptr<Measured> measured;
        // What the row showed when last painted: a change repaints only the rows it changed
        // (a keystroke in a name repaints one row, not the whole list and the panel under it).
        std::optional<SidebarRowState> painted;
    };

    int rowWidth() const;
    int contentHeight() const;
    int estimatedHeight(int width) const;
    // The row's look, worked out again where what it shows changed.
    const Measured& measuredRow(int index) const;
    // Follows the store's order of groups; true when it changed.
    bool rebuildEntries();
    void recomputeTops(int from);
    int rowAtY(int contentY) const;
    // Measures the rows in view and sets the scroll range.
    void layoutRows();
    // The part of the viewport whose rows changed their look since `before` (the rows in view
    // then, with whether each one's group changed); the whole viewport when rows moved.
    QRegion changedRows(int scroll, int first, const std::vector<int>& topsBefore,
                        const std::vector<bool>& groupChanged) const;
    // The row that looks selected; none on the Trigger tab or without groups.
    std::optional<int> selectedIndex() const;
    void setHovered(std::optional<Uuid> id);
    void updateHover(QPointF viewportPoint);

    GroupEditorState& state_;
    const AppIconSource& icons_;
    // Rows in store order; tops_[i] is row i's top in the content, tops_[count] the content's end.
    mutable std::vector<Entry> entries_;
    std::vector<int> tops_;
    std::optional<Uuid> shownID_;
    int layoutWidth_ = -1;
    int estimate_ = 0;
    bool layingOut_ = false;
    SidebarShapeImages shapes_;
    std::optional<Uuid> hovered_;
    std::optional<QPointF> pointer_;
    enum class Press { none, main, apply } press_ = Press::none;
    std::optional<Uuid> pressedID_;
};

} // namespace vantory
