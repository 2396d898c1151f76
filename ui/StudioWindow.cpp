#include "ui/StudioWindow.h"

#include "ui/StudioLook.h"

#include "port/Scheduler.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QImage>
#include <QPointer>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vantory {

StudioWindow::StudioWindow(const ContentFactory& content, Scheduler* scheduler)
    : QWidget(nullptr, Qt::Window), scheduler_(scheduler) {
    if (!scheduler_) buffer_ = Buffer::prepared;
    setWindowTitle(QStringLiteral("Pivora Studio"));
    // Not resizable; the window manager's title bar is kept, so it can be moved by it only.
    setFixedSize(width, height);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, studioWindowBackground);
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
    if (buffer_ == Buffer::prepared) {
        showInFront();
        return;
    }
    showPending_ = true;
    if (buffer_ == Buffer::unprepared) prepareBuffer();
}

void StudioWindow::showInFront() {
    show();
    raise();
    activateWindow();
}

void StudioWindow::orderOut() {
    showPending_ = false;
    hide();
}

void StudioWindow::prepareBuffer() {
    buffer_ = Buffer::preparing;
    // The native window and the buffer the first paint will find at the window's size (Qt
    // keeps a buffer of the right size).
    create();
    QBackingStore* store = backingStore();
    QImage* image = nullptr;
    if (store) {
        store->resize(size());
        const QRect all(QPoint(), size());
        store->beginPaint(all);
        if (QPaintDevice* device = store->paintDevice(); device && device->devType() == QInternal::Image)
            image = static_cast<QImage*>(device);
        store->endPaint();
    }
    auto done = [window = QPointer<StudioWindow>(this)] {
        if (!window) return;
        window->buffer_ = Buffer::prepared;
        if (std::exchange(window->showPending_, false)) window->showInFront();
    };
    if (!image || image->isNull()) {
        scheduler_->post(done);
        return;
    }
    // Nothing paints into the buffer before the window shows, which waits for this. Each
    // page is written with what it holds.
    scheduler_->background([bits = image->bits(), bytes = std::size_t(image->sizeInBytes()),
                            done]() -> std::function<void()> {
        constexpr std::size_t page = 4096;
        for (std::size_t at = 0; at < bytes; at += page) {
            auto* byte = reinterpret_cast<volatile unsigned char*>(bits + at);
            *byte = *byte;
        }
        return done;
    });
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides: the window and its content live until the program ends.
    event->ignore();
    orderOut();
}

} // namespace vantory
