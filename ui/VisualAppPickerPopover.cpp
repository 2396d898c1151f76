/*
 * Lays out, paints and hit-tests a searchable list of applications on one custom-drawn widget
 * inside a scroll area. layoutItems turns the stored lists and the search text into rectangles,
 * and painting, clicks and accessibility all take their positions from it, so an entry is hit
 * where it is drawn. A changed list or search text goes through relayout, which resizes the drawn
 * widget and raises generation_, the number by which the accessibility cache notices that it is
 * stale. Picking an entry only calls onPick; the highlight moves when the host passes a new
 * current ID to setApps.
 */
#include "ui/VisualAppPickerPopover.h"

#include "app/WorkspaceEditor.h"
#include "ui/GlassStyle.h"
#include "ui/PaintedAccessibility.h"
#include "ui/StudioEditorWidgets.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantory {

namespace {

constexpr double kPadding = 12;
constexpr double kSectionSpacing = 12;
constexpr double kHeaderHeight = 15;
constexpr double kTileMinWidth = 74;
constexpr double kGridSpacing = 8;
constexpr double kRowHeight = 30;
constexpr double kRowSpacing = 2;

QFont headerFont(const QWidget* w) {
    return kitFont(11, QFont::DemiBold, w);
}
QFont tileFont(const QWidget* w, bool current) {
    return kitFont(11, current ? QFont::DemiBold : QFont::Medium, w);
}
QFont rowFont(const QWidget* w, bool current) {
    return kitFont(12.5, current ? QFont::DemiBold : QFont::Normal, w);
}

} // namespace

// A screen reader finds the entries as the items of a list, the current one selected.
class VisualAppPickerPopover::Sections final : public QWidget, public PaintedParts {
public:
    explicit Sections(VisualAppPickerPopover& owner) : QWidget(&owner), owner_(owner) {
        setMouseTracking(true);
        installPaintedAccessibility();
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    int accessiblePartCount() const override { return int(items().size()); }
    // The index must be below accessiblePartCount(); at() throws for anything else.
    PaintedPart accessiblePart(int index) const override {
        const Item& item = items().at(std::size_t(index));
        PaintedPart part;
        part.role = QAccessible::ListItem;
        part.name = QString::fromStdString(item.app.name);
        part.description = item.tile ? QStringLiteral("Open now") : QStringLiteral("All apps");
        // Rounded outwards, so the whole-pixel rectangle still contains the fractional one from
        // the layout.
        part.rect = item.rect.toAlignedRect();
        part.selectable = true;
        part.selected = item.current;
        part.actions << QAccessibleActionInterface::pressAction();
        return part;
    }
    void doAccessibleAction(int index, const QString& action) override {
        if (action != QAccessibleActionInterface::pressAction()) return;
        // A copy: the host's pick handler may change the lists.
        const CatalogApp app = items().at(std::size_t(index)).app;
        if (owner_.onPick) owner_.onPick(app.bundleID, app.name);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        // Only what is exposed is shaped and drawn, and only its icons are asked for: the list
        // holds every installed application, most of them scrolled out of sight.
        const QRectF exposed = e->rect();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Headers sit right above the first item of their section.
        auto header = [&](const QString& text, double y) {
            p.setFont(headerFont(this));
            p.setPen(qcolor(GlassTokens::textSecondary));
            p.drawText(QRectF(kPadding + 4, y, width(), kHeaderHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        // Each flag turns true at the first item of its kind, and this happens before the skip
        // below. A first item scrolled out of sight therefore still counts, and its header is not
        // drawn again above the first visible item.
        bool tileSeen = false, rowSeen = false;
        for (const auto& item : owner_.layoutItems(width())) {
            const bool first = !std::exchange(item.tile ? tileSeen : rowSeen, true);
            // Undoes the step layoutItems makes between a header and its first item: 15 + 12 = 27
            // above the item. The first tile at y 39 puts its header at 12.
            const double headerTop = item.rect.top() - kHeaderHeight - kSectionSpacing;
            // The header lies above its item, so an item wholly above the exposed area has nothing
            // to show there either.
            if (item.rect.bottom() < exposed.top()) continue;
            // Item tops never decrease along the list, so nothing after this one can be exposed.
            // The test uses the header's top because a header can be visible while its first item
            // is still below the edge.
            if (headerTop > exposed.bottom()) break;
            if (first) header(item.tile ? QStringLiteral("Open now") : QStringLiteral("All apps"),
                              headerTop);
            paintItem(p, item);
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        // The loop walks a fresh vector of its own, so onPick may replace the owner's lists while
        // item is still in use. A release in a gap or on a header matches no item and picks
        // nothing.
        for (const auto& item : owner_.layoutItems(width()))
            if (item.rect.contains(e->position())) {
                if (owner_.onPick) owner_.onPick(item.app.bundleID, item.app.name);
                return;
            }
    }

private:
    // Laid out once for every question a screen reader asks, until the lists or the search change.
    const std::vector<Item>& items() const {
        // The key starts at {-1, -1} while generation_ starts at 0, so the first question always
        // builds the list. A returned reference holds only until the next rebuild.
        if (itemsFor_ != std::pair(owner_.generation_, width())) {
            items_ = owner_.layoutItems(width());
            itemsFor_ = {owner_.generation_, width()};
        }
        return items_;
    }

    void paintItem(QPainter& p, const Item& item) const {
        const QString name = QString::fromStdString(item.app.name);
        // With no icon source, or a null image from it, the icon's place stays empty and the name
        // keeps its position.
        const QImage icon = owner_.icons_ ? owner_.icons_(item.app.bundleID) : QImage();
        if (item.tile) {
            auto shape = GlassShape::roundedRect(item.rect, 9);
            p.fillPath(shape.path(), qcolor(item.current ? GlassTokens::accentBlue.withOpacity(0.28)
                                                         : white(0.05)));
            strokeInside(p, shape, item.current ? 1.25 : 0.75,
                         QBrush(qcolor(item.current ? GlassTokens::accentBlue : white(0.08))));
            // These offsets repeat the sum behind tileHeight in layoutItems: 8 above the icon, 34
            // for it, 5 below it, two text lines and 8 at the bottom. Change both together.
            const QRectF iconBox(item.rect.center().x() - 17, item.rect.top() + 8, 34, 34);
            if (!icon.isNull()) p.drawImage(iconBox, icon);
            const QFont f = tileFont(this, item.current);
            const QRectF text(item.rect.left() + 4, iconBox.bottom() + 5, item.rect.width() - 8,
                              2 * QFontMetricsF(f, this).lineSpacing());
            p.setFont(f);
            p.setPen(qcolor(white(1)));
            p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
            return;
        }
        if (item.current) p.fillPath(continuousRoundedRect(item.rect, 7), qcolor(white(0.1)));
        const QRectF iconBox(item.rect.left() + 8, item.rect.center().y() - 11, 22, 22);
        if (!icon.isNull()) p.drawImage(iconBox, icon);
        const QFont f = rowFont(this, item.current);
        // The current row gives up 21 more on the right: 11 for the checkmark and 10 between it
        // and the name. In a row from 12 to 304 the name starts at 52 and has 244 to fill, or 223
        // when current, before it is elided.
        const double right = item.rect.right() - 8 - (item.current ? 21 : 0);
        const QRectF text(iconBox.right() + 10, item.rect.top(), right - iconBox.right() - 10,
                          item.rect.height());
        p.setFont(f);
        p.setPen(qcolor(white(1)));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(f, this).elidedText(name, Qt::ElideRight, text.width()));
        if (item.current)
            drawSymbol(p, "checkmark",
                       QRectF(item.rect.right() - 8 - 11, item.rect.top(), 11, item.rect.height()),
                       11, qcolor(GlassTokens::accentBlue));
    }

    VisualAppPickerPopover& owner_;
    mutable std::vector<Item> items_;
    // The layout and width they were laid out for.
    mutable std::pair<int, int> itemsFor_{-1, -1};
};

VisualAppPickerPopover::VisualAppPickerPopover(AppIconSource icons, QWidget* parent)
    : QWidget(parent), icons_(std::move(icons)) {
    setFixedSize(316, 340);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* bar = new PaintedWidget(
        [](QPainter& p, const QRectF& r) { p.fillRect(r, qcolor(white(0.06))); }, this);
    bar->setFixedHeight(36);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(8);
    auto* glass = new PaintedWidget(
        [](QPainter& p, const QRectF& r) {
            drawSymbol(p, "magnifyingglass", r, 12.5, qcolor(GlassTokens::textSecondary));
        },
        bar);
    glass->setFixedSize(13, 36);
    h->addWidget(glass);
    search_ = new StudioTextField(QStringLiteral("Search apps\u2026"), 13, QFont::Normal, white(1),
                                  false, bar);
    h->addWidget(search_, 1);
    v->addWidget(bar);

    auto* hairline = new PaintedWidget(
        [](QPainter& p, const QRectF& r) { p.fillRect(r, qcolor(GlassTokens::hairline)); }, this);
    hairline->setFixedHeight(1);
    v->addWidget(hairline);

    scroll_ = new QScrollArea(this);
    styleStudioScrollArea(scroll_);
    // relayout sets the size of the sections itself; a resizable scroll area would override it.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    sections_ = new Sections(*this);
    scroll_->setWidget(sections_);
    v->addWidget(scroll_, 1);

    // The layout follows the typed text before the host hears of it. If the host answers with
    // setSearchText and the same text, the stored copy already matches and no second layout is
    // made.
    search_->onEdited = [this](const std::string& text) {
        search_text_ = text;
        relayout();
        if (onSearchTextChanged) onSearchTextChanged(text);
    };
}

void VisualAppPickerPopover::setApps(std::vector<CatalogApp> running,
                                     std::vector<CatalogApp> installed,
                                     std::string currentBundleID) {
    // The host hands the same lists on every change of its state (each keystroke).
    if (running == running_ && installed == installed_ && currentBundleID == current_) return;
    running_ = std::move(running);
    installed_ = std::move(installed);
    current_ = std::move(currentBundleID);
    relayout();
}

void VisualAppPickerPopover::setSearchText(const std::string& text) {
    // The field is handed the text even when it is unchanged; only the layout is skipped in that
    // case.
    search_->showStored(text, "search");
    if (search_text_ == text) return;
    search_text_ = text;
    relayout();
}

// n tiles need n - 1 gaps, so one gap is added to the width before dividing. An inner width of 292
// gives 300 / 82 = 3.66, so 3 columns, which layoutItems then widens to (292 - 16) / 3 = 92 each.
// A width too small for one tile still gives 1, which keeps the divisions by the column count
// valid.
int VisualAppPickerPopover::gridColumns(double width) {
    return std::max(1, int(std::floor((width + kGridSpacing) / (kTileMinWidth + kGridSpacing))));
}

std::vector<VisualAppPickerPopover::Item>
VisualAppPickerPopover::layoutItems(double width, double* height) const {
    // Items are added from top to bottom, tiles before rows; the early break in paintEvent depends
    // on that order.
    std::vector<Item> items;
    const auto running = AppPickerFilter::filteredRunning(running_, search_text_);
    const auto installed = AppPickerFilter::filteredInstalled(installed_, running_, search_text_);
    const double inner = width - 2 * kPadding;
    double y = kPadding;
    bool first = true;
    if (!running.empty()) {
        y += kHeaderHeight + kSectionSpacing;
        first = false;
        const int columns = gridColumns(inner);
        const double tileWidth = (inner - (columns - 1) * kGridSpacing) / columns;
        // Measured with the regular tile font for every tile, so the current one's heavier font
        // does not change the grid.
        const QFont f = tileFont(this, false);
        const double tileHeight = 8 + 34 + 5 + 2 * QFontMetricsF(f, this).lineSpacing() + 8;
        for (std::size_t i = 0; i < running.size(); ++i) {
            const int row = int(i) / columns, column = int(i) % columns;
            items.push_back({running[i],
                             QRectF(kPadding + column * (tileWidth + kGridSpacing),
                                    y + row * (tileHeight + kGridSpacing), tileWidth, tileHeight),
                             true, running[i].bundleID == current_});
        }
        // Rounds up, so a partly filled last row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3
        // rows.
        const int rows = (int(running.size()) + columns - 1) / columns;
        y += rows * tileHeight + (rows - 1) * kGridSpacing;
    }
    if (!installed.empty()) {
        // After tiles the first row starts 12 + 2 + 15 + 12 = 41 below them. Without tiles the
        // leading gap is dropped, as the top padding is already in y, and it starts at 12 + 29 =
        // 41.
        y += (first ? 0 : kSectionSpacing) + 2 + kHeaderHeight + kSectionSpacing;
        for (std::size_t i = 0; i < installed.size(); ++i) {
            items.push_back({installed[i], QRectF(kPadding, y, inner, kRowHeight), false,
                             installed[i].bundleID == current_});
            // No gap follows the last row: three rows take 3 * 30 + 2 * 2 = 94.
            y += kRowHeight + (i + 1 < installed.size() ? kRowSpacing : 0);
        }
    }
    // When nothing matches, the height is 0 rather than the two paddings alone.
    if (height) *height = items.empty() ? 0 : y + kPadding;
    return items;
}

void VisualAppPickerPopover::relayout() {
    // The sections take the popover's width; a scroll bar, when needed, lies over the padding.
    const double width = 316;
    double height = 0;
    layoutItems(width, &height);
    // A new search often leaves the width as it was, so only this number tells the accessibility
    // cache to rebuild.
    ++generation_;
    sections_->resize(int(width), int(std::ceil(height)));
    // Needed because a resize to the same size repaints nothing, though the entries may differ.
    sections_->update();
}

} // namespace vantory
