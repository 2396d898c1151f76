#pragma once

// The save panel as a Qt file dialog that never blocks: it opens with open() and answers through
// its finished signal. It confirms before a file is replaced and adds the first allowed extension
// to a name typed without one.

#include "port/SavePanel.h"

#include <functional>

class QFileDialog;

namespace vantory {

class QtSavePanel final : public SavePanel {
public:
    void save(const SavePanelOptions& options,
              std::function<void(std::optional<std::filesystem::path>)> done) override;

    // Runs once the dialog is shown; for tests.
    std::function<void(QFileDialog&)> onShown;
};

} // namespace vantory
