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

class QtTrayIcon final : public QObject, public TrayIcon {
    Q_OBJECT
public:
    QtTrayIcon(const QIcon& icon, const QString& tooltip, QObject* parent = nullptr);
    ~QtTrayIcon() override;

    void show() override;
    bool isDocked() override;
    std::optional<Rect> geometry() override;

    QSystemTrayIcon& qtIcon() { return *icon_; }

    // The program's coloured mark (legible on light and dark panels), drawn at each size and
    // ratio when first asked for (16 to 48 pixels are the usual tray sizes).
    static QIcon markIcon();

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool toldNoTray_ = false;
};

} // namespace vantory
