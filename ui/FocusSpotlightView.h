#pragma once

// The Focus Dim overlay's view: black at the dim opacity over the whole view except rounded holes
// at the cut-outs (in the view's points, origin at its top-left corner), each hole with a thin
// light rim that fades from its top edge to its bottom edge. With no cut-outs it draws nothing.

#include "port/TacticalPanels.h"

#include <QWidget>

class QPainter;

namespace vantory {

class FocusSpotlightView final : public QWidget {
public:
    explicit FocusSpotlightView(FocusSpotlightContent content, QWidget* parent = nullptr);

    const FocusSpotlightContent& content() const { return content_; }
    // Repaints only where holes were or now are, unless the dim itself changes.
    void setContent(FocusSpotlightContent content);

    // What a change of content repaints within bounds.
    static QRegion changedRegion(const FocusSpotlightContent& from, const FocusSpotlightContent& to,
                                 const QRect& bounds);
    // Draws over a transparent canvas of `size` points.
    static void render(QPainter& painter, QSizeF size, const FocusSpotlightContent& content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FocusSpotlightContent content_;
};

} // namespace vantory
