/*
 * Draws and runs a scrolling list of workspace rows with no child widget per row. sync brings
 * entries_ in line with the store's groups, index for index, and layoutRows measures the rows in
 * view; rows not yet measured count with an estimated height. tops_ holds each row's position in
 * the content plus one closing entry, and painting, hit tests, keyboard scrolling and
 * accessibility place rows by it. Rows are measured from the group at the same index, so sync has
 * to follow a change of the groups. The state each row was last painted with is kept, so a sync
 * can repaint just the rows that differ.
 */
#include "ui/SidebarList.h"

#include "core/SlotDescriptions.h"
#include "ui/ElidedLines.h"
#include "ui/GlassStyle.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace vantory {

namespace {

constexpr double kRowPadSide = 8;
constexpr double kRowPadVertical = 7;
// Also the least height of a row's content, as 30 is more than the apply button's 22: no row is
// lower than 30 + 2 * 7 = 44.
constexpr QSizeF kMiniature{44, 30};
constexpr double kApplySide = 22;
constexpr double kBadgeSide = 14;
constexpr double kDotSide = 6;
const Rgba kSidebarEdge = StudioPalette::sidebarTop;

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The weight depends on the selection, and so do the name's width and line breaks: a row has to be
// measured again when it is selected or deselected.
QFont nameFont(bool selected, const QPaintDevice* device) {
    return kitFont(13, selected ? QFont::DemiBold : QFont::Medium, device);
}

void paintBackground(QPainter& p, bool selected, const QRectF& all) {
    auto background = GlassShape::roundedRect(all, 8);
    if (selected) {
        p.fillPath(background.path(), verticalGradient(all, white(0.095), white(0.065)));
        strokeInside(p, background, 0.75, verticalGradient(all, white(0.1), white(0.02)));
    } else {
        p.fillPath(background.path(), qcolor(white(0.04)));
    }
}

void paintApplyButton(QPainter& p, bool hovered, const QRectF& box) {
    auto circle = GlassShape::ellipseIn(box);
    p.fillPath(circle.path(), qcolor(hovered ? GlassTokens::accentBlue : white(0.12)));
    strokeInside(p, circle, 0.75, QBrush(qcolor(white(hovered ? 0.3 : 0.12))));
}

void paintRow(QPainter& p, const SidebarRowState& row, const SidebarRowGeometry& g,
              const WorkspaceGroup& group, const QRectF& all, const AppIconSource& icons,
              SidebarShapeImages& shapes) {
    using Look = SidebarShapeImages::Look;
    // Selection wins over hover, so a selected row keeps one background under the pointer. The
    // drawing is handed over as a function and runs only when no stored image fits.
    if (row.selected || row.hovered)
        shapes.draw(p, row.selected ? Look::selectedRow : Look::hoveredRow, all,
                    [selected = row.selected](QPainter& q, const QRectF& r) {
                        paintBackground(q, selected, r);
                    });

    // Miniature and its wheel-key badge.
    MiniLayoutPreview{&group, kMiniature, row.selected, false}.paint(p, g.miniature.topLeft(),
                                                                     icons);
    if (row.keyNumber) {
        auto circle = GlassShape::ellipseIn(g.badge);
        p.fillPath(circle.path(), row.selected ? qcolor(GlassTokens::accentBlue)
                                               : QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        // The ring has the sidebar's own colour, which sets the badge apart from the miniature it
        // overlaps.
        strokeInside(p, circle, 1.5, QBrush(qcolor(kSidebarEdge)));
        p.setFont(kitFont(9, QFont::Bold, p.device()));
        p.setPen(row.selected ? QColor(Qt::white) : qcolor(GlassTokens::textSecondary));
        p.drawText(g.badge, Qt::AlignCenter, QString::number(*row.keyNumber));
    }

    // Name, live dot and summary.
    p.setFont(nameFont(row.selected, p.device()));
    p.setPen(row.selected ? QColor(Qt::white) : qcolor(GlassTokens::textPrimary));
    drawLines(p, g.nameLines, g.name.adjusted(0, 0, 1, 0), Qt::AlignLeft);
    if (g.dot) {
        auto dot = GlassShape::ellipseIn(*g.dot);
        drawShadow(p, dot.path(), GlassTokens::accentGreen.withOpacity(0.8), 3, QPointF(0, 0));
        p.fillPath(dot.path(), qcolor(GlassTokens::accentGreen));
    }
    p.setFont(kitFont(11, QFont::Normal, p.device()));
    p.setPen(qcolor(GlassTokens::textSecondary));
    p.drawText(g.summary, Qt::TextWordWrap, qtext(row.summary));

    // The apply button keeps its place while hidden.
    if (row.applyShown()) {
        shapes.draw(p, row.hovered ? Look::hoveredApply : Look::apply, g.apply,
                    [hovered = row.hovered](QPainter& q, const QRectF& r) {
                        paintApplyButton(q, hovered, r);
                    });
        drawSymbol(p, "play.fill", g.apply, 9, Qt::white);
    }
}

} // namespace

// ---- Shapes painted once ----

void SidebarShapeImages::draw(QPainter& p, Look look, const QRectF& box,
                              const std::function<void(QPainter&, const QRectF&)>& paint) {
    // Keeps each shape as an image in device pixels and copies it afterwards. That works for a
    // plain positive scale, equal on both axes; under a rotation, a shear or a mirroring the shape
    // is painted directly. The paint function is not part of the key, so callers must draw the
    // same thing for the same look and size.
    const QTransform t = p.deviceTransform();
    const double ratio = t.m11();
    if (t.type() > QTransform::TxScale || t.m22() != ratio || ratio <= 0) {
        paint(p, box);
        return;
    }
    // The image is made for where the box starts within its first device pixel, so the copy has
    // the very pixels a paint there would have.
    const QPointF at = t.map(box.topLeft());
    const QPoint whole(int(std::floor(at.x())), int(std::floor(at.y())));
    // Sizes and offsets are compared in 64ths of a device pixel, so tiny floating-point
    // differences still find the image. At ratio 1.25 a box starting at x = 10.5 lands on 13.125:
    // whole pixel 13, and 0.125 * 64 = 8 in the key.
    const auto sixtyFourths = [](double v) { return int(std::lround(v * 64)); };
    const Key key{look,
                  sixtyFourths(box.width() * ratio),
                  sixtyFourths(box.height() * ratio),
                  sixtyFourths(at.x() - whole.x()),
                  sixtyFourths(at.y() - whole.y()),
                  ratio};
    auto it = std::find_if(made_.begin(), made_.end(), [&](const Made& m) { return m.key == key; });
    if (it == made_.end()) {
        // A handful of looks and sizes at a time; any other starts the set again.
        if (made_.size() >= 16) made_.clear();
        // Room for the fraction the box starts at, and a spare pixel for its soft edge: an offset
        // of 0.125 and a width of 250 give ceil(250.125) + 1 = 252.
        const QSize pixels(int(std::ceil(at.x() - whole.x() + box.width() * ratio)) + 1,
                           int(std::ceil(at.y() - whole.y() + box.height() * ratio)) + 1);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        // The shift comes before the scale, so it counts in device pixels: the box's corner at (0,
        // 0) lands on the same fraction of a pixel as on the target.
        q.translate(at - QPointF(whole));
        q.scale(ratio, ratio);
        paint(q, QRectF(QPointF(0, 0), box.size()));
        q.end();
        made_.push_back({key, std::move(image)});
        // Adding to made_ may move its elements, so the iterator is taken anew.
        it = made_.end() - 1;
    }
    // Placed on those whole device pixels: a plain copy at every ratio.
    const QRectF target(t.inverted().map(QPointF(whole)), QSizeF(it->image.size()) / ratio);
    p.save();
    // The image already has its soft edges; smoothing the copy's outline as well could blend its
    // border pixels a second time. The caller's hint comes back with restore.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawImage(target, it->image, QRectF(it->image.rect()));
    p.restore();
}

// ---- One row ----

SidebarRowGeometry sidebarRowGeometry(const SidebarRowState& row, double width,
                                      const QPaintDevice* device) {
    // Everything here is relative to the row's own top-left corner, so the result holds wherever
    // the list is scrolled. Hovering has no part in it, which lets measuredRow keep a geometry
    // while the pointer moves.
    SidebarRowGeometry g;
    const QFont name = nameFont(row.selected, device);
    const QFont summaryFont = kitFont(11, QFont::Normal, device);
    // The columns are fixed from both ends and the text gets what is left. At width 240 the button
    // starts at 210, the label ends at 202 and the text starts at 62, which leaves 140 for the
    // text and 128 for the name of a live row. A very narrow row gives 0, not a negative width.
    const double applyX = width - kRowPadSide - kApplySide;
    const double labelRight = applyX - 8;
    const double textX = kRowPadSide + kMiniature.width() + 10;
    const double textWidth = std::max(0.0, labelRight - textX);
    const double nameWidth = std::max(0.0, textWidth - (row.live ? 6 + kDotSide : 0));
    auto* paintDevice = const_cast<QPaintDevice*>(device);
    // As many lines as the name needs: the row grows with it.
    g.nameLines = elidedLines(qtext(row.name), name, device, std::max(nameWidth, 1.0),
                              std::numeric_limits<int>::max());
    // The width becomes that of the longest line, not of the space available, so the live dot sits
    // right after the text.
    QSizeF nameSize(0, 0);
    if (!g.nameLines.isEmpty()) {
        const QFontMetricsF metrics(name, paintDevice);
        for (const auto& line : g.nameLines)
            nameSize.setWidth(std::max(nameSize.width(), metrics.horizontalAdvance(line)));
        // Lines are broken at a width of at least 1 even where no space is left; this brings the
        // box back within the real space.
        nameSize.setWidth(std::min(nameSize.width(), nameWidth));
        // The gap between lines counts only between them: three lines take two line spacings and
        // one font height.
        nameSize.setHeight((g.nameLines.size() - 1) * metrics.lineSpacing() + metrics.height());
    }
    QSizeF summary(0, 0);
    // An empty summary keeps its zero size and adds no gap below the name. Otherwise it wraps
    // within the text width, in a box tall enough not to limit its lines.
    if (!row.summary.empty())
        summary = QFontMetricsF(summaryFont, paintDevice)
                      .boundingRect(QRectF(0, 0, std::max(textWidth, 1.0), 1e6), Qt::TextWordWrap,
                                    qtext(row.summary))
                      .size();
    const double nameHeight = std::max(nameSize.height(), row.live ? kDotSide : 0.0);
    const double textHeight = nameHeight + (summary.height() > 0 ? 1 + summary.height() : 0);
    // The tallest of the three columns sets the height and each is centred in it. A name 16 high
    // and a summary 13 high make 16 + 1 + 13 = 30, just the miniature's height; a second line of
    // name makes the row grow.
    const double content = std::max({kMiniature.height(), textHeight, kApplySide});
    g.height = content + 2 * kRowPadVertical;
    // The label spans miniature and text, up to 8 pixels before the apply button. It is the area
    // that selects the row on a click.
    g.label = QRectF(kRowPadSide, kRowPadVertical, labelRight - kRowPadSide, content);
    g.miniature = QRectF(
        QPointF(kRowPadSide, kRowPadVertical + (content - kMiniature.height()) / 2), kMiniature);
    // The badge reaches 4 pixels past the miniature's bottom-right corner: the miniature ends at x
    // = 52, the badge runs from 42 to 56.
    g.badge = QRectF(g.miniature.right() - kBadgeSide + 4, g.miniature.bottom() - kBadgeSide + 4,
                     kBadgeSide, kBadgeSide);
    const double textTop = kRowPadVertical + (content - textHeight) / 2;
    g.name = QRectF(textX, textTop + (nameHeight - nameSize.height()) / 2, nameSize.width(),
                    nameSize.height());
    g.summary = QRectF(textX, textTop + nameHeight + 1, textWidth, summary.height());
    if (row.live)
        g.dot = QRectF(textX + nameSize.width() + 6, textTop + (nameHeight - kDotSide) / 2,
                       kDotSide, kDotSide);
    g.apply = QRectF(applyX, kRowPadVertical + (content - kApplySide) / 2, kApplySide, kApplySide);
    return g;
}

// The areas overlap: the badge covers a corner of the miniature, and both lie within the label.
// The small ones are asked first, or the label would answer for them.
SidebarRowPart sidebarRowPart(const SidebarRowState& row, const SidebarRowGeometry& g,
                              QPointF inRow) {
    if (row.keyNumber && g.badge.contains(inRow)) return SidebarRowPart::badge;
    if (g.miniature.contains(inRow)) return SidebarRowPart::miniature;
    // The dot is small: it answers a little around itself.
    if (g.dot && g.dot->adjusted(-2, -2, 2, 2).contains(inRow)) return SidebarRowPart::liveDot;
    // A hidden button keeps its box in the geometry, so whether it shows has to be asked as well.
    if (row.applyShown() && g.apply.contains(inRow)) return SidebarRowPart::apply;
    if (g.label.contains(inRow)) return SidebarRowPart::label;
    return SidebarRowPart::none;
}

// An empty string means no tip; viewportEvent then hides one that is still showing.
QString sidebarRowToolTip(const SidebarRowState& row, const SidebarRowGeometry& g, QPointF inRow) {
    switch (sidebarRowPart(row, g, inRow)) {
    case SidebarRowPart::miniature:
    case SidebarRowPart::badge:
        return qtext(row.keyTooltip);
    case SidebarRowPart::liveDot:
        return QStringLiteral("Live on this desktop");
    case SidebarRowPart::apply:
        return qtext(row.applyTooltip);
    case SidebarRowPart::label:
    case SidebarRowPart::none:
        break;
    }
    return {};
}

// ---- The list ----

SidebarList::SidebarList(GroupEditorState& state, const AppIconSource& icons, QWidget* parent)
    : QAbstractScrollArea(parent), state_(state), icons_(icons) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The sidebar's gradient shows through.
    viewport()->setAutoFillBackground(false);
    // Without tracking, moves would arrive only while a button is held, and hovering would not
    // work.
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(20);
    // rebuildEntries returns early while there are no groups, yet sync copies at least one entry
    // of tops_. The closing entry therefore has to exist from the start.
    tops_.push_back(endMargin);
    installPaintedAccessibility();
    sync();
}

int SidebarList::rowWidth() const {
    return std::max(0, viewport()->width() - 2 * sideMargin);
}

int SidebarList::contentHeight() const {
    // tops_ ends past the last row's spacing.
    return entries_.empty() ? 2 * endMargin : tops_.back() - spacing + endMargin;
}

// The height of a row with a short name and a short summary, which stands in for rows not yet
// measured.
int SidebarList::estimatedHeight(int width) const {
    SidebarRowState typical;
    typical.name = "Workspace";
    typical.summary = "Apps";
    return int(std::ceil(sidebarRowGeometry(typical, width, viewport()).height));
}

// With two groups of the same id, the first one is found.
std::optional<int> SidebarList::indexOf(const Uuid& id) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id) return int(i);
    return std::nullopt;
}

// Works in two steps: the summary is made anew when the stored group differs from the copy kept
// here, the geometry when something it depends on differs. The index must be in range for both
// entries_ and the groups. The new height does not reach entries_ or tops_ from here; layoutRows
// and scrollToRow carry it over.
const SidebarList::Measured& SidebarList::measuredRow(int index) const {
    Entry& entry = entries_[std::size_t(index)];
    const WorkspaceGroup& group = state_.store().groups()[std::size_t(index)];
    if (!entry.measured || !(entry.measured->group == group)) {
        auto measured = std::make_unique<Measured>();
        measured->group = group;
        measured->summary = slotSummary(group);
        entry.measured = std::move(measured);
    }
    Measured& m = *entry.measured;
    const bool selected = state_.activeTab() == EditorTab::workspaces && shownID_ == group.id;
    const bool live = state_.store().activeStickyGroupID() == group.id;
    const int width = rowWidth();
    const int dpi = viewport()->logicalDpiY();
    // Besides the group, these are the inputs of the geometry: the width breaks lines, the
    // resolution changes font sizes, selection changes the weight and the live dot takes room from
    // the name. Another input to sidebarRowGeometry would have to be compared here too.
    if (m.width != width || m.dpi != dpi || m.selected != selected || m.live != live) {
        m.width = width;
        m.dpi = dpi;
        m.selected = selected;
        m.live = live;
        m.geometry = sidebarRowGeometry(
            sidebarRowAt(state_, std::size_t(index), shownID_, m.summary), width, viewport());
    }
    return m;
}

SidebarRowState SidebarList::rowAt(int index) const {
    return sidebarRowAt(state_, std::size_t(index), shownID_, measuredRow(index).summary);
}

// In viewport coordinates: the position in the content less the scroll offset. The height is the
// one last laid out, an estimate for a row not measured yet.
QRectF SidebarList::rowRect(int index) const {
    const int scroll = verticalScrollBar()->value();
    return QRectF(sideMargin, tops_[std::size_t(index)] - scroll, rowWidth(),
                  entries_[std::size_t(index)].height);
}

// Moves the cached geometry from row to viewport coordinates, on a copy, since the cached one
// stays relative to its row.
SidebarRowGeometry SidebarList::rowGeometry(int index) const {
    SidebarRowGeometry g = measuredRow(index).geometry;
    const QPointF at = rowRect(index).topLeft();
    for (QRectF* r : {&g.miniature, &g.badge, &g.apply, &g.label, &g.name, &g.summary})
        r->translate(at);
    if (g.dot) g.dot->translate(at);
    return g;
}

// Finds the last row that starts at or above contentY, leaving out the closing entry of tops_.
// With rows at 10, 60 and 110, 75 gives row 1, 3 gives row 0 and 500 gives row 2. A gap or margin
// thus gives a nearby row, and callers check its extent themselves; -1 means an empty list.
int SidebarList::rowAtY(int contentY) const {
    if (entries_.empty()) return -1;
    const auto end = tops_.begin() + std::ptrdiff_t(entries_.size());
    const auto after = std::upper_bound(tops_.begin(), end, contentY);
    return std::max(0, int(after - tops_.begin()) - 1);
}

// The range is half open: first is in view, last is one past the final row in view, and equal
// values mean none.
std::pair<int, int> SidebarList::visibleRange() const {
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int first = rowAtY(top);
    if (first < 0) return {0, 0};
    // The row found may end in the gap above the view.
    if (tops_[std::size_t(first)] + entries_[std::size_t(first)].height <= top) ++first;
    int last = first;
    while (last < count() && tops_[std::size_t(last)] < bottom)
        ++last;
    return {first, last};
}

SidebarList::Hit SidebarList::hitTest(QPointF p) const {
    const double y = p.y() + verticalScrollBar()->value();
    // Rounding down, not towards zero, keeps a point just above the content negative. The row
    // found is only the nearest candidate; the test of its rectangle below turns down gaps and
    // margins.
    const int i = rowAtY(int(std::floor(y)));
    if (i < 0) return {};
    const QRectF rect = rowRect(i);
    if (!rect.contains(p)) return {};
    return {i, p - rect.topLeft()};
}

QString SidebarList::toolTipAt(QPointF p) const {
    const Hit hit = hitTest(p);
    if (hit.index < 0) return {};
    return sidebarRowToolTip(rowAt(hit.index), measuredRow(hit.index).geometry, hit.inRow);
}

// Compares ids and their order only. A group whose contents changed keeps its entry, and
// measuredRow notices the difference. Returns whether rows came, went or moved.
bool SidebarList::rebuildEntries() {
    const auto& groups = state_.store().groups();
    bool same = groups.size() == entries_.size();
    for (std::size_t i = 0; same && i < groups.size(); ++i)
        same = groups[i].id == entries_[i].id;
    if (same) return false;
    // Rows keep what was worked out for them, by id; the first of two groups sharing an id (a
    // damaged file) keeps it.
    std::unordered_map<Uuid, Entry> old;
    old.reserve(entries_.size());
    for (auto& entry : entries_)
        old.emplace(entry.id, std::move(entry));
    std::vector<Entry> entries(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (auto it = old.find(groups[i].id); it != old.end()) {
            // Taken out of the map once used, so a second group with the same id gets an entry of
            // its own.
            entries[i] = std::move(it->second);
            old.erase(it);
        } else {
            entries[i].id = groups[i].id;
            entries[i].height = estimate_;
        }
    }
    entries_ = std::move(entries);
    recomputeTops(0);
    return true;
}

// Positions follow from the heights before them, so a changed height moves just the rows after it.
// From a row other than 0, tops_ must already be right at that row. Were the end margin 8 and the
// spacing 4, heights of 44 and 60 would give 8, 56 and a closing 120.
void SidebarList::recomputeTops(int from) {
    tops_.resize(entries_.size() + 1);
    int y = from == 0 ? endMargin : tops_[std::size_t(from)];
    for (std::size_t i = std::size_t(from); i < entries_.size(); ++i) {
        tops_[i] = y;
        y += entries_[i].height + spacing;
    }
    tops_[entries_.size()] = y;
}

void SidebarList::layoutRows() {
    // Setting the scroll bar's range or value below can call back through scrollContentsBy or
    // resizeEvent. The flag turns those calls into nothing while a layout runs.
    if (layingOut_) return;
    layingOut_ = true;
    QScrollBar* bar = verticalScrollBar();
    // A list scrolled to its end stays there while the rows at the end are measured.
    const bool atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    // Showing or hiding the scroll bar changes the rows' width, and measuring the rows in view
    // changes the range: a few passes settle both (narrower rows are never shorter).
    for (int pass = 0; pass < 4; ++pass) {
        const int width = rowWidth();
        const int value = bar->value();
        // At a new width only the estimates are replaced. Rows measured before keep their old
        // height until they come into view again and are measured below.
        if (width != layoutWidth_) {
            layoutWidth_ = width;
            estimate_ = estimatedHeight(width);
            for (auto& entry : entries_)
                if (!entry.measured) entry.height = estimate_;
            recomputeTops(0);
        }
        // The rows in view, measured; shorter ones may bring more into view.
        const int bottom = value + viewport()->height();
        // The row count stands for no change; otherwise it is the first row whose height changed,
        // from which the positions are redone.
        int changedFrom = count();
        if (int i = rowAtY(value); i >= 0) {
            // y adds up the new heights while tops_ still has the old ones, so the loop stops
            // where the view really ends. If rows thought to be 60 high turn out to be 44, it goes
            // on to more of them.
            for (int y = tops_[std::size_t(i)]; i < count() && y < bottom; ++i) {
                const int height = int(std::ceil(measuredRow(i).geometry.height));
                if (height != entries_[std::size_t(i)].height) {
                    entries_[std::size_t(i)].height = height;
                    changedFrom = std::min(changedFrom, i);
                }
                y += height + spacing;
            }
        }
        if (changedFrom < count()) recomputeTops(changedFrom);
        bar->setPageStep(viewport()->height());
        // The range may shrink and pull the value with it, or show or hide the bar and change the
        // row width. Both are tested at the end of the pass, and either asks for another.
        bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
        if (atEnd) bar->setValue(bar->maximum());
        if (rowWidth() == width && bar->value() == value && changedFrom == count()) break;
    }
    layingOut_ = false;
}

void SidebarList::sync() {
    // Comes first because measuring a row and building its state both use shownID_ to tell whether
    // it is selected.
    shownID_ = sidebarShownGroupID(state_);
    const bool reordered = rebuildEntries();
    // A hidden list is laid out when it shows.
    if (!isVisible()) return;
    // The rows in view as they stand, before they are measured again.
    const int scroll = verticalScrollBar()->value();
    // Taken before layoutRows, which replaces the stored groups and positions this compares with.
    // The copy of tops_ has one entry more than there are rows, so a change in the last row's
    // height shows too.
    const auto [first, last] = visibleRange();
    std::vector<int> topsBefore;
    std::vector<bool> groupChanged;
    if (!reordered) {
        const auto& groups = state_.store().groups();
        topsBefore.assign(tops_.begin() + first, tops_.begin() + last + 1);
        for (int i = first; i < last; ++i) {
            const Entry& entry = entries_[std::size_t(i)];
            groupChanged.push_back(!entry.measured ||
                                   !(entry.measured->group == groups[std::size_t(i)]));
        }
    }
    layoutRows();
    if (reordered)
        viewport()->update();
    else
        viewport()->update(changedRows(scroll, first, topsBefore, groupChanged));
    // Rows that came or went under a resting pointer change what it hovers.
    if (reordered && pointer_ && press_ == Press::none) updateHover(*pointer_);
}

// Rows can be repainted one by one only if none moved. A different scroll value, range or position
// repaints the whole view; the range is compared before the positions, which keeps that comparison
// inside tops_.
QRegion SidebarList::changedRows(int scroll, int first, const std::vector<int>& topsBefore,
                                 const std::vector<bool>& groupChanged) const {
    const QRegion all(viewport()->rect());
    const auto [nowFirst, nowLast] = visibleRange();
    if (verticalScrollBar()->value() != scroll || nowFirst != first ||
        nowLast - nowFirst != int(groupChanged.size()) ||
        !std::equal(topsBefore.begin(), topsBefore.end(), tops_.begin() + first))
        return all;
    QRegion changed;
    // A changed group counts even if its row state compares equal, since the miniature is painted
    // from the group itself. A row never painted has nothing to compare with and is repainted.
    for (int i = first; i < nowLast; ++i) {
        const Entry& entry = entries_[std::size_t(i)];
        if (groupChanged[std::size_t(i - first)] || !entry.painted || !(*entry.painted == rowAt(i)))
            changed += rowRect(i).toAlignedRect();
    }
    return changed & all;
}

void SidebarList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    layoutRows();
}

void SidebarList::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    // Makes up for the layout sync leaves out while the list is hidden.
    layoutRows();
}

void SidebarList::scrollContentsBy(int, int) {
    // Rows scrolled into view may still have an estimated height, so they are measured before the
    // repaint. The content then moves under a resting pointer, which is why the hover is worked
    // out again.
    layoutRows();
    viewport()->update();
    if (pointer_ && press_ == Press::none) updateHover(*pointer_);
}

void SidebarList::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(e->rect());
    const auto [first, last] = visibleRange();
    const auto& groups = state_.store().groups();
    for (int i = first; i < last; ++i) {
        const QRectF rect = rowRect(i);
        if (!rect.intersects(area)) continue;
        const Measured& m = measuredRow(i);
        SidebarRowState row = rowAt(i);
        p.save();
        p.translate(rect.topLeft());
        paintRow(p, row, m.geometry, groups[std::size_t(i)], QRectF(QPointF(0, 0), rect.size()),
                 icons_, shapes_);
        p.restore();
        // The state as painted is what changedRows compares with at the next sync.
        entries_[std::size_t(i)].painted = std::move(row);
    }
}

void SidebarList::setHovered(std::optional<Uuid> id) {
    // Moves within one row end here and do not reach the state. Further down, hovered_ takes the
    // new id before the state is told, so a nested call for the same row also ends here.
    if (hovered_ == id) return;
    // Leaving clears the hover only while it is still that row's.
    if (const auto left = std::exchange(hovered_, id)) hoverSidebarRow(state_, *left, false);
    if (id) hoverSidebarRow(state_, *id, true);
}

void SidebarList::updateHover(QPointF p) {
    const Hit hit = hitTest(p);
    setHovered(hit.index < 0 ? std::nullopt : std::optional(entries_[std::size_t(hit.index)].id));
}

void SidebarList::mouseMoveEvent(QMouseEvent* e) {
    // Kept so that sync and scrolling can find the hovered row again without a new mouse event.
    pointer_ = e->position();
    // While a button is held the row pressed keeps the pointer, as a pressed widget does.
    if (press_ == Press::none) updateHover(e->position());
}

void SidebarList::mousePressEvent(QMouseEvent* e) {
    // A press of another button also clears this, so it calls off a left press still under way.
    press_ = Press::none;
    pressedID_.reset();
    if (e->button() != Qt::LeftButton) return;
    const Hit hit = hitTest(e->position());
    if (hit.index < 0) return;
    const SidebarRowState row = rowAt(hit.index);
    const SidebarRowGeometry& g = measuredRow(hit.index).geometry;
    // The button and the label do not overlap; a press in the gap between them, or on the place of
    // a hidden button, starts nothing.
    if (row.applyShown() && g.apply.contains(hit.inRow))
        press_ = Press::apply;
    else if (g.label.contains(hit.inRow))
        press_ = Press::main;
    if (press_ != Press::none) pressedID_ = row.id;
}

void SidebarList::mouseReleaseEvent(QMouseEvent* e) {
    // Cleared before anything else, because sync and scrolling leave the hover alone while a press
    // is on, and the calls below may lead back to them.
    const Press pressed = std::exchange(press_, Press::none);
    const auto id = std::exchange(pressedID_, std::nullopt);
    if (viewport()->rect().contains(e->position().toPoint()))
        updateHover(e->position());
    else
        setHovered(std::nullopt);
    if (e->button() != Qt::LeftButton || pressed == Press::none || !id) return;
    // The release counts where it lands on the row pressed, which may have moved meanwhile.
    const auto index = indexOf(*id);
    if (!index) return;
    const QPointF inRow = e->position() - rowRect(*index).topLeft();
    const SidebarRowState row = rowAt(*index);
    const SidebarRowGeometry& g = measuredRow(*index).geometry;
    // The group as stored now, not as it was when the row was painted.
    const WorkspaceGroup group = state_.store().groups()[std::size_t(*index)];
    if (pressed == Press::apply && row.applyShown() && g.apply.contains(inRow))
        state_.applyGroup(group);
    else if (pressed == Press::main && g.label.contains(inRow))
        state_.selectGroup(group);
}

std::optional<int> SidebarList::selectedIndex() const {
    // Off the workspaces tab no row counts as selected, even though shownID_ may still name one.
    if (state_.activeTab() != EditorTab::workspaces || !shownID_) return std::nullopt;
    return indexOf(*shownID_);
}

// Scrolls just as far as needed to show the row; one already in view stays where it is. An index
// out of range is ignored.
void SidebarList::scrollToRow(int index) {
    if (index < 0 || index >= count()) return;
    QScrollBar* bar = verticalScrollBar();
    // Rows that come into view are measured and may move the row: a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        const int height = int(std::ceil(measuredRow(index).geometry.height));
        if (height != entries_[std::size_t(index)].height) {
            entries_[std::size_t(index)].height = height;
            recomputeTops(index);
            // The scroll bar limits a value to its range, so a row that grew has to extend the
            // range before the value is set.
            bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
        }
        const int top = tops_[std::size_t(index)];
        const int bottom = top + height;
        const int value = bar->value();
        int wanted = value;
        // The margin above the first row and below the last come into view with them.
        const int above = index == 0 ? endMargin : 0;
        const int below = index == count() - 1 ? endMargin : 0;
        if (bottom + below > value + viewport()->height())
            wanted = bottom + below - viewport()->height();
        // The top has the last word when the row is taller than the view. In a view 100 high at 0,
        // a middle row from 200 to 350 first asks for 250, then settles on 200, where its name
        // begins.
        if (top - above < wanted) wanted = top - above;
        if (wanted == value) return;
        bar->setValue(wanted);
        layoutRows();
    }
}

void SidebarList::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool moves =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End;
    // Arrows from the numeric keypad carry a modifier of their own, which is let through. Other
    // modifiers and keys go to the base class, which scrolls by page, for instance.
    if (!moves || count() == 0 || (e->modifiers() & ~Qt::KeypadModifier)) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
    // Without a selected row (the Trigger tab) the arrows start at the first row.
    const std::optional<int> current = selectedIndex();
    // Home, and any arrow without a selected row, leave this at the first row.
    int target = 0;
    if (key == Qt::Key_End)
        target = count() - 1;
    else if (key == Qt::Key_Up && current)
        target = std::max(0, *current - 1);
    else if (key == Qt::Key_Down && current)
        target = std::min(count() - 1, *current + 1);
    // The row already selected stays as it is: selecting it again would reset its slot.
    if (target != current) state_.selectGroup(state_.store().groups()[std::size_t(target)]);
    // Runs even if the selection did not change, so a key press at either end brings a row
    // scrolled away back into view. The focus is announced after it, when the row is in its final
    // place.
    scrollToRow(target);
    notifyPaintedFocus(this, target);
}

PaintedPart SidebarList::accessiblePart(int index) const {
    const SidebarRowState row = rowAt(index);
    PaintedPart part;
    part.role = QAccessible::ListItem;
    part.name = qtext(row.name);
    part.description = qtext(row.summary);
    // rowRect counts from the viewport, the part from the whole widget, so the viewport's offset
    // is added. A row out of view gets a rectangle beyond the visible area.
    part.rect = rowRect(index).toAlignedRect().translated(viewport()->mapTo(this, QPoint(0, 0)));
    part.selectable = true;
    part.selected = row.selected;
    part.focusable = true;
    part.focused = row.selected && hasFocus();
    part.actions << QAccessibleActionInterface::pressAction();
    // The apply button is there for a screen reader only while it shows.
    if (row.applyShown()) part.actions << QStringLiteral("Apply");
    return part;
}

void SidebarList::doAccessibleAction(int index, const QString& action) {
    // A copy, so the call has a whole group to work with even if it changes the store's list.
    const WorkspaceGroup group = state_.store().groups()[std::size_t(index)];
    if (action == QAccessibleActionInterface::pressAction())
        state_.selectGroup(group);
    else if (action == QStringLiteral("Apply") && rowAt(index).applyShown())
        state_.applyGroup(group);
}

// The focused part is the selected row; -1 says there is none.
int SidebarList::focusedAccessiblePart() const {
    return selectedIndex().value_or(-1);
}

bool SidebarList::viewportEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(e);
        // Used only with a tip to show. toolTipAt makes the same hit test and returns nothing on a
        // miss, so the index is valid by then.
        const Hit hit = hitTest(help->pos());
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            // It goes once the pointer leaves the row, as a row's own tip did.
            QToolTip::showText(help->globalPos(), tip, viewport(),
                               rowRect(hit.index).toAlignedRect());
        }
        return true;
    }
    case QEvent::Leave:
        // With the position forgotten, a later sync or scroll cannot set a hover for a pointer
        // that is no longer here. During a press the hover stays until the release.
        pointer_.reset();
        if (press_ == Press::none) setHovered(std::nullopt);
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

} // namespace vantory
