#pragma once

// Small pieces the Studio's workspace editor is built from: texts in the kit's fonts, row
// dividers, the plain text field that never loses what the user is typing, a painted surface,
// and the popover frame that hosts the editor's popovers.

#include "core/Color.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

class QScrollArea;

#include <functional>
#include <optional>
#include <string>

namespace vantory {

// A scroll area over the canvas: no frame, no background, a thin light scroll bar.
void styleStudioScrollArea(QScrollArea* area);

QLabel* makeStudioLabel(const QString& text, double points, QFont::Weight weight,
                        const Rgba& colour, QWidget* parent, bool wraps = false);
void setLabelColour(QLabel* label, const Rgba& colour);

// One point high, `leading` points in.
class StudioRowDividerWidget final : public QWidget {
public:
    explicit StudioRowDividerWidget(double leading, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double leading_;
};

// A widget painted by a function (backgrounds, badges, hairlines).
class PaintedWidget final : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;
    explicit PaintedWidget(Painter painter, QWidget* parent = nullptr);
    void setPainter(Painter painter);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Painter painter_;
};

// A single-line field without frame or background. While it has the focus it keeps exactly what
// the user typed; the stored value is shown again only when it is not being edited, or when it
// starts showing another value's owner.
class StudioTextField final : public QLineEdit {
public:
    StudioTextField(const QString& placeholder, double points, QFont::Weight weight,
                    const Rgba& colour, bool monospaced, QWidget* parent = nullptr);
    // Shows the stored value unless the user is editing this owner's value.
    void showStored(const std::optional<std::string>& value, const std::string& owner);
    // Every edit the user makes, with the whole text.
    std::function<void(const std::string&)> onEdited;

protected:
    // Leaving the field ends the edit: it shows the stored value again (trimmed, as stored).
    void focusOutEvent(QFocusEvent*) override;

private:
    std::string owner_;
    QString stored_;
};

// A text field's well: a rounded rectangle (radius 6) of black at 0.24, `height` high, holding the
// optional leading widget and the field with 8 points left and right, 6 apart.
QWidget* makeStudioFieldBox(QWidget* field, int height, QWidget* leading = nullptr,
                            QWidget* parent = nullptr);

// A popover: a frameless pop-up over the Studio, in the canvas colours, with an arrow towards
// its anchor. It closes when the user clicks outside it and then reports through onClosed; it
// never closes on its own.
class StudioPopover final : public QWidget {
public:
    enum class Side { below, above };
    StudioPopover(QWidget* content, QWidget* parent);
    QWidget* content() const { return content_; }
    // Shown next to the anchor's rectangle (global coordinates), on the preferred side when it
    // fits on the screen.
    void showAt(const QRect& anchor, Side side);
    // Sized and placed as showAt would, without showing (to paint it ahead).
    void placeAt(const QRect& anchor, Side side);
    std::function<void()> onClosed;
    static constexpr int arrowHeight = 8;

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void paintBackground(QPainter& painter) const;

    QWidget* content_;
    Side side_ = Side::below;
    double arrowX_ = 0;
    struct BackgroundKey {
        QSize size;
        double ratio = 0;
        Side side = Side::below;
        double arrowX = 0;
        bool operator==(const BackgroundKey&) const = default;
    };
    struct {
        BackgroundKey key;
        QImage image;
    } background_;
};

} // namespace vantory
