#include "ui/StudioWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vantory {

namespace {
// The Studio's window background, (0.078, 0.082, 0.092).
const QColor kWindowBackground = QColor::fromRgbF(0.078f, 0.082f, 0.092f);
} // namespace

StudioWindow::StudioWindow(const ContentFactory& content) : QWidget(nullptr, Qt::Window) {
    setWindowTitle(QStringLiteral("Pivora Studio"));
    // Not resizable; the window manager's title bar is kept, so it can be moved by it only.
    setFixedSize(width, height);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kWindowBackground);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = content ? content(this) : new QWidget(this);
    layout->addWidget(content_);
}

void StudioWindow::center() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Centred, but its title bar and left edge stay on the screen where the screen is smaller
    // than the window (a 1080-pixel screen at ratio 2 is 540 points high).
    const QRect available = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    frame.moveTo(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
    move(frame.topLeft());
}

void StudioWindow::bringForward() {
    show();
    raise();
    activateWindow();
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides: the window and its content live until the program ends.
    event->ignore();
    hide();
}

} // namespace vantory
