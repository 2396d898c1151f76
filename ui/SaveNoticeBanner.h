#pragma once

// The Studio's notice about the workspaces file (app/SaveNotice.h): a tinted band above the tab
// content that names the file and the reason. Hidden while there is nothing to say; the detail
// can be selected, so the path can be copied.

#include "app/SaveNotice.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace vantory {

class VantoryStore;

class SaveNoticeBanner final : public QWidget {
public:
    explicit SaveNoticeBanner(VantoryStore& store, QWidget* parent = nullptr);

    const std::optional<SaveNotice>& notice() const { return notice_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    VantoryStore& store_;
    std::optional<SaveNotice> notice_;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
};

} // namespace vantory
