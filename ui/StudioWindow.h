#pragma once

// The Studio: the program's one ordinary window, "Pivora Studio", made once and kept for the
// life of the process. Closing it only hides it, so the next open shows the same window with its
// content's state intact. Its content comes from a factory hook, so the Studio's root view can be
// hosted without this window knowing it.

#include "port/FloatingSurfaces.h"

#include <QWidget>

#include <functional>

namespace vantory {

class Scheduler;

class StudioWindow final : public QWidget, public StudioSurface {
public:
    static constexpr int width = 932;
    static constexpr int height = 660;

    // Makes the content; null gives a plain placeholder. With a scheduler, the first
    // bringForward makes the native window and its pixel buffer on its own turn and shows it
    // once the buffer's pages were touched in the background: the first frame would otherwise
    // take each of them as a page fault on the main thread, for longer than a frame.
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;
    explicit StudioWindow(const ContentFactory& content = {}, Scheduler* scheduler = nullptr);

    QWidget* content() const { return content_; }

    void center() override;
    void bringForward() override;
    void orderOut() override;
    // Also while a first show waits for its buffer.
    bool isVisible() const override { return showPending_ || QWidget::isVisible(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void prepareBuffer();
    void showInFront();

    QWidget* content_ = nullptr;
    Scheduler* scheduler_ = nullptr;
    enum class Buffer { unprepared, preparing, prepared } buffer_ = Buffer::unprepared;
    bool showPending_ = false;
};

} // namespace vantory
