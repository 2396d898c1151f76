#pragma once

// The tray icon on a freedesktop tray (XEmbed) or an icon host (StatusNotifierItem), through
// QSystemTrayIcon. A desktop without a tray is normal: the icon waits and docks when a tray
// starts, and standard error says so once.

#include "port/TrayIcon.h"

#include <QIcon>
#include <QObject>

#include <memory>
#include <string_view>

class QSystemTrayIcon;

namespace vantory {

// moc cannot read <chrono>, which the scheduler's header brings.
class Scheduler;
class TimerHandle;

class QtTrayIcon final : public QObject, public TrayIcon {
    Q_OBJECT
public:
    // With a scheduler, show() docks the icon over a few turns (see show()); without, at once.
    QtTrayIcon(const QIcon& icon, const QString& tooltip, Scheduler* scheduler = nullptr,
               QObject* parent = nullptr);
    ~QtTrayIcon() override;

    void show() override;
    bool isDocked() override;
    std::optional<Rect> geometry() override;

    QSystemTrayIcon& qtIcon();

    // The program's coloured mark (legible on light and dark panels), drawn at each size and
    // ratio when first asked for (16 to 48 pixels are the usual tray sizes).
    static QIcon markIcon();

private:
    void showStep(int step);
    void showNow();

    QIcon mark_;
    QString tooltip_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    Scheduler* scheduler_ = nullptr;
    std::unique_ptr<TimerHandle> step_;
    bool toldNoTray_ = false;
};

} // namespace vantory
