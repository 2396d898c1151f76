/*
 * Shows at most one notice taken from the store's two save states, as text over a tinted box. The
 * constructor builds the labels and then listens to the store; refresh turns the current states
 * into notice_, fills the labels and shows or hides the widget. paintEvent takes its colour and
 * symbol from that same notice_, so box and text agree after each refresh.
 */
#include "ui/SaveNoticeBanner.h"

#include "app/VantoryStore.h"
#include "ui/GlassStyle.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantory {

namespace {

constexpr double kCornerRadius = 10;
constexpr int kSymbolSize = 16;
constexpr const char* kProblemHex = "#FF453A";
constexpr const char* kInformationHex = "#38BDF8";

QColor accentOf(SaveNotice::Tone tone) {
    return qcolorFromHex(tone == SaveNotice::Tone::problem ? kProblemHex : kInformationHex);
}

} // namespace

SaveNoticeBanner::SaveNoticeBanner(VantoryStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    auto* row = new QHBoxLayout(this);
    // The left margin is 14 + 16 + 10 = 40 pixels: paintEvent draws the symbol there at x = 14,
    // outside the layout, so the two values of 14 have to stay equal.
    row->setContentsMargins(14 + kSymbolSize + 10, 10, 14, 10);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    title_ = new QLabel(this);
    QFont titleFont = GlassFonts::bodyFont();
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    detail_ = new QLabel(this);
    QFont detailFont = GlassFonts::bodyFont();
    detailFont.setPointSizeF(detailFont.pointSizeF() - 1);
    detail_->setFont(detailFont);
    detail_->setWordWrap(true);
    // A label guesses the format by default; as plain text, angle brackets in a path or reason
    // show as typed.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette text = palette();
    text.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(text);
    text.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.72f));
    detail_->setPalette(text);
    column->addWidget(title_);
    column->addWidget(detail_);
    row->addLayout(column, 1);

    QObject::connect(&store_, &VantoryStore::changed, this, [this](int property) {
        if (property == int(VantoryStore::Property::saveState) ||
            property == int(VantoryStore::Property::settingsSaveState))
            refresh();
    });
    refresh();
}

void SaveNoticeBanner::refresh() {
    // The workspaces' word first: a full disk fails both, and one notice says what to do.
    notice_ = saveNotice(store_.saveState());
    if (!notice_) notice_ = settingsSaveNotice(store_.settingsSaveState());
    if (notice_) {
        title_->setText(QString::fromStdString(notice_->title));
        detail_->setText(QString::fromStdString(notice_->detail));
    }
    setVisible(notice_.has_value());
    update();
}

void SaveNoticeBanner::paintEvent(QPaintEvent*) {
    if (!notice_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentOf(notice_->tone);
    // Half a pixel in on each side, the one-pixel stroke covers 0 to 1 and is not cut off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = accent;
    fill.setAlphaF(0.14f);
    QColor edge = accent;
    edge.setAlphaF(0.45f);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawPath(continuousRoundedRect(box, kCornerRadius));
    // Centred on the title and not on the box, so the symbol stays beside the first line when the
    // detail wraps.
    const QRectF symbol(14, title_->geometry().center().y() - kSymbolSize / 2.0, kSymbolSize,
                        kSymbolSize);
    drawSymbol(p,
               notice_->tone == SaveNotice::Tone::problem ? "exclamationmark.triangle.fill"
                                                          : "doc.text.fill",
               symbol, kSymbolSize - 2, accent);
}

} // namespace vantory
