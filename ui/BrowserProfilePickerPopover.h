#pragma once

// The browser profile popover: "Any profile" and the browser's profiles, or, when none can be
// listed, why (access to the data folder is needed, or the browser has no profile yet). It
// paints the picker's state and forwards clicks; it never writes the slot.

#include "app/BrowserProfilePicker.h"

#include <QWidget>

#include <memory>

class QScrollArea;
class QLabel;

namespace vantory {

class StudioButton;

class BrowserProfilePickerPopover final : public QWidget {
public:
    BrowserProfilePickerPopover(std::unique_ptr<BrowserProfilePicker> picker,
                                QWidget* parent = nullptr);
    BrowserProfilePicker& picker() const { return *picker_; }
    // Scans again (the popover is shown) and redraws.
    void refresh();
    // Shows the picker's current result and selection.
    void redraw();

    // The rows in the list's coordinates: "Any profile" first (index -1), then the profiles.
    struct Row {
        int index = -1;
        QRectF rect;
    };
    std::vector<Row> rows() const;
    QWidget* rowsWidget() const;
    StudioButton* allowButton() const { return allow_; }
    StudioButton* refreshButton() const { return refreshButton_; }

private:
    class Rows;

    std::unique_ptr<BrowserProfilePicker> picker_;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    Rows* rows_ = nullptr;
    QWidget* permission_ = nullptr;
    QLabel* permissionText_ = nullptr;
    StudioButton* allow_ = nullptr;
    QWidget* notFound_ = nullptr;
    QLabel* notFoundText_ = nullptr;
    StudioButton* refreshButton_ = nullptr;
};

} // namespace vantory
