// The Focus Dim overlay and the Glass Pin card rendered offscreen and probed, and the card's
// control bar driven with the pointer.

#include "KitTestSupport.h"

#include "core/TacticalOverlayRules.h"
#include "ui/FocusSpotlightView.h"
#include "ui/GlassPinView.h"
#include "ui/StudioControls.h"

#include <QBuffer>
#include <QEnterEvent>
#include <QTest>

#include <memory>

namespace vantory {
namespace {

using kittest::near;
using kittest::probe;
using kittest::render;

// The widget drawn over a transparent image, as a translucent panel shows it.
QImage grabWidget(QWidget& view, const QString& name) {
    QImage image = kitImage(view.size(), 1);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(kittest::renderPath(name));
    return image;
}

int area(const QRegion& region) {
    int sum = 0;
    for (const QRect& r : region)
        sum += r.width() * r.height();
    return sum;
}

const FocusSpotlightContent twoHoles{{{100, 80, 200, 150}, {350, 200, 200, 120}}, 0.5};

TEST(FocusSpotlightView, DimsAllButRoundedHolesWithARimBrighterAtTheTop) {
    for (double ratio : {1.0, 1.5, 2.0}) {
        const auto image = render(
            QString("focus-dim@%1x").arg(ratio), {600, 400},
            [](QPainter& p) {
                FocusSpotlightView::render(p, {600, 400}, twoHoles);
            },
            ratio);
        // The dim: black at half opacity, corners of the holes included.
        for (auto [x, y] : {std::pair{5.0, 5.0}, {595, 395}, {320, 150}, {101.5, 81.5}})
            EXPECT_TRUE(near(probe(image, x, y), QColor(0, 0, 0, 128))) << x << "," << y;
        // The holes: nothing at all.
        for (auto [x, y] : {std::pair{200.0, 155.0}, {114, 94}, {450, 260}})
            EXPECT_EQ(probe(image, x, y).alpha(), 0) << x << "," << y;
        // Half the rim lies inside each hole: white, stronger at the top edge than the bottom.
        const QColor top = probe(image, 200, 80.25), bottom = probe(image, 200, 229.75);
        EXPECT_EQ(top.red(), 255);
        EXPECT_GT(top.alpha(), bottom.alpha() + 15);
        EXPECT_GT(bottom.alpha(), 0);
    }
    const auto empty = render("focus-dim-empty", {200, 100}, [](QPainter& p) {
        FocusSpotlightView::render(p, {200, 100}, {{}, 0.5});
    });
    EXPECT_TRUE(kittest::opaqueBounds(empty).isEmpty());
}

TEST(FocusSpotlightView, RepaintingOnlyWhatChangedLeavesTheSameImageAsAFullPaint) {
    const FocusSpotlightContent steps[] = {
        twoHoles,
        {{{101, 81, 200, 150}, {350, 200, 200, 120}}, 0.5}, // dragged a point
        {{{103, 78, 200, 150}, {350, 200, 200, 120}}, 0.5}, // and a few more
        {{{300, 40, 200, 150}, {350, 200, 200, 120}}, 0.5}, // jumped onto the other hole
        {{{300, 40, 200, 150}}, 0.5},                       // one hole gone
        {{{20, 20, 80, 60}, {420, 300, 150, 90}}, 0.5},     // all new
        {{{20, 20, 80, 60}, {420, 300, 150, 90}}, 0.3},     // another dim
        {{}, 0.3},                                          // nothing to dim
        twoHoles,
    };
    const QRect bounds(0, 0, 600, 400);
    for (double ratio : {1.0, 2.0}) {
        // What the window shows: each change paints only its region over what was there.
        QImage shown = kitImage(bounds.size(), ratio);
        {
            QPainter p(&shown);
            FocusSpotlightView::render(p, bounds.size(), steps[0]);
        }
        for (std::size_t i = 1; i < std::size(steps); ++i) {
            const QRegion changed =
                FocusSpotlightView::changedRegion(steps[i - 1], steps[i], bounds);
            if (i <= 2) {
                EXPECT_LT(area(changed), area(bounds) / 8) << "a small drag: a thin frame";
            }
            {
                QPainter p(&shown);
                p.setClipRegion(changed);
                // The region is cleared first, as a translucent window's repaint does.
                p.setCompositionMode(QPainter::CompositionMode_Clear);
                p.fillRect(bounds, Qt::transparent);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                FocusSpotlightView::render(p, bounds.size(), steps[i]);
            }
            QImage fresh = kitImage(bounds.size(), ratio);
            {
                QPainter p(&fresh);
                FocusSpotlightView::render(p, bounds.size(), steps[i]);
            }
            EXPECT_EQ(shown, fresh) << "step " << i << " at ratio " << ratio;
        }
    }
    FocusSpotlightView view(twoHoles);
    view.resize(600, 400);
    view.setContent(steps[3]);
    grabWidget(view, "focus-dim-moved");
}

// Four coloured quadrants, 400 x 200 pixels.
std::shared_ptr<const std::vector<std::uint8_t>> quadrantsPng() {
    QImage image(400, 200, QImage::Format_ARGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 200, 100, QColor(230, 60, 60));
    p.fillRect(200, 0, 200, 100, QColor(40, 120, 230));
    p.fillRect(0, 100, 200, 100, QColor(60, 200, 90));
    p.fillRect(200, 100, 200, 100, QColor(240, 200, 40));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

class GlassPinViewTest : public ::testing::Test {
protected:
    void SetUp() override { CurveAnimation::setEnabled(false); }
    void TearDown() override { CurveAnimation::setEnabled(true); }

    GlassPinCard card(double opacity = 0.96) {
        GlassPinCard c;
        c.image = png;
        c.opacity = opacity;
        c.onOpacityChange = [this](double v) { calls.push_back("opacity " + std::to_string(v)); };
        c.onCopy = [this] { calls.push_back("copy"); };
        c.onSave = [this] { calls.push_back("save"); };
        c.onClose = [this] { calls.push_back("close"); };
        return c;
    }
    static void hover(GlassPinView& view, bool on) {
        if (on) {
            QEnterEvent enter(QPointF(150, 50), QPointF(150, 50), QPointF(150, 50));
            QCoreApplication::sendEvent(&view, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&view, &leave);
        }
    }
    static QImage grab(GlassPinView& view, const QString& name) { return grabWidget(view, name); }

    std::shared_ptr<const std::vector<std::uint8_t>> png = quadrantsPng();
    std::vector<std::string> calls;
};

TEST_F(GlassPinViewTest, TheImageFillsTheCardCroppedAndShowsTheBarOnlyOnHover) {
    // A card squarer than the image: the sides are cropped, the height is filled.
    GlassPinView view(card());
    view.resize(300, 200);
    const QImage plain = grab(view, "glass-pin");
    const QRectF bar = GlassPinView::controlBarRect({300, 200});
    EXPECT_EQ(bar, QRectF(300 - 8 - 121, 8, 121, 28));
    EXPECT_FALSE(view.isHovering());
    // 0.96 of the image's colours, quadrant by quadrant, bar place included.
    EXPECT_TRUE(near(plain.pixelColor(60, 60), QColor(230, 60, 60, 245), 3));
    EXPECT_TRUE(near(plain.pixelColor(240, 150), QColor(240, 200, 40, 245), 3));
    EXPECT_TRUE(near(plain.pixelColor(int(bar.center().x()), int(bar.center().y())),
                     QColor(40, 120, 230, 245), 3));
    // The rounded corner leaves the very corner nearly empty.
    EXPECT_LT(plain.pixelColor(0, 0).alpha(), 80);

    hover(view, true);
    EXPECT_TRUE(view.isHovering());
    EXPECT_EQ(view.controlsOpacity(), 1);
    const QImage hovered = grab(view, "glass-pin-hover");
    const QColor underBar = hovered.pixelColor(int(bar.left()) + 3, int(bar.center().y()));
    const QColor beside = plain.pixelColor(int(bar.left()) + 3, int(bar.center().y()));
    // Dark glass over the blue quadrant.
    EXPECT_LT(underBar.blue(), beside.blue() - 60);
    EXPECT_TRUE(near(hovered.pixelColor(60, 60), plain.pixelColor(60, 60)));

    hover(view, false);
    EXPECT_EQ(view.controlsOpacity(), 0);
}

TEST_F(GlassPinViewTest, ACardShowsWholeWithItsBarAtEveryRatio) {
    GlassPinView view(card());
    view.resize(300, 200);
    hover(view, true);
    const QRectF bar = GlassPinView::controlBarRect({300, 200});
    for (double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image = kitImage(view.size(), ratio);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(kittest::renderPath(QString("glass-pin-hover@%1x").arg(ratio)));
        EXPECT_EQ(image.width(), int(300 * ratio));
        // The image's far quadrant reaches the bottom right, inside the rounded corner.
        EXPECT_TRUE(near(probe(image, 294, 194), QColor(240, 200, 40, 245), 3));
        // The bar's glass, wholly inside the card.
        EXPECT_LT(probe(image, bar.left() + 3, bar.center().y()).blue(), 200);
        EXPECT_LT(probe(image, 299.5, 0.5).alpha(), 80);
    }
}

TEST_F(GlassPinViewTest, TheOpacityAndTheForcedBarFollowTheCard) {
    GlassPinView view(card());
    view.resize(300, 200);
    auto forced = card(0.42);
    forced.forcesControlsVisible = true;
    view.setCard(forced);
    const QImage image = grab(view, "glass-pin-faded-forced");
    EXPECT_NEAR(image.pixelColor(60, 60).alphaF(), 0.42, 0.01);
    EXPECT_EQ(view.controlsOpacity(), 1);
}

TEST_F(GlassPinViewTest, TheBarsButtonsCallTheCardsHandlers) {
    GlassPinView view(card());
    view.resize(300, 200);
    const QSizeF size(300, 200);
    auto click = [&](GlassPinView::Button b) {
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          GlassPinView::buttonRect(size, b).center().toPoint());
    };
    // Without hover the bar is not there to click.
    click(GlassPinView::Button::copyImage);
    EXPECT_TRUE(calls.empty());

    hover(view, true);
    click(GlassPinView::Button::cycleOpacity);
    click(GlassPinView::Button::copyImage);
    click(GlassPinView::Button::savePNG);
    click(GlassPinView::Button::closePin);
    EXPECT_EQ(calls, (std::vector<std::string>{"opacity " + std::to_string(0.72), "copy", "save",
                                               "close"}));
    // The buttons sit in order left to right, the divider between Save PNG and Close pin.
    EXPECT_EQ(GlassPinView::buttonRect(size, GlassPinView::Button::copyImage).left() -
                  GlassPinView::buttonRect(size, GlassPinView::Button::cycleOpacity).left(),
              26);
    EXPECT_EQ(GlassPinView::buttonRect(size, GlassPinView::Button::closePin).left() -
                  GlassPinView::buttonRect(size, GlassPinView::Button::savePNG).left(),
              26 + 7);
}

TEST_F(GlassPinViewTest, AHandlerMayReplaceTheCardWhileItRuns) {
    GlassPinView view(card());
    view.resize(300, 200);
    auto replacing = card();
    replacing.onOpacityChange = [&](double v) {
        view.setCard(card(v));
        calls.push_back("replaced");
    };
    view.setCard(replacing);
    hover(view, true);
    QTest::mouseClick(&view, Qt::LeftButton, {},
                      GlassPinView::buttonRect({300, 200}, GlassPinView::Button::cycleOpacity)
                          .center()
                          .toPoint());
    EXPECT_EQ(calls, (std::vector<std::string>{"replaced"}));
    EXPECT_EQ(view.card().opacity, 0.72);
}

} // namespace
} // namespace vantory
