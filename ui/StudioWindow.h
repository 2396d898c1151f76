#pragma once

// The Studio: the program's one ordinary window, "Pivora Studio", made once and kept for the
// life of the process. Closing it only hides it, so the next open shows the same window with its
// content's state intact. Its content comes from a factory hook, so the Studio's root view can be
// hosted without this window knowing it.

#include "port/FloatingSurfaces.h"

#include <QWidget>

#include <functional>

namespace vantory {

class StudioWindow final : public QWidget, public StudioSurface {
public:
    static constexpr int width = 932;
    static constexpr int height = 660;

    // Makes the content; null gives a plain placeholder.
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;
    explicit StudioWindow(const ContentFactory& content = {});

    QWidget* content() const { return content_; }

    void center() override;
    void bringForward() override;
    void orderOut() override { hide(); }
    bool isVisible() const override { return QWidget::isVisible(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* content_ = nullptr;
};

} // namespace vantory
