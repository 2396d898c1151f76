#pragma once

// Hears every pointer motion over the program's own windows, whatever widget lies under it and
// whether or not it tracks the mouse, and calls back. A warped pointer moves no device, so only
// the window under it learns of the move.

#include <QObject>
#include <functional>

namespace vantory {

class OwnPointerMotion final : public QObject {
public:
    // Watches the application's windows from now until destroyed.
    explicit OwnPointerMotion(std::function<void()> onMotion);
    ~OwnPointerMotion() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onMotion_;
};

} // namespace vantory
