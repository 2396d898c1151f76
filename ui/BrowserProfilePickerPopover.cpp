/*
 * Shows a browser's profiles as a hand-painted list under a header, followed by a permission or a
 * not-found section when the picker calls for one. The picker holds the state: redraw() copies it
 * into the labels, the visibility of the sections and the height of the list, while Rows works out
 * its rectangles from it afresh for each paint and click. Nothing here watches the picker, so
 * whoever changes it must call redraw() or refresh() afterwards, or labels and heights stay as
 * they were.
 */
#include "ui/BrowserProfilePickerPopover.h"

#include "ui/GlassStyle.h"
#include "ui/StudioControls.h"
#include "ui/StudioEditorWidgets.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vantory {

namespace {

constexpr int kWidth = 284;
constexpr double kRowMinHeight = 38;
constexpr double kRowSpacing = 3;
constexpr double kPadding = 8;

QFont titleFont(const QWidget* w, bool selected) {
    return kitFont(12.5, selected ? QFont::DemiBold : QFont::Medium, w);
}
QFont subtitleFont(const QWidget* w) {
    return kitFont(10.5, QFont::Normal, w);
}

} // namespace

// "Any profile", a hairline and the profile rows, painted; a click picks.
class BrowserProfilePickerPopover::Rows final : public QWidget {
public:
    explicit Rows(BrowserProfilePickerPopover& owner) : QWidget(&owner), owner_(owner) {}

    // Measures the title in the heavier font of a selected row and leaves room for the checkmark
    // either way, so picking a profile changes no row's height and moves no row below it. A
    // 16-point title with a 14-point subtitle gives 16 + 1 + 14 + 8 = 39; the title alone gives 24
    // and is raised to the minimum of 38.
    double rowHeight(const QString& title, const std::optional<std::string>& subtitle) const {
        const double textWidth = width() - 2 * kPadding - 2 * 8 - 15 - 10 - 4 - 11;
        auto wrapped = [&](const QFont& f, const QString& t) {
            return QFontMetricsF(f, this)
                .boundingRect(QRectF(0, 0, std::max(textWidth, 10.0), 1e6), Qt::TextWordWrap, t)
                .height();
        };
        double h = wrapped(titleFont(this, true), title);
        if (subtitle) h += 1 + wrapped(subtitleFont(this), QString::fromStdString(*subtitle));
        return std::max(kRowMinHeight, h + 8);
    }

    // The one source of row geometry: painting, clicks, redraw() and rows() go through it, so what
    // is drawn is what can be clicked. Text wraps by width(), so the widget must have its final
    // width before a height is asked for.
    std::vector<Row> layoutRows(double* height = nullptr) const {
        const auto& picker = *owner_.picker_;
        std::vector<Row> rows;
        double y = kPadding;
        const double w = width() - 2 * kPadding;
        const double any = rowHeight(QStringLiteral("Any profile"), "Use whichever window is open");
        rows.push_back({-1, QRectF(kPadding, y, w, any)});
        // Leaves 3 + 4 above the hairline, 1 for the line and 4 + 3 below it, 15 in all.
        // paintEvent places the line by the same 3 + 4, so the two must change together. After a
        // 38-point first row the profiles start at 8 + 38 + 15 = 61.
        y += any + kRowSpacing + 4 + 1 + 4 + kRowSpacing;
        if (picker.display() == BrowserProfilePicker::Display::list) {
            const auto& profiles = picker.loadResult().profiles;
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                const double h = rowHeight(QString::fromStdString(profiles[i].displayName),
                                           BrowserProfilePicker::profileSubtitle(profiles[i]));
                rows.push_back({int(i), QRectF(kPadding, y, w, h)});
                y += h + kRowSpacing;
            }
        }
        // Swaps the spacing after the last row for the bottom padding. Two 38-point profiles start
        // at 61 and 102, y ends at 143 and the height is 143 - 3 + 8 = 148.
        if (height) *height = y - kRowSpacing + kPadding;
        return rows;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& picker = *owner_.picker_;
        const auto rows = layoutRows();
        for (const auto& row : rows) {
            if (row.index < 0) {
                paintRow(p, row.rect, QStringLiteral("Any profile"),
                         QStringLiteral("Use whichever window is open"),
                         picker.isAnyProfileSelected());
                const double y = row.rect.bottom() + kRowSpacing + 4;
                p.fillRect(QRectF(0, y, width(), 1), qcolor(GlassTokens::hairline));
                continue;
            }
            // The index holds because the rows were laid out from this same result earlier in the
            // call; rows kept across a refresh could point past the end.
            const auto& profile = picker.loadResult().profiles[std::size_t(row.index)];
            const auto subtitle = BrowserProfilePicker::profileSubtitle(profile);
            paintRow(p, row.rect, QString::fromStdString(profile.displayName),
                     subtitle ? QString::fromStdString(*subtitle) : QString(),
                     picker.isSelected(profile));
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        const auto& picker = *owner_.picker_;
        // Only the place of release counts, and one in a gap or the padding does nothing. No
        // repaint is asked for here: a new selection shows at the next paint or redraw().
        for (const auto& row : layoutRows())
            if (row.rect.contains(e->position())) {
                if (row.index < 0)
                    picker.pickAnyProfile();
                else
                    picker.pick(picker.loadResult().profiles[std::size_t(row.index)]);
                return;
            }
    }

private:
    void paintRow(QPainter& p, const QRectF& r, const QString& title, const QString& subtitle,
                  bool selected) const {
        if (selected)
            p.fillPath(continuousRoundedRect(r, 7),
                       qcolor(GlassTokens::accentBlue.withOpacity(0.2)));
        const QRectF icon(r.left() + 8, r.center().y() - 8, 16, 16);
        drawSymbol(p, selected ? "person.crop.circle.fill" : "person.crop.circle", icon, 15,
                   qcolor(selected ? GlassTokens::accentBlue : GlassTokens::textSecondary));
        const double left = icon.right() + 10;
        // The checkmark takes 11 points and a gap of 4, which an unselected row gives mostly to
        // its text. In a row from x = 8 to 276 the text starts at 42 and ends at 253 when
        // selected, at 264 otherwise.
        const double right = r.right() - 8 - (selected ? 11 + 4 : 4);
        const QFont tf = titleFont(this, selected);
        const QFont sf = subtitleFont(this);
        const double textWidth = right - left;
        const auto th = QFontMetricsF(tf, this)
                            .boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, title)
                            .height();
        // Includes the 1-point gap above the subtitle, so title, gap and subtitle are centred as
        // one block.
        const double sh = subtitle.isEmpty() ? 0
                                             : 1 + QFontMetricsF(sf, this)
                                                       .boundingRect(QRectF(0, 0, textWidth, 1e6),
                                                                     Qt::TextWordWrap, subtitle)
                                                       .height();
        double y = r.center().y() - (th + sh) / 2;
        p.setFont(tf);
        p.setPen(qcolor(white(1)));
        p.drawText(QRectF(left, y, textWidth, th), Qt::TextWordWrap, title);
        if (!subtitle.isEmpty()) {
            p.setFont(sf);
            p.setPen(qcolor(GlassTokens::textSecondary));
            p.drawText(QRectF(left, y + th + 1, textWidth, sh), Qt::TextWordWrap, subtitle);
        }
        if (selected)
            drawSymbol(p, "checkmark", QRectF(r.right() - 8 - 11, r.top(), 11, r.height()), 11,
                       qcolor(GlassTokens::accentBlue));
    }

    // The owner's picker_ is destroyed before QWidget's destructor deletes this child, so a
    // destructor of Rows must not use the picker.
    BrowserProfilePickerPopover& owner_;
};

// Builds every section once, whatever the display; redraw() then only fills, shows and hides them.
// It runs last because it writes to the widgets made above, and it needs a non-null picker.
BrowserProfilePickerPopover::BrowserProfilePickerPopover(
    std::unique_ptr<BrowserProfilePicker> picker, QWidget* parent)
    : QWidget(parent), picker_(std::move(picker)) {
    setFixedWidth(kWidth);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new PaintedWidget(
        [](QPainter& p, const QRectF& r) { p.fillRect(r, qcolor(white(0.05))); }, this);
    header->setFixedSize(kWidth, 36);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 0, 12, 0);
    title_ = makeStudioLabel({}, 12.5, QFont::DemiBold, GlassTokens::textPrimary, header);
    count_ = makeStudioLabel({}, 11, QFont::Medium, GlassTokens::textSecondary, header);
    h->addWidget(title_);
    h->addStretch(1);
    h->addWidget(count_);
    v->addWidget(header);
    auto* hairline = new PaintedWidget(
        [](QPainter& p, const QRectF& r) { p.fillRect(r, qcolor(GlassTokens::hairline)); }, this);
    hairline->setFixedSize(kWidth, 1);
    v->addWidget(hairline);

    scroll_ = new QScrollArea(this);
    styleStudioScrollArea(scroll_);
    scroll_->setFixedWidth(kWidth);
    rows_ = new Rows(*this);
    // The width is what matters: the first redraw() measures wrapped text by width() and would
    // otherwise use the size Qt gives a new widget. The height of 100 is replaced there.
    rows_->resize(kWidth, 100);
    scroll_->setWidget(rows_);
    v->addWidget(scroll_);

    permission_ = new QWidget(this);
    permission_->setFixedWidth(kWidth);
    auto* pv = new QVBoxLayout(permission_);
    pv->setContentsMargins(16, 4, 16, 16);
    pv->setSpacing(10);
    auto* ph = new QHBoxLayout;
    ph->setSpacing(9);
    auto* lock = new PaintedWidget(
        [](QPainter& p, const QRectF& r) {
            drawSymbol(p, "lock.shield", QRectF(r.left(), r.top(), 15, 16), 14,
                       qcolor(GlassTokens::accentBlue));
        },
        permission_);
    lock->setFixedSize(15, 16);
    ph->addWidget(lock, 0, Qt::AlignTop);
    permissionText_ =
        makeStudioLabel({}, 12, QFont::Normal, GlassTokens::textPrimary, permission_, true);
    ph->addWidget(permissionText_, 1);
    pv->addLayout(ph);
    allow_ = new StudioButton({}, {StudioButtonKind::primary, 28, 13, true}, permission_);
    pv->addWidget(allow_);
    v->addWidget(permission_);

    notFound_ = new QWidget(this);
    notFound_->setFixedWidth(kWidth);
    auto* nv = new QVBoxLayout(notFound_);
    nv->setContentsMargins(16, 4, 16, 10);
    nv->setSpacing(10);
    notFoundText_ =
        makeStudioLabel({}, 12, QFont::Normal, GlassTokens::textSecondary, notFound_, true);
    nv->addWidget(notFoundText_);
    refreshButton_ = new StudioButton(QStringLiteral("Refresh"),
                                      {StudioButtonKind::quiet, 26, 9, false}, notFound_);
    refreshButton_->setLabel(
        {StudioButtonSymbol{"arrow.clockwise", 10.5, std::nullopt}, std::nullopt, std::nullopt, 5});
    nv->addWidget(refreshButton_, 0, Qt::AlignLeft);
    v->addWidget(notFound_);

    connect(allow_, &QAbstractButton::clicked, this, [this] {
        picker_->requestAccess();
        redraw();
    });
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] { refresh(); });
    redraw();
}

void BrowserProfilePickerPopover::refresh() {
    picker_->refreshProfiles();
    redraw();
}

QWidget* BrowserProfilePickerPopover::rowsWidget() const {
    return rows_;
}

std::vector<BrowserProfilePickerPopover::Row> BrowserProfilePickerPopover::rows() const {
    return rows_->layoutRows();
}

void BrowserProfilePickerPopover::redraw() {
    using D = BrowserProfilePicker::Display;
    const auto display = picker_->display();
    title_->setText(QString::fromStdString(picker_->headerTitle()));
    const auto count = picker_->countText();
    count_->setText(count ? QString::fromStdString(*count) : QString());
    count_->setVisible(count.has_value());
    permissionText_->setText(QString::fromStdString(picker_->permissionText()));
    allow_->setText(QString::fromStdString(picker_->allowButtonTitle()));
    notFoundText_->setText(QString::fromStdString(picker_->notFoundText()));
    permission_->setVisible(display == D::permissionPrompt);
    notFound_->setVisible(display == D::notFoundPrompt);

    double contentHeight = 0;
    // Only the height is wanted here. It is rounded up below because widget sizes are whole
    // numbers and rounding down would cut into the bottom.
    rows_->layoutRows(&contentHeight);
    rows_->resize(kWidth, int(std::ceil(contentHeight)));
    // The list scrolls above its cap; without profiles only "Any profile" and the hairline show.
    const double shown =
        display == D::list ? BrowserProfilePicker::listHeight(picker_->loadResult().profiles.size())
                           : contentHeight - kPadding;
    // Without profiles a 38-point first row makes the content 66 high, of which 58 are shown: the
    // view ends 4 points below the hairline, which fills 53 to 54. In the list display the height
    // follows from the number of profiles alone, so rows made taller by wrapping are reached by
    // scrolling.
    scroll_->setFixedHeight(int(std::ceil(shown)));
    rows_->update();
    adjustSize();
}

} // namespace vantory
