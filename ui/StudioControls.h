#pragma once

// The settings window's controls: the switch, the step slider, the segmented control and the
// button, painted with the kit. None keeps the value it shows: each reports through a callback
// and shows what it is given (the caller's binding).

#include "core/AnimationCurves.h"
#include "core/GlassLook.h"
#include "core/KitLayout.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

// Drives a 0...1 progress along a curve on a frame timer; tests jump to the end.
class CurveAnimation {
public:
    explicit CurveAnimation(std::function<double(double)> curve, double duration,
                            std::function<void()> onFrame);
    void start(double from, double to);
    double value() const;
    bool running() const { return timer_.isActive(); }
    void finish();
    // Off: every change lands at once (tests and reduced motion).
    static void setEnabled(bool enabled);

private:
    std::function<double(double)> curve_;
    double duration_;
    std::function<void()> onFrame_;
    double from_ = 0, to_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};

class StudioToggle final : public QAbstractButton {
public:
    StudioToggle(const QString& label, Rgba tint, QWidget* parent = nullptr);
    // The knob's place, 0 at the leading end, 1 at the trailing end.
    double knobPosition() const { return knob_.value(); }
    QRectF switchRect() const;
    QSize sizeHint() const override;
    void finishAnimation() { knob_.finish(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    Rgba tint_;
    CurveAnimation knob_;
};

class StudioStepSlider final : public QWidget {
public:
    StudioStepSlider(StepSliderModel model, Rgba tint, QWidget* parent = nullptr);
    double value() const { return value_; }
    // Shows a value given by the caller; reports nothing.
    void setValue(double value);
    // Called with every value the control writes.
    std::function<void(double)> onValueChanged;
    // Assistive technologies: one step up or down, clamped, always written.
    void accessibilityAdjust(bool increment);
    QString accessibilityValue() const;
    const StepSliderModel& model() const { return model_; }
    QSize sizeHint() const override { return {216, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    void write(double value);
    StepSliderModel model_;
    Rgba tint_;
    double value_ = 0;
};

class StudioSegmentedControl final : public QWidget {
public:
    using GlyphPainter =
        std::function<void(QPainter&, const QRectF& box, int option, bool selected)>;
    StudioSegmentedControl(std::vector<QString> labels, double height, GlyphPainter glyph = {},
                           QWidget* parent = nullptr);
    // The selected option's index; none, or an index out of range, highlights nothing.
    void setSelection(std::optional<int> selection);
    std::optional<int> selection() const { return selection_; }
    std::function<void(int)> onSelect;
    QRectF segmentRect(int index) const;
    QRectF highlightRect() const;
    void finishAnimation() { highlight_.finish(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool isSelected(int index) const;
    std::vector<QString> labels_;
    double height_;
    GlyphPainter glyph_;
    std::optional<int> selection_;
    double highlightFrom_ = -1, highlightTo_ = -1;
    CurveAnimation highlight_;
};

struct StudioButtonStyle {
    StudioButtonKind kind = StudioButtonKind::secondary;
    double height = 28;
    double horizontalPadding = 11;
    bool fullWidth = false;
};

// A symbol beside a button's text; no colour: the label's colour.
struct StudioButtonSymbol {
    std::string name;
    double points = 11;
    std::optional<Rgba> color;
};

// What a button shows besides its text, left to right: a leading symbol, the text, a trailing
// symbol (e.g. a chevron), `spacing` apart.
struct StudioButtonLabel {
    std::optional<StudioButtonSymbol> leading;
    std::optional<StudioButtonSymbol> trailing;
    std::optional<Rgba> textColor;
    double spacing = 6;
};

class StudioButton final : public QAbstractButton {
public:
    StudioButton(const QString& text, StudioButtonStyle style, QWidget* parent = nullptr);
    bool hovered() const { return hovered_; }
    void setLabel(StudioButtonLabel label);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QFont labelFont() const;
    double symbolWidth(const std::optional<StudioButtonSymbol>& symbol) const;
    StudioButtonStyle style_;
    StudioButtonLabel label_;
    bool hovered_ = false;
};

} // namespace vantory
