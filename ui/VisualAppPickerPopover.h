#pragma once

// The application picker: the running applications as a grid of tiles under "Open now", the
// installed ones that are not running as rows under "All apps", and a search field over both.
// It reports a click through onPick and changes nothing else; the search text belongs to the host.

#include "app/AppCatalog.h"
#include "ui/KitViews.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;

namespace vantory {

class StudioTextField;

class VisualAppPickerPopover final : public QWidget {
public:
    VisualAppPickerPopover(AppIconSource icons, QWidget* parent = nullptr);

    void setApps(std::vector<CatalogApp> running, std::vector<CatalogApp> installed,
                 std::string currentBundleID);
    // The host's search text; the field keeps it while the user types.
    void setSearchText(const std::string& text);
    std::function<void(const std::string&)> onSearchTextChanged;
    std::function<void(const std::string& bundleID, const std::string& name)> onPick;

    StudioTextField* searchField() const { return search_; }
    QWidget* sections() const { return sections_; }

    // Where each entry is drawn in the sections' coordinates (for clicks and tests).
    struct Item {
        CatalogApp app;
        QRectF rect;
        bool tile = false;
        bool current = false;
    };
    std::vector<Item> layoutItems(double width, double* height = nullptr) const;
    static int gridColumns(double width);

private:
    class Sections;
    void relayout();

    AppIconSource icons_;
    std::vector<CatalogApp> running_;
    std::vector<CatalogApp> installed_;
    std::string current_;
    std::string search_text_;
    StudioTextField* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* sections_ = nullptr;
    // Counts the layouts, so what was laid out for an earlier one is known to be stale.
    int generation_ = 0;
};

} // namespace vantory
