/*
 * Drives the settings controls with synthetic mouse events and accessibility actions, then checks
 * their state, their callbacks and their pixels. No window is shown: each widget is resized by
 * hand, since no layout does it, and drawn into an image by renderWidget(). Positions in the tests
 * are in points of the widget and depend on those sizes, so changing a resize() means working out
 * the clicks and probes again. Tests that read a state right after a click hold a NoAnimations,
 * which makes changes take effect at once.
 */
#include "KitTestSupport.h"

#include "ui/KitViews.h"
#include "ui/StudioControls.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

using namespace vantory;
using namespace vantory::kittest;

namespace {

// Renders a widget over the settings window's canvas.
QImage renderWidget(const QString& name, QWidget& w, double ratio = 1) {
    QImage image = kitImage(QSizeF(w.size()), ratio);
    {
        // This painter must end before the widget is rendered, because an image can be painted by
        // one painter at a time.
        QPainter p(&image);
        paintStudioCanvasBackground(p, QRectF(QPointF(), QSizeF(w.size())));
    }
    // DrawChildren without DrawWindowBackground keeps the widget's own window background from
    // covering the canvas just painted.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(image.save(renderPath(name)));
    return image;
}

// Switches animations off for the whole process while it lives. The destructor also runs when an
// ASSERT leaves the test early. It switches them on whatever the state was before, so two of these
// must not be nested.
struct NoAnimations {
    NoAnimations() { CurveAnimation::setEnabled(false); }
    ~NoAnimations() { CurveAnimation::setEnabled(true); }
};

} // namespace

// The label is part of the widget but not of the clickable area: only a click within switchRect()
// flips the state.
TEST(StudioControls, ToggleFlipsFromItsSwitchOnly) {
    NoAnimations still;
    StudioToggle toggle(QStringLiteral("Haptics"), GlassTokens::accentGreen);
    toggle.resize(160, 24);
    QRectF sw = toggle.switchRect();
    EXPECT_EQ(sw.size(), QSizeF(34, 20));

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(10, 12)); // on the label
    EXPECT_FALSE(toggle.isChecked());
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, sw.center().toPoint());
    EXPECT_TRUE(toggle.isChecked());
    // The knob is at its end position straight away only because animations are off; 1 is on and 0
    // is off.
    EXPECT_EQ(toggle.knobPosition(), 1);
    QImage on = renderWidget(QStringLiteral("toggle-on"), toggle);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, sw.center().toPoint());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggle.knobPosition(), 0);
    QImage off = renderWidget(QStringLiteral("toggle-off"), toggle);

    // On: green track at the leading end, white knob at the trailing end; off the reverse.
    QPointF lead(sw.left() + 8, sw.center().y()), trail(sw.right() - 8, sw.center().y());
    EXPECT_GT(probe(on, lead.x(), lead.y()).green(), 150);
    EXPECT_GT(probe(on, trail.x(), trail.y()).lightness(), 200);
    EXPECT_GT(probe(off, lead.x(), lead.y()).lightness(), 200);
    EXPECT_LT(probe(off, trail.x(), trail.y()).lightness(), 80);

    // Asked for after the second click, so the value reads "Off". Qt keeps and frees the
    // interface, so the test must not delete it.
    auto* a = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Off"));
}

TEST(StudioControls, StepSliderDragsInStepsAndAdjustsForAssistiveTechnologies) {
    // The range is 0 to 20 in steps of 2. At this width the thumb's centre travels from x 8 to x
    // 208, so 10 points make one unit and 20 points one step.
    StudioStepSlider slider({0, 20, 2}, GlassTokens::accentBlue);
    slider.resize(216, 22);
    std::vector<double> written;
    slider.onValueChanged = [&](double v) { written.push_back(v); };
    slider.setValue(8);
    renderWidget(QStringLiteral("slider-8"), slider);
    renderWidget(QStringLiteral("slider-8@2x"), slider, 2);

    // x 58 gives (58 - 8) / 10 = 5, halfway between 4 and 6, and rounds up to 6. Positions beyond
    // either end are held at 0 and 20.
    struct Drag {
        int x;
        double value;
    } drags[] = {{8, 0}, {208, 20}, {58, 6}, {-40, 0}, {300, 20}};
    for (const auto& d : drags) {
        // The press alone already moves the value; no movement is needed.
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(d.x, 11));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(d.x, 11));
        EXPECT_EQ(slider.value(), d.value) << d.x;
    }
    // A drag that stays within one step writes once.
    written.clear();
    // The slider stands at 20 from the last drag, so the press is a real change to 6. The moves up
    // to x 66 give at most 5.8, which still rounds to 6 and writes nothing more.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(58, 11));
    for (int x : {59, 60, 62, 66}) {
        // Built by hand to state that no button changed during the move while the left one is
        // still held.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 11), slider.mapToGlobal(QPointF(x, 11)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(66, 11));
    EXPECT_EQ(written, std::vector<double>{6});

    auto* a = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_TRUE(a && a->actionInterface());
    // Assistive steps add or take 2 from the current value without snapping to the even grid, so 7
    // becomes 9. They stop at the ends: 19 becomes 20, not 21, and 1 becomes 0, not -1.
    slider.setValue(19);
    a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(slider.value(), 20);
    slider.setValue(7);
    a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(slider.value(), 9);
    slider.setValue(1);
    a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(slider.value(), 0);
    // The spoken value drops the fraction instead of rounding, so 7.9 reads as 7.
    slider.setValue(7.9);
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("7"));

    // Out of range: thumb at the trailing end, every dot hidden.
    slider.setValue(25);
    QImage full = renderWidget(QStringLiteral("slider-25"), slider);
    // The value 25 is past the end, yet the thumb is drawn at x 208, where 20 belongs. The next
    // probe, x 108, is where the dot for 10 would be.
    EXPECT_GT(probe(full, 208, 11).lightness(), 200);
    EXPECT_LT(probe(full, 108, 18).lightness(), 60); // no dot under the filled track
}

TEST(StudioControls, SegmentsShareTheWidthAndReportEveryClick) {
    NoAnimations still;
    // Gets one entry for each glyph painted, which shows the state handed to the painter for each
    // option.
    std::vector<std::pair<int, bool>> glyphs;
    StudioSegmentedControl control(
        {QStringLiteral("Workspaces"), QStringLiteral("Settings"), QStringLiteral("Layout")}, 26,
        [&](QPainter& p, const QRectF& box, int option, bool selected) {
            glyphs.emplace_back(option, selected);
            StudioLayoutGlyph{
                {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}, {box.width(), box.height()}, selected, true}
                .paint(p, box.topLeft());
        });
    control.resize(300, 31);
    // Three segments of 97 make 291 of the 300 points; the other 9 are left for the space around
    // and between them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(control.segmentRect(i).width(), 97);
    std::vector<int> selected;
    control.onSelect = [&](int i) { selected.push_back(i); };

    renderWidget(QStringLiteral("segmented-none"), control);
    EXPECT_TRUE(std::all_of(glyphs.begin(), glyphs.end(), [](auto g) { return !g.second; }));
    // An index outside the options clears the selection instead of being clamped to the last one.
    control.setSelection(7); // not an option: nothing selected
    EXPECT_FALSE(control.selection());

    control.setSelection(1);
    // Emptied so that only the next paint is recorded: one call for each option, from left to
    // right.
    glyphs.clear();
    QImage one = renderWidget(QStringLiteral("segmented-second"), control);
    EXPECT_EQ(glyphs, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}}));
    // The highlight lies behind the selected segment only.
    EXPECT_GT(probe(one, 150, 6).lightness(), probe(one, 50, 6).lightness());

    // Empty space of a segment counts, and so does the segment already selected.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(104, 28));
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(150, 15));
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(290, 4));
    // Exactly the three clicks are here. The setSelection() calls made after onSelect was set
    // reported nothing, so a handler may call setSelection() without being called again, but it
    // must accept the same index twice.
    EXPECT_EQ(selected, (std::vector<int>{1, 1, 2}));
}

TEST(StudioControls, OnlyThePrimaryButtonChangesAControl) {
    StudioSegmentedControl control({QStringLiteral("A"), QStringLiteral("B")}, 26, {});
    // The clicks at x 150 land in the second segment. On the slider x 200 is far from the thumb at
    // 4, so a click that counted would surely change the value.
    control.resize(200, 31);
    int selections = 0;
    control.onSelect = [&](int) { ++selections; };
    StudioStepSlider slider({0, 20, 2}, GlassTokens::accentBlue);
    slider.resize(220, 22);
    slider.setValue(4);
    int changes = 0;
    slider.onValueChanged = [&](double) { ++changes; };
    for (auto button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(&control, button, {}, QPoint(150, 15));
        QTest::mouseClick(&slider, button, {}, QPoint(200, 11));
    }
    EXPECT_EQ(selections, 0);
    EXPECT_EQ(changes, 0);
    // The same points with the left button do work, which shows that the zeros above come from the
    // button and not from a missed target.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(150, 15));
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(200, 11));
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(changes, 1);
}

// Lays out a grid with one row for each kind and one column for each state: at rest, hovered,
// pressed. The button of kind k and state s is buttons[k * 3 + s], at x 12 + 130s and y 10 + 36k.
TEST(StudioControls, ButtonsByKindHoverAndPress) {
    const StudioButtonKind kinds[] = {StudioButtonKind::primary, StudioButtonKind::secondary,
                                      StudioButtonKind::quiet};
    const char* names[] = {"primary", "secondary", "quiet"};
    QWidget canvas;
    canvas.resize(420, 120);
    std::vector<StudioButton*> buttons;
    for (int k = 0; k < 3; ++k)
        for (int state = 0; state < 3; ++state) {
            // The canvas is the parent and deletes the buttons; the vector only points to them and
            // must not be used after it.
            auto* b = new StudioButton(QStringLiteral("Apply"), {kinds[k], 28, 11, false}, &canvas);
            b->move(12 + state * 130, 10 + k * 36);
            b->resize(b->sizeHint());
            buttons.push_back(b);
            if (state == 1) {
                // No real pointer is over the widget, so the enter event is sent by hand.
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QApplication::sendEvent(b, &enter);
            }
            // Gives the pressed look without a click, and the button stays down for the render.
            if (state == 2) b->setDown(true);
        }
    QImage image = renderWidget(QStringLiteral("buttons"), canvas);
    renderWidget(QStringLiteral("buttons@2x"), canvas, 2);
    for (int k = 0; k < 3; ++k) {
        auto* rest = buttons[std::size_t(k * 3)];
        EXPECT_EQ(rest->height(), 28) << names[k];
        EXPECT_TRUE(buttons[std::size_t(k * 3 + 1)]->hovered());
    }
    // Primary: blue; pressed fainter than at rest. Quiet at rest: no background.
    QColor primary = probe(image, 12 + 4, 10 + 14), pressed = probe(image, 12 + 260 + 4, 10 + 14);
    // The probes lie 4 points inside the button, within its 11 points of padding, so the label
    // does not colour them.
    EXPECT_GT(primary.blue(), 200);
    EXPECT_LT(pressed.blue(), primary.blue());
    // Sampled close to the quiet row, because the canvas is not one even colour and a distant
    // point could differ by more than the tolerance of 3.
    QColor canvasColour = probe(image, 5, 90);
    EXPECT_TRUE(near(probe(image, 12 + 3, 10 + 72 + 14), canvasColour, 3));
    EXPECT_FALSE(near(probe(image, 130 + 12 + 3, 10 + 72 + 14), canvasColour, 3)); // hovered wash

    // Long labels widen the button; a full-width one takes the width offered and cuts its label.
    StudioButton longLabel(QStringLiteral("Relaunch every session of this workspace"),
                           {StudioButtonKind::secondary, 28, 11, false});
    EXPECT_GT(longLabel.sizeHint().width(), 200);
    // Minimum and preferred size agree, so a layout that respects the minimum does not cut this
    // label. The full-width button below gives up that guarantee and may shrink to under 30
    // points.
    EXPECT_EQ(longLabel.minimumSizeHint(), longLabel.sizeHint());
    StudioButton full(QStringLiteral("Relaunch every session of this workspace"),
                      {StudioButtonKind::primary, 32, 11, true});
    EXPECT_LT(full.minimumSizeHint().width(), 30);
    EXPECT_EQ(full.sizeHint().height(), 32);

    // Corners outside the rounded shape miss.
    StudioButton corner(QStringLiteral("OK"), {StudioButtonKind::primary, 28, 11, false});
    corner.resize(corner.sizeHint());
    int clicks = 0;
    QObject::connect(&corner, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&corner, Qt::LeftButton, {}, QPoint(1, 1)); // (0, 0) would mean the centre
    QTest::mouseClick(&corner, Qt::LeftButton, {}, QPoint(corner.width() - 1, corner.height() - 1));
    EXPECT_EQ(clicks, 0);
    // A click in the middle counts, so the two misses above are due to the shape and not to a dead
    // button.
    QTest::mouseClick(&corner, Qt::LeftButton, {}, QPoint(corner.width() / 2, 14));
    EXPECT_EQ(clicks, 1);
}

// Symbols beside the text widen the button by their size and spacing; a coloured symbol is drawn
// in its own colour, left of the text.
TEST(StudioControls, ButtonSymbolsBesideTheText) {
    // Has the same text and padding, so its width is the base from which the symbols' share is
    // measured.
    StudioButton plain(QStringLiteral("Options"), {StudioButtonKind::secondary, 28, 11, false});
    StudioButton both(QStringLiteral("Options"), {StudioButtonKind::secondary, 28, 11, false});
    both.setLabel({StudioButtonSymbol{"slider.horizontal.3", 11, GlassTokens::accentGreen},
                   StudioButtonSymbol{"chevron.down", 8.5, std::nullopt}, std::nullopt, 6});
    // Each symbol brings its own size and one spacing: 11 + 6 + 8.5 + 6 = 31.5 points more. The
    // tolerance of 1 allows for rounding to whole points.
    EXPECT_NEAR(both.sizeHint().width(), plain.sizeHint().width() + 11 + 6 + 8.5 + 6, 1);
    StudioButton symbolOnly(QString(), {StudioButtonKind::quiet, 28, 8, false});
    symbolOnly.setLabel(
        {StudioButtonSymbol{"trash", 12.5, std::nullopt}, std::nullopt, std::nullopt, 6});
    // The sum is 28.5, and the hint rounds it up so that nothing is cut.
    EXPECT_EQ(symbolOnly.sizeHint().width(), 29); // 12.5 + 2 x 8, no spacing without text

    both.resize(both.sizeHint());
    const QImage image = renderWidget(QStringLiteral("studio-button-symbols"), both);
    // Somewhere in the leading symbol's box the green shows.
    bool green = false;
    // The box begins after the 11 points of padding and is 11 wide, so x runs from 11 to 21, with
    // y around the middle of the 28-point height. One clearly green pixel is enough, as the symbol
    // does not fill its box.
    for (int x = 11; x < 22; ++x)
        for (int y = 8; y < 20; ++y) {
            const QColor c = image.pixelColor(x, y);
            green = green || (c.green() > c.red() + 60 && c.green() > c.blue() + 40);
        }
    EXPECT_TRUE(green);
}

// Tests the choice of colours alone, without a widget. Pressing wins over hovering: in the last
// row both are set, the wash is 0 and the opacity drops to 0.78.
TEST(StudioButtonLook, ColoursByKindAndState) {
    struct Case {
        StudioButtonKind kind;
        bool hovered, pressed;
        Rgba label;
        bool semibold;
        double wash, opacity;
    } cases[] = {
        {StudioButtonKind::quiet, false, false, GlassTokens::textSecondary, false, 0, 1},
        {StudioButtonKind::quiet, true, false, GlassTokens::textPrimary, false, 0.075, 1},
        {StudioButtonKind::primary, true, false, GlassTokens::textPrimary, true, 0.08, 1},
        {StudioButtonKind::primary, false, true, GlassTokens::textPrimary, true, 0, 0.78},
        {StudioButtonKind::secondary, true, true, GlassTokens::textPrimary, false, 0, 0.78},
    };
    for (const auto& c : cases) {
        auto look = studioButtonLook(c.kind, c.hovered, c.pressed);
        EXPECT_EQ(look.labelColor, c.label);
        EXPECT_EQ(look.semibold, c.semibold);
        // Exact comparison works here because the values are chosen constants, not the result of
        // blending.
        EXPECT_EQ(look.wash.alpha, c.wash);
        EXPECT_EQ(look.opacity, c.opacity);
    }
    EXPECT_FALSE(studioButtonLook(StudioButtonKind::quiet, true, false).shadow);
    // A hovered secondary button also gets a brighter fill: both of its colours gain opacity, from
    // 0.095 to 0.13 and from 0.055 to 0.08.
    EXPECT_EQ(studioButtonLook(StudioButtonKind::secondary, true, false).fill,
              (std::vector<Rgba>{white(0.13), white(0.08)}));
    EXPECT_EQ(studioButtonLook(StudioButtonKind::secondary, false, false).fill,
              (std::vector<Rgba>{white(0.095), white(0.055)}));
}
