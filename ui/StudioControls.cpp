/*
 * Draws a switch, a step slider, a segmented choice and a button on Qt widgets, and answers their
 * mouse and accessibility input. The switch and the segmented control each hold a CurveAnimation:
 * its timer asks for a repaint, and the paint reads the current value from it. Values from the
 * caller go in through setValue or setSelection, which report nothing, while user input goes out
 * through onValueChanged or onSelect. A click on a segment does not select it by itself: the
 * caller has to answer onSelect with setSelection. One flag, shared by all animations, makes
 * changes land at once.
 */
#include "ui/StudioControls.h"

#include "ui/GlassStyle.h"
#include "ui/Symbols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantory {

namespace {

// Shared by all CurveAnimation objects and read only in start(), so switching it off does not cut
// short an animation already running.
bool animationsEnabled = true;

// Spreads the stops evenly from the top to the bottom of box: three stops land at 0, 0.5 and 1. A
// single stop is put at 0, which also avoids dividing by zero, and no stops paint nothing.
void fillGradientStops(QPainter& p, const QPainterPath& path, const QRectF& box,
                       const std::vector<Rgba>& stops) {
    if (stops.empty()) return;
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    for (std::size_t i = 0; i < stops.size(); ++i)
        g.setColorAt(stops.size() == 1 ? 0 : double(i) / double(stops.size() - 1),
                     qcolor(stops[i]));
    p.fillPath(path, g);
}

// Assistive technologies read the switch as a button carrying "On" or "Off", and the slider
// as one element with a whole-number value that steps up and down.
class ToggleAccessible final : public QAccessibleWidget {
public:
    explicit ToggleAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        // The cast is unchecked: it relies on accessibleFactory making this object only for a
        // StudioToggle.
        auto* toggle = static_cast<StudioToggle*>(widget());
        if (t == QAccessible::Value)
            return toggle->isChecked() ? QStringLiteral("On") : QStringLiteral("Off");
        if (t == QAccessible::Name) return toggle->text();
        return QAccessibleWidget::text(t);
    }
};

class SliderAccessible final : public QAccessibleWidget {
public:
    explicit SliderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return static_cast<StudioStepSlider*>(widget())->accessibilityValue();
        return QAccessibleWidget::text(t);
    }
    // These two names are the ones doAction answers; any other name is ignored there.
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        auto* slider = static_cast<StudioStepSlider*>(widget());
        if (name == increaseAction())
            slider->accessibilityAdjust(true);
        else if (name == decreaseAction())
            slider->accessibilityAdjust(false);
    }
};

// Qt passes the name from the object's meta-object. The controls here declare no Q_OBJECT, so that
// name is a base class's, such as QAbstractButton, and the dynamic_cast is what recognises them.
// Returning null leaves the object to Qt's other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    if (className == QLatin1String("vantory::StudioToggle") || dynamic_cast<StudioToggle*>(w))
        return new ToggleAccessible(w);
    if (dynamic_cast<StudioStepSlider*>(w)) return new SliderAccessible(w);
    return nullptr;
}

void installAccessibility() {
    // The initialiser of a function-local static runs once, so building many controls still
    // installs a single factory.
    static bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// The curve is called with seconds since the start, not with a fraction of the duration, and gives
// the progress from 0 to 1. The duration is in seconds too and only decides when the timer stops.
CurveAnimation::CurveAnimation(std::function<double(double)> curve, double duration,
                               std::function<void()> onFrame)
    : curve_(std::move(curve)), duration_(duration), onFrame_(std::move(onFrame)) {
    timer_.setInterval(16);
    // The lambda holds this without a context object. That holds up because the timer is a member
    // and dies with the animation, and because a QTimer member keeps the animation from being
    // copied or moved.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Stopping comes before the callback: value() then returns the exact target, so the last
        // frame is drawn at rest and not at wherever the curve stood. At 0.16 s, that is the first
        // tick at 160 ms or later.
        if (clock_.elapsed() / 1000.0 >= duration_) timer_.stop();
        if (onFrame_) onFrame_();
    });
}

// Replaces any run in progress. To turn round without a jump, callers pass the current value() as
// from. With animation on, onFrame_ is first called by the timer, about 16 ms later; with it off,
// it is called once before this returns.
void CurveAnimation::start(double from, double to) {
    from_ = from;
    to_ = to;
    if (!animationsEnabled) {
        from_ = to;
        timer_.stop();
        if (onFrame_) onFrame_();
        return;
    }
    // The clock restarts before the timer becomes active, since value() reads the clock as soon as
    // the timer runs.
    clock_.start();
    timer_.start();
}

// The timer's state decides which value counts: at rest it is the target, even before the first
// start, when it is 0. While running, the result follows the curve unclamped, so a curve that
// passes 1 carries the value beyond the target.
double CurveAnimation::value() const {
    if (!timer_.isActive()) return to_;
    return from_ + (to_ - from_) * curve_(clock_.elapsed() / 1000.0);
}

// Calls onFrame_ even if nothing was running, so the owner repaints in either case.
void CurveAnimation::finish() {
    timer_.stop();
    from_ = to_;
    if (onFrame_) onFrame_();
}

void CurveAnimation::setEnabled(bool enabled) {
    animationsEnabled = enabled;
}

// Toggle ----------------------------------------------------------------------------------------

namespace {
// Supplies both the knob's curve and the time at which its timer stops, so the two must come from
// the same spring.
constexpr SpringCurve toggleSpring{0.22, 0.82};
}

StudioToggle::StudioToggle(const QString& label, Rgba tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint),
      knob_([](double t) { return toggleSpring.value(t); }, toggleSpring.settlingTime(),
            [this] { update(); }) {
    installAccessibility();
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

// Leaves 34 for the switch and 8 between it and the text. A text 60.3 wide gives 68.3 + 34 =
// 102.3, rounded up to 103; an empty text gives 34.
QSize StudioToggle::sizeHint() const {
    double label =
        text().isEmpty()
            ? 0
            : QFontMetricsF(GlassFonts::bodyFont(this), this).horizontalAdvance(text()) + 8;
    return {int(std::ceil(label + 34)), 20};
}

// The switch sits at the right edge, centred vertically. Painting and hit testing both take it
// from here, so they cannot drift apart.
QRectF StudioToggle::switchRect() const {
    return {width() - 34.0, (height() - 20.0) / 2, 34, 20};
}

// Only the capsule of the switch takes clicks, not the label beside it. Adding 0.5 tests the
// middle of the pixel instead of its corner.
bool StudioToggle::hitButton(const QPoint& pos) const {
    return capsule(switchRect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

// Qt calls this for setChecked(), but not when that call comes from within nextCheckState().
// Starting from the knob's present value lets a change in mid-flight turn round smoothly.
void StudioToggle::checkStateSet() {
    knob_.start(knob_.value(), isChecked() ? 1 : 0);
}

// Covers the clicks that checkStateSet() is not told about. The base call has to come first,
// because it flips the state that isChecked() then reads.
void StudioToggle::nextCheckState() {
    QAbstractButton::nextCheckState();
    knob_.start(knob_.value(), isChecked() ? 1 : 0);
}

void StudioToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!text().isEmpty()) {
        p.setFont(GlassFonts::bodyFont(this));
        p.setPen(qcolor(GlassTokens::textPrimary));
        // The 42 is the switch's 34 plus the gap of 8 that sizeHint() reserves.
        p.drawText(QRectF(0, 0, width() - 42.0, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
    }
    const QRectF track = switchRect();
    const double k = knob_.value();
    auto shape = GlassShape::capsuleIn(track);
    // The track's colour follows the knob along the same spring.
    QColor off = qcolor(white(0.11));
    p.fillPath(shape.path(), off);
    // The tint is laid over the grey track with the knob's progress as its opacity. Only the
    // opacity is clamped; the knob below uses k as it is. Save and restore keep the fading from
    // reaching the border and the knob.
    if (k > 0) {
        p.save();
        p.setOpacity(std::clamp(k, 0.0, 1.0));
        p.fillPath(shape.path(),
                   verticalGradient(track, tint_.withOpacity(0.95), tint_.withOpacity(0.78)));
        p.restore();
    }
    strokeInside(p, shape, 0.75, QBrush(qcolor(white(isChecked() ? 0.22 : 0.1))));
    // The knob is 16 wide with a margin of 2. On a track of 34 it travels 14: its left edge goes
    // from 2 to 16, so its right edge ends at 32.
    QRectF knob(track.left() + 2 + k * (track.width() - 20), track.top() + 2, 16, 16);
    drawShadow(p, ellipse(knob), black(0.35), 1.5, QPointF(0, 1));
    p.fillPath(ellipse(knob), verticalGradient(knob, white(1), grey(0.88)));
}

// Step slider -----------------------------------------------------------------------------------

StudioStepSlider::StudioStepSlider(StepSliderModel model, Rgba tint, QWidget* parent)
    : QWidget(parent), model_(model), tint_(tint) {
    installAccessibility();
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StudioStepSlider::setValue(double value) {
    value_ = value;
    update();
}

// The path for user input: unlike setValue(), it tells the caller. The value is stored before the
// callback, so a caller that reads value() or calls setValue() from there meets the new state.
void StudioStepSlider::write(double value) {
    value_ = value;
    update();
    if (onValueChanged) onValueChanged(value);
}

void StudioStepSlider::accessibilityAdjust(bool increment) {
    write(increment ? model_.increment(value_) : model_.decrement(value_));
}

QString StudioStepSlider::accessibilityValue() const {
    return QString::fromStdString(StepSliderModel::accessibilityValue(value_));
}

void StudioStepSlider::mousePressEvent(QMouseEvent* e) {
    // Tests the buttons held, not the one that caused the event, because move events are passed in
    // here too and carry no causing button.
    if (!(e->buttons() & Qt::LeftButton)) return;
    double v = value_;
    // The model starts from the current value in v and returns whether there is something to
    // write, so onValueChanged is not called for each pixel of a drag that leaves the model's
    // answer false.
    if (model_.dragChanged(e->position().x(), width(), v)) write(v);
}

void StudioStepSlider::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) mousePressEvent(e);
}

void StudioStepSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = 22, mid = H / 2;
    // The model gets the same width here as in dragChanged(), which keeps the thumb and the
    // pointer on one scale.
    const double X = model_.thumbCenter(value_, W);
    QRectF track(6, mid - 2, W - 12, 4);
    auto trackShape = GlassShape::capsuleIn(track);
    p.fillPath(trackShape.path(), qcolor(black(0.35)));
    strokeInside(p, trackShape, 0.5, QBrush(qcolor(white(0.08))));
    // The filled part reaches the thumb's centre but is never narrower than 4, its own height, so
    // its round ends keep their shape. With X at 8 it would be 2 wide and is drawn 4 wide.
    QRectF filled(6, mid - 2, std::max(X - 6, 4.0), 4);
    QLinearGradient g(filled.topLeft(), filled.topRight());
    g.setColorAt(0, qcolor(tint_.withOpacity(0.75)));
    g.setColorAt(1, qcolor(tint_));
    p.fillPath(capsule(filled), g);
    const int n = model_.stepCount();
    // The bound is inclusive: n steps have n + 1 ends, each with its dot. The dots come before the
    // thumb, which paints over them.
    for (int i = 0; i <= n; ++i) {
        if (model_.dotHidden(i, value_)) continue;
        QPointF c(model_.dotCenterX(i, W), mid + 7);
        p.fillPath(ellipse(QRectF(c - QPointF(1, 1), QSizeF(2, 2))), qcolor(white(0.18)));
    }
    QRectF thumb(X - 8, mid - 8, 16, 16);
    drawShadow(p, ellipse(thumb), black(0.4), 2, QPointF(0, 1));
    p.fillPath(ellipse(thumb), verticalGradient(thumb, white(1), grey(0.86)));
    strokeInside(p, GlassShape::ellipseIn(thumb), 0.5, QBrush(qcolor(black(0.12))));
}

// Segmented control -----------------------------------------------------------------------------

StudioSegmentedControl::StudioSegmentedControl(std::vector<QString> labels, double height,
                                               GlyphPainter glyph, QWidget* parent)
    : QWidget(parent), labels_(std::move(labels)), height_(height), glyph_(std::move(glyph)),
      highlight_([](double t) { return easeOut(0.16).value(t); }, 0.16, [this] { update(); }) {
    // The extra 5 is a margin of 2.5 above and below the segments, the same one segmentRect() and
    // the well use.
    setFixedHeight(int(std::ceil(height_ + 5)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool StudioSegmentedControl::isSelected(int index) const {
    return selection_ && *selection_ == index;
}

void StudioSegmentedControl::setSelection(std::optional<int> selection) {
    // An index out of range counts as none before the comparison below, so with three labels a 3
    // clears the selection.
    if (selection && (*selection < 0 || *selection >= int(labels_.size()))) selection.reset();
    // The same choice again (the host refreshes on every edit) neither moves nor repaints.
    if (selection == selection_) return;
    // Computed while selection_ still holds the old choice. If there was one, the highlight moves
    // on from where it stands, say 1.2 on its way from 0 to 2; if there was none, it starts at its
    // target and appears in place.
    const double from =
        highlightTo_ >= 0 && selection_ ? highlight_.value() : (selection ? *selection : -1);
    selection_ = selection;
    highlightTo_ = selection ? *selection : -1;
    highlight_.start(from, highlightTo_);
    update();
}

// Segments lie 2 apart inside the margin of 2.5. With segments 96 wide, index 2 starts at 2.5 + 2
// * 98 = 198.5.
QRectF StudioSegmentedControl::segmentRect(int index) const {
    const double w = segmentWidth(width(), int(labels_.size()));
    return {2.5 + index * (w + 2), 2.5, w, height_};
}

// The same formula as segmentRect() with a fractional index, so 0.5 lies halfway between the first
// two segments. Animating the index instead of pixels keeps the highlight right when the control
// is resized in mid-flight.
QRectF StudioSegmentedControl::highlightRect() const {
    if (!selection_) return {};
    const double at = highlight_.value();
    const double w = segmentWidth(width(), int(labels_.size()));
    return {2.5 + at * (w + 2), 2.5, w, height_};
}

QSize StudioSegmentedControl::sizeHint() const {
    return {300, int(std::ceil(height_ + 5))};
}

void StudioSegmentedControl::mouseReleaseEvent(QMouseEvent* e) {
    // Only the primary button chooses; the others open nothing here either.
    if (e->button() != Qt::LeftButton) return;
    // The point of release decides. The margins and the gaps between segments belong to no
    // segment, so a release there reports nothing.
    for (int i = 0; i < int(labels_.size()); ++i)
        if (segmentRect(i).contains(e->position())) {
            // Every click reports, also one on the segment already selected.
            if (onSelect) onSelect(i);
            return;
        }
}

void StudioSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF well(0, 0, width(), height_ + 5);
    auto wellShape = GlassShape::roundedRect(well, 8.5);
    p.fillPath(wellShape.path(), qcolor(black(0.28)));
    strokeInside(p, wellShape, 0.75, QBrush(qcolor(white(0.07))));
    if (selection_) {
        QRectF h = highlightRect();
        auto shape = GlassShape::roundedRect(h, 6.5);
        drawShadow(p, shape.path(), black(0.3), 2, QPointF(0, 1));
        p.fillPath(shape.path(), verticalGradient(h, white(0.16), white(0.1)));
        strokeInside(p, shape, 0.75, verticalGradient(h, white(0.22), white(0.05)));
    }
    for (int i = 0; i < int(labels_.size()); ++i) {
        // The text and glyph change at once with the selection, while the highlight behind them
        // may still be sliding.
        const bool selected = isSelected(i);
        QRectF seg = segmentRect(i);
        QFont font = kitFont(12, selected ? QFont::DemiBold : QFont::Medium, this);
        QFontMetricsF fm(font, this);
        const double glyphWidth = glyph_ ? 16 : 0;
        const double spacing = glyph_ ? 7 : 0;
        // The text gets at most what the glyph and gap leave: in a segment 80 wide, 80 - 16 - 7 =
        // 57. The lower bound of 0 covers segments narrower than the glyph.
        const double textWidth = std::min(fm.horizontalAdvance(labels_[std::size_t(i)]),
                                          std::max(seg.width() - glyphWidth - spacing, 0.0));
        const double rowWidth = glyphWidth + spacing + textWidth;
        double x = seg.center().x() - rowWidth / 2;
        if (glyph_) {
            glyph_(p, QRectF(x, seg.center().y() - 5.5, 16, 11), i, selected);
            x += glyphWidth + spacing;
        }
        p.setFont(font);
        p.setPen(qcolor(selected ? GlassTokens::textPrimary : GlassTokens::textSecondary));
        // The extra 1 is slack, so that a text that just fits is not elided through rounding.
        p.drawText(QRectF(x, seg.top(), textWidth + 1, seg.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(labels_[std::size_t(i)], Qt::ElideRight, textWidth + 1));
    }
}

// Button ----------------------------------------------------------------------------------------

StudioButton::StudioButton(const QString& text, StudioButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(text);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(int(std::lround(style_.height)));
    setSizePolicy(style_.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
}

// Measuring and painting both use this font; a different one in either place would make the size
// hints wrong.
QFont StudioButton::labelFont() const {
    return kitFont(12.5, style_.kind == StudioButtonKind::primary ? QFont::DemiBold : QFont::Medium,
                   this);
}

void StudioButton::setLabel(StudioButtonLabel label) {
    label_ = std::move(label);
    // Symbols and spacing change the width that sizeHint() returns, so the layout has to ask
    // again; a repaint alone would keep the old size.
    updateGeometry();
    update();
}

double StudioButton::symbolWidth(const std::optional<StudioButtonSymbol>& symbol) const {
    if (!symbol) return 0;
    // A symbol glyph fills about one em square; text beside it keeps the spacing.
    return symbol->points + (text().isEmpty() ? 0 : label_.spacing);
}

// A text 60.2 wide with a leading symbol of 11 points and a spacing of 6 makes 77.2; with a
// padding of 11 on each side, 99.2, rounded up to 100.
QSize StudioButton::sizeHint() const {
    double label = QFontMetricsF(labelFont(), this).horizontalAdvance(text()) +
                   symbolWidth(label_.leading) + symbolWidth(label_.trailing);
    return {int(std::ceil(label + 2 * style_.horizontalPadding)), int(std::lround(style_.height))};
}

QSize StudioButton::minimumSizeHint() const {
    // A full-width button may be narrowed and cut its label; the others never squeeze it.
    if (style_.fullWidth)
        return {int(std::ceil(2 * style_.horizontalPadding)), sizeHint().height()};
    return sizeHint();
}

bool StudioButton::hitButton(const QPoint& pos) const {
    // The radius matches the shape that paintEvent() fills, so the corners outside the painted
    // shape take no clicks.
    return continuousRoundedRect(QRectF(rect()), 7.5).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void StudioButton::enterEvent(QEnterEvent* e) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void StudioButton::leaveEvent(QEvent* e) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void StudioButton::paintEvent(QPaintEvent*) {
    const auto look = studioButtonLook(style_.kind, hovered_, isDown());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set once for the whole paint, so it dims the shadow, fill, border, symbols and text alike.
    p.setOpacity(look.opacity);
    QRectF box(rect());
    auto shape = GlassShape::roundedRect(box, 7.5);
    if (look.shadow)
        drawShadow(p, shape.path(), look.shadow->color, look.shadow->radius,
                   QPointF(look.shadow->offsetX, look.shadow->offsetY));
    fillGradientStops(p, shape.path(), box, look.fill);
    if (look.wash.alpha > 0) p.fillPath(shape.path(), qcolor(look.wash));
    if (look.border)
        strokeInside(p, shape, 0.75, verticalGradient(box, look.border->top, look.border->bottom));
    p.setFont(labelFont());
    QRectF label = box.adjusted(style_.horizontalPadding, 0, -style_.horizontalPadding, 0);
    const double lead = symbolWidth(label_.leading);
    const double trail = symbolWidth(label_.trailing);
    const QFontMetricsF metrics(p.font(), this);
    // Symbols keep their full width and the text gives way. The room is held at 0 or more, and the
    // 0.5 keeps rounding from eliding a text that fits.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight,
                                             std::max(0.0, label.width() - lead - trail) + 0.5);
    // The whole label (symbols and text) is centred as one piece.
    const double width = lead + metrics.horizontalAdvance(shown) + trail;
    // In a button 100 wide with a padding of 11, a symbol of 11 points, a spacing of 6 and a text
    // of 60.2 make 77.2. So x is 50 - 38.6 = 11.4, the text starts at 28.4 and ends at 88.6.
    double x = label.center().x() - width / 2;
    auto drawSymbolAt = [&](const StudioButtonSymbol& s, double left) {
        drawSymbol(p, s.name, QRectF(left, box.top(), s.points, box.height()), s.points,
                   qcolor(s.color.value_or(look.labelColor)));
    };
    if (label_.leading) drawSymbolAt(*label_.leading, x);
    x += lead;
    p.setFont(labelFont());
    p.setPen(qcolor(label_.textColor.value_or(look.labelColor)));
    p.drawText(QRectF(x, box.top(), metrics.horizontalAdvance(shown) + 1, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    x += metrics.horizontalAdvance(shown);
    // The width of the trailing symbol includes the spacing before it, so the symbol itself starts
    // after that spacing; without text there is none to skip.
    if (label_.trailing)
        drawSymbolAt(*label_.trailing, x + (text().isEmpty() ? 0 : label_.spacing));
}

} // namespace vantory
